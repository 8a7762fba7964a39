#include "services/mapsearch/executor.h"

#include "base/error/kinds.h"
#include "base/http/client.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/layer_database/layer_database.h"
#include "testing/map_services/vector_front.h"

namespace ovra::mapsearch {
namespace {

using standin::Fault;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;

// The searchers for "matrikkel" and "gardskart" are left empty here; the tests that need them set
// them after checking the error for a missing one.
class MapSearchTest : public ::testing::Test {
 protected:
  MapSearchTest() {
    // Two stands are alike except for their age, to show that duplicates are kept. "Gran 1234"
    // begins like "Gran 123", which tells an exact search from a search by prefix.
    const std::pair<const char*, const char*> stands[] = {
        {"Gran 123", "Åse"}, {"Gran 123", "Åse"}, {"Gran 1234", ""}, {"Furu", "Per"}};
    for (int age = 0; const auto& [kind, owner] : stands) {
      // The age is raised here, before it is used as the id below, so ids and ages both run from 1
      // to 4.
      const ValueMap attributes = {{"kind", kind}, {"owner", owner}, {"age", ++age}};
      stands_.Add(std::to_string(age), attributes, geometry::Point{10, 20});
      front_.AddFeature("Stand", {.attributes = attributes});
    }
    // The front's address is known only once it is running, so it cannot be part of the JSON
    // below.
    search().set_url(front_.LayerUrl("Stand"));
  }

  pb::ConfigSearch& search() { return input_.Search; }

  // Puts the value first in the list, ahead of earlier ones with the same title. `value` is
  // inserted as raw JSON, so a test can pass null or an empty object.
  void Fill(std::string_view title, std::string_view type, std::string_view value) {
    input_.Values.insert(
        input_.Values.begin(),
        ParseJson<pb::PBMapSearchFieldValue>(
            Sprintf(R"({"field": {"title": %q, "type": %q}, "value": %s})", title, type, value))
            .value());
  }

  // "TITLE|SUBTITLE|SYMBOL|GEOMETRY" for each hit, or the error.
  TextList Hits(std::string_view type) const {
    const auto results = executor_.PerformSearch(type, input_);
    // An error becomes the only entry, which keeps a failed search distinct from one without hits.
    if (!results) return {results.error().text()};
    TextList hits;
    for (const pb::PBMapSearchResult& hit : results->geometryresults()) {
      hits.push_back(
          Sprintf("%s|%s|%s|%s", hit.title(), hit.subtitle(), hit.symbol(), hit.geometry()));
    }
    return hits;
  }

  TextList Suggest(std::string_view word, const Context& ctx = {}) const {
    const auto words = executor_.GetAutocompleteSuggestionsContext(ctx, word, input_.Search);
    if (!words) return {words.error().text()};
    return {words->strings().begin(), words->strings().end()};
  }

  fixture::LayerDatabase stands_{fixture::CollectionOf(fixture::DrawableLayer("Point")), {"kind"}};
  standin::VectorFront front_;
  MapSearchInput input_{ParseJson<pb::ConfigSearch>(R"({
    "collection": "Stand", "autocompleteField": "kind", "fields": [{"title": "kind"}],
    "resultTitleTemplate": "{{owner}}", "resultSubTitleTemplate": "{{age}} år", "symbol": "S"})")
                            .value()};
  // The lambda reads the database when a search runs, not when the executor is built.
  SearchExecutor executor_{
      .Client = std::make_shared<http::Client>(),
      .SyncDb = [this](std::string_view name) -> Result<std::shared_ptr<store::Database>> {
        // An unknown collection has to be an error, since the lookup may never return null.
        if (name != "Stand") return Errorf("not synced");
        return stands_.shared();
      }};
};

TEST_F(MapSearchTest, ReadsValuesByTheirFieldsType) {
  Fill("a", "muni", R"({"int": 301, "text": "x"})");
  Fill("a", "text", "null");
  Fill("b", "int", R"({"int": 7})");
  Fill("b", "float", R"({"float": 2.5})");
  // The null added last is passed over, and the "muni" value is read from its number, not from the
  // text "x" beside it.
  EXPECT_EQ(input_.StringValueForKey("a"), "301");
  // The float was added last and therefore comes first. Asked for an integer, the same key skips
  // it and finds 7.
  EXPECT_EQ(input_.StringValueForKey("b"), "2.5");
  EXPECT_EQ(input_.IntValueForKey("b"), 7);
  EXPECT_EQ(input_.StringValueForKey("c"), "");
}

TEST_F(MapSearchTest, SearchesACollectionByItsIndex) {
  Fill("kind", "", R"({"text": "Gran 123"})");
  // "Gran 1234" is not among the hits: the whole value must match.
  EXPECT_THAT(Hits("syncdb"), UnorderedElementsAre(StartsWith(R"(Åse|1 år|S|{"x":10,"y":20,)"),
                                                   StartsWith("Åse|2 år|")));
  search().set_maxautocompleteresults(1);
  // Either of the two equal stands may be the one that is kept, so the age is not checked.
  EXPECT_THAT(Hits("syncdb"), ElementsAre(StartsWith("Åse|")));

  search().set_autocompletefield("owner");
  // From here on the faults pile up, and each new error has to win over those still in place. The
  // missing collection is reported although "owner" still has no index, and the missing fields
  // although the collection is still unknown.
  EXPECT_THAT(Hits("syncdb"),
              ElementsAre("unable to search, fts index for field 'owner' not found"));
  search().set_collection("Other");
  EXPECT_THAT(Hits("syncdb"), ElementsAre("not synced"));
  search().clear_fields();
  EXPECT_THAT(Hits("syncdb"), ElementsAre("search missing collection and/or autocomplete field"));
  EXPECT_THAT(Hits("vtfront"), ElementsAre("search missing fields"));
  EXPECT_THAT(Hits("Syncdb"), ElementsAre("unknown search type Syncdb"));
}

TEST_F(MapSearchTest, SuggestsFromTheFullTextIndex) {
  search().set_type("syncdb");
  // Suggestions are read from the configured field while the words are looked up in the
  // autocomplete field. Typing part of a kind therefore yields owners here.
  search().mutable_fields(0)->set_title("owner");
  // The index that serves the exact search is not enough for partial words; a full-text index has
  // to be created first.
  EXPECT_THAT(Suggest("12.3"), ElementsAre(HasSubstr("fts index for field 'kind' not found")));
  ASSERT_OK(stands_.db().CreateAttributeIndexForFieldName("kind", store::IndexKind::kFullText));
  // The dot does not prevent a match with "Gran 123", and the owner shared by two stands is listed
  // twice.
  EXPECT_THAT(Suggest("12.3"), ElementsAre("Åse", "Åse"));
  search().set_maxautocompleteresults(1);
  EXPECT_THAT(Suggest("gra"), ElementsAre("Åse"));

  const CancelContext ctx;
  ctx.Cancel();
  // The index exists and would give a suggestion, so only the cancelled context can be the cause.
  EXPECT_THAT(Suggest("gra", ctx), ElementsAre("context canceled"));
  search().clear_autocompletefield();
  EXPECT_THAT(Suggest("gra"), ElementsAre("search missing auto complete field"));
}

TEST_F(MapSearchTest, AsksTheVectorFront) {
  Fill("kind", "", R"({"text": "Furu"})");
  // The geometry is the front's own, a polygon, and not the point stored in the local database.
  EXPECT_THAT(Hits("vtfront"), ElementsAre(StartsWith(R"(Per|4 år|S|{"rings":[[[0,0],[0,100],)")));
  EXPECT_EQ(front_.server().Requests().back().headers.Get("collectionMode"), "WebNoCache");
  // The section is never closed, so the template cannot be rendered. The hit remains, with an
  // empty title.
  search().set_resulttitletemplate("{{#open}}");
  EXPECT_THAT(Hits("vtfront"), ElementsAre(StartsWith("|4 år|")));

  // Three of the four kinds begin with "Gran", and the repeated one counts twice.
  EXPECT_THAT(Suggest("Gran"), SizeIs(3));
  search().set_maxautocompleteresults(2);
  EXPECT_THAT(Suggest("Gran"), ElementsAre("Gran 123", "Gran 123"));

  // Even 201 with a readable body is refused. "7" is valid JSON but not a list of results.
  const std::pair<Fault, const char*> failures[] = {
      {Fault::WithStatus(201, "[]"), "unexpected status code 201"},
      {Fault::WithStatus(200, "7"), "cannot read"},
      // Not "nothing found": the service said nothing.
      {Fault::WithStatus(200), "The map search answered without content"},
      {Fault::Drop(), "Post "}};
  for (const auto& [fault, error] : failures) {
    // Twice, because the search and the completion below each use up one faulty answer.
    front_.server().Inject(fault.Times(2));
    EXPECT_THAT(Hits("vtfront"), ElementsAre(HasSubstr(error)));
    EXPECT_THAT(Suggest("Gran"), ElementsAre(HasSubstr(error)));
  }
}

// A search field often holds a person's name, and so do the hits and suggestions.
TEST_F(MapSearchTest, KeepsWhatIsSearchedForAndFoundOutOfTheLog) {
  // Has to exist before the first search, or that search would go unrecorded.
  const fixture::LogCapture log;
  Fill("kind", "", R"({"text": "Furu"})");
  EXPECT_THAT(Hits("vtfront"), ElementsAre(StartsWith("Per|")));
  EXPECT_THAT(Suggest("Gran"), SizeIs(3));
  search().set_type("syncdb");
  EXPECT_THAT(Hits("syncdb"), ElementsAre(StartsWith("Per|")));
  // Needed only for the completion that follows; the search above works without it.
  ASSERT_OK(stands_.db().CreateAttributeIndexForFieldName("kind", store::IndexKind::kFullText));
  EXPECT_THAT(Suggest("Gran"), SizeIs(3));

  // These three show that the searches were logged at all. Without them, an empty log would
  // satisfy the loop below.
  EXPECT_THAT(log.Text(), HasSubstr("VTFront search input"));
  EXPECT_THAT(log.Text(), HasSubstr("VTFront search word POST"));
  EXPECT_THAT(log.Text(), HasSubstr("SyncDB search input"));
  // The first two were typed; the last appears only in a result.
  for (const char* searched : {"Furu", "Gran", "Per"}) {
    EXPECT_THAT(log.Text(), Not(HasSubstr(searched))) << searched;
  }
}

TEST_F(MapSearchTest, FindsOwnersAndCompletesTheirSpatialReference) {
  EXPECT_THAT(Hits("matrikkel"), ElementsAre("matrikkel searcher not configured"));
  // Captured by reference, so the loop below can change the answer without replacing the searcher.
  std::string geometry;
  executor_.MatrikkelSearcher = [&](const matrikkel::MatrikkelRequest& request) {
    // Echoes the request: the last name comes back as the title and the municipality as the
    // subtitle, which shows what the search filled in.
    return std::vector<MatrikkelQueryResult>{{.Title = request.LastName,
                                              .SubTitle = request.KomNr,
                                              .Geometry = geometry,
                                              .Symbol = "S"}};
  };
  // Tells the user to fill in the municipality and either a first or a last name.
  constexpr char kIncomplete[] = "fyll ut kommune og enten fornavn eller etternavn";
  Fill("Kommune", "muni", R"({"int": 301})");
  // A blank name counts as none, so the municipality alone is not enough.
  Fill("Fornavn", "", R"({"text": " "})");
  EXPECT_THAT(Hits("matrikkel"), ElementsAre(kIncomplete));
  Fill("Etternavn", "", R"({"text": "Li"})");

  // A missing reference or a wkid of 0 becomes 25833, and a stated wkid is kept and repeated as
  // latestWkid. Text that cannot be parsed, or is empty, passes through unchanged.
  const std::pair<const char*, std::string> cases[] = {
      {R"({"x":1})", R"({"spatialReference":{"latestWkid":25833,"wkid":25833},"x":1})"},
      {R"({"spatialReference":{"wkid":0}})",
       R"({"spatialReference":{"latestWkid":25833,"wkid":25833}})"},
      {R"({"spatialReference":{"wkid":25832}})",
       R"({"spatialReference":{"latestWkid":25832,"wkid":25832}})"},
      {"no JSON", "no JSON"},
      {"", ""}};
  for (const auto& [given, completed] : cases) {
    geometry = given;
    EXPECT_THAT(Hits("matrikkel"), ElementsAre("Li|301|S|" + completed));
  }
  // This empty value now comes before the 301 filled in earlier and hides it.
  Fill("Kommune", "muni", "{}");
  EXPECT_THAT(Hits("matrikkel"), ElementsAre(kIncomplete));
}

TEST_F(MapSearchTest, JoinsAPropertysBoundariesIntoOneHit) {
  EXPECT_THAT(Hits("gardskart"), ElementsAre("gardskart searcher not configured"));
  // Starts as a success with no graphics. The searcher returns whatever it holds at the time of
  // the call.
  Result<propertyinfo::PropertyBoundaries> found;
  executor_.GardskartSearcher = [&](const model::GBNR& property) {
    EXPECT_EQ(property.String(), "3024-12-5");
    return found;
  };
  Fill("Kommune", "muni", R"({"int": 3024})");
  Fill("Gårdsnummer", "int", R"({"int": 12})");
  Fill("Bruksnummer", "int", R"({"int": 5})");

  // A graphic that cannot be read is skipped, not reported. With no other there is no hit, and no
  // error either.
  found->graphics = {"no JSON"};
  EXPECT_THAT(Hits("gardskart"), IsEmpty());
  found->graphics.push_back(
      R"({"geometry": {"rings": [[[1,2]]], "spatialReference": {"wkid": 7}}})");
  // Has no reference of its own. One ring from the graphic before and two from this one make three
  // in the joined hit, which takes its reference, 7, from the earlier one.
  found->graphics.push_back(R"({"geometry": {"rings": [[[3,4]], [[5,6]]]}})");
  EXPECT_THAT(
      Hits("gardskart"),
      ElementsAre(::testing::AllOf(
          StartsWith("3024-12/5||{"), HasSubstr("CIMLineSymbol"),
          HasSubstr(R"(|{"rings":[[[1,2]],[[3,4]],[[5,6]]],"spatialReference":{"wkid":7}})"))));

  // A parcel that the farm map knows without a geometry has nothing to show, and no reference
  // for the others' rings.
  constexpr char kWithoutRings[] =
      R"({"geometry": {"rings": [], "spatialReference": {"wkid": 0}}})";
  found->graphics = {kWithoutRings};
  EXPECT_THAT(Hits("gardskart"), IsEmpty());
  // The parcel without rings comes first on purpose: taking the reference from the first graphic
  // would give 0 instead of 7.
  found->graphics = {kWithoutRings,
                     R"({"geometry": {"rings": [[[1,2]]], "spatialReference": {"wkid": 7}}})"};
  EXPECT_THAT(Hits("gardskart"),
              ElementsAre(HasSubstr(R"(|{"rings":[[[1,2]]],"spatialReference":{"wkid":7}})")));

  // The kind of the error must be recognised through the added context, and it means no hits.
  found = NewEmptyResult("nothing").Wrap("farm map");
  EXPECT_THAT(Hits("gardskart"), IsEmpty());
  // Any other error reaches the caller, so a service that is down does not look like a property
  // that does not exist.
  found = Errorf("down");
  EXPECT_THAT(Hits("gardskart"), ElementsAre("down"));
}

}  // namespace
}  // namespace ovra::mapsearch
