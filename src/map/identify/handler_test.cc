/*
 * Drives the handler end to end against test servers for maps, tokens and vector layers, with
 * local collections in test databases. The fixture puts features at one shared point, fills the
 * servers' addresses into the settings, and gathers the answers in a host from which the tests
 * take them. Most tests make a handler from the fixture's sources and compare short descriptions
 * of the answers. Run also checks the countdown, the session id, the encoding and that the log
 * lacks the token. A test that needs another client, source or fault sets it before it asks.
 */
#include "map/identify/handler.h"

#include <condition_variable>
#include <thread>

#include "base/http/client.h"
#include "base/oqtime/fake_clock.h"
#include "base/text/strings.h"
#include "schema/json/message_json.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/layer_database/layer_databases.h"
#include "testing/map_services/arcgis_server.h"
#include "testing/map_services/token_service.h"
#include "testing/map_services/vector_front.h"
#include "testing/map_services/wms_server.h"
#include "testing/proxy/proxy.h"

namespace ovra::identify {
namespace {

using standin::Fault;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;
using Answer = pb::PBIdentifyCallback;

// The features are placed relative to this corner, and the handler asks about the spot 50 metres
// along both axes from it.
constexpr double kX = 260'000;
constexpr double kY = 6'650'000;
constexpr char kToken[] = "s3cret";

// Features owned by "nobody" have no edit configuration.
struct Device : LocalIdentifySource {
  // The prefix tells an alias from the collection's own name: "My Stand" in an answer has come
  // through here.
  std::string AliasForCollection(std::string_view name) const override {
    return Sprintf("My %s", name);
  }
  Result<pb::PBEditConfig> EditConfig(std::string_view, std::string_view,
                                      const ValueMap& attributes) const override {
    if (featurelayer::GetStringValue(attributes, "owner") == "nobody") return Errorf("no owner");
    return ParseJson<pb::PBEditConfig>(R"({"CanDelete": true})");
  }
  Result<FeaturesAtPoint> GetFeaturesForPoint(const geometry::PointGeometry& point,
                                              const std::optional<model::DBQueryWhere>& where,
                                              std::string_view name, double width) const override {
    // The name must be qualified, or it would find this member function and not the free one.
    auto found = identify::GetFeaturesForPoint(databases, point, where, name, width);
    // The ids are taken away after the real query, so the features are found as usual and lack
    // nothing else.
    if (found && without_global_ids) {
      for (StyledFeature& styled : found->features) {
        styled.Feature.GetAttributes().erase("_globalId");
      }
    }
    return found;
  }
  bool HasCollection(std::string_view name) const override {
    return databases.DatabaseForCollection(name).has_value();
  }

  fixture::LayerDatabases databases;
  bool without_global_ids = false;
};

// Takes answers from the threads of a run and hands them to the test in batches. Await(2) blocks
// until two have come, while Await(0) returns at once with what is there, which is enough after a
// run that was waited for. Each call empties the list, so the next one counts from zero again.
class Host {
 public:
  void Add(Answer answer) {
    const std::lock_guard lock(mutex_);
    answers_.push_back(std::move(answer));
    arrived_.notify_all();
  }
  std::vector<Answer> Await(size_t count) {
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [&] { return answers_.size() >= count; });
    return std::exchange(answers_, {});
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Answer> answers_;
};

// "LAYER: " and what was found there.
std::string Describe(const Answer& answer) {
  // The parts are sorted, so tests need not know the order of features. A feature reads
  // "Vern/Lia", or just "Kari" without a subtitle. A feature answer with no features gives
  // "Matrikkel: ", which differs from "Matrikkel: empty".
  TextList found;
  if (answer.has_empty()) found.push_back("empty");
  if (!answer.failure().empty()) found.push_back("failed " + answer.failure());
  if (answer.has_wms()) found.push_back("page " + answer.wms().title());
  for (const auto& feature : answer.ags().features()) {
    found.push_back(feature.title() + (feature.subtitle().empty() ? "" : "/" + feature.subtitle()));
  }
  std::ranges::sort(found);
  return answer.layername() + ": " + text::Join(found, ", ");
}

class IdentifyTest : public ::testing::Test {
 protected:
  IdentifyTest() {
    // The first square covers 0 to 100 metres on both axes and so holds the point at 50. The
    // second starts at 51, one metre past the point, and would be found if polygons were searched
    // with any reach of a metre or more.
    stands_.Add("s1", {{"kind", "Gran"}, {"owner", "Åse"}, {"age", 0}},
                fixture::SquareAt(kX, kY, 100));
    stands_.Add("near", {{"kind", "Gran"}}, fixture::SquareAt(kX + 51, kY, 100));
    // One attribute for each kind of value: a text, a number, an empty text and a null. The last
    // two must not turn up in a look-up.
    const standin::MapFeature lia{
        .attributes = {{"navn", "Lia"}, {"alder", 80}, {"tom", ""}, {"ingen", nullptr}},
        .x = kX,
        .y = kY};
    for (const char* service : {"Vern", "Open"}) arcgis_.AddFeature(service, lia);
    // The service exists but has nothing at the tested point.
    arcgis_.AddFeature("Far", {});
    // The service demands the very token that the token service gives out for "miljo", so a
    // feature from Vern shows that the token was fetched and sent along.
    arcgis_.RequireToken("Vern", kToken);
    tokens_.SetToken("miljo", kToken);
    wms_.AddFeature("jord", lia);
    front_.AddFeature("Plan", lia);
  }

  template <class Document>
  std::shared_ptr<const Document> Parse(std::string_view json) {
    // The addresses come from the running servers, so the JSON texts name them with a dollar sign
    // and they are filled in here.
    const std::string filled = text::ReplaceEach(json, {{"$VERN", arcgis_.ServiceUrl("Vern")},
                                                        {"$OPEN", arcgis_.ServiceUrl("Open")},
                                                        {"$FAR", arcgis_.ServiceUrl("Far")},
                                                        {"$WMS", wms_.url()},
                                                        {"$PLAN", front_.LayerUrl("Plan")}});
    return std::make_shared<const Document>(ParseJson<Document>(filled).value());
  }

  // The sources are copied here, so a test must change them before this call. The map is 50 metres
  // wide, which gives features other than polygons a reach of 5.
  IdentifyHandler Handler(TextList layers) const {
    return {std::move(layers), {kX + 50, kY + 50, {.Wkid = 25833}}, 50, sources_};
  }

  // Also checks what every run promises.
  TextList Run(const IdentifyHandler& handler) {
    EXPECT_EQ(handler.Do(/*wait=*/true, "run-1"), "run-1");
    // Do has waited, so the answers are all in and nothing needs to block.
    answers_ = host_->Await(0);
    // Once sorted, the countdowns must be 0, 1, 2 and so on with no gap or repeat, and the number
    // of answers described so far is the one expected next. The last answer to arrive thus stands
    // first in answers_.
    std::ranges::sort(answers_, {}, &Answer::countdown);
    TextList described;
    for (const Answer& answer : answers_) {
      EXPECT_EQ(answer.countdown(), std::ssize(described));
      EXPECT_EQ(answer.identifysession(), "run-1");
      // A text that is not UTF-8 would fail to encode, so this covers whatever bytes a service
      // sent.
      EXPECT_OK(wire::Encode(answer));
      described.push_back(Describe(answer));
    }
    EXPECT_THAT(log_.Text(), Not(HasSubstr(kToken)));
    return described;
  }
  TextList Identify(TextList layers) { return Run(Handler(std::move(layers))); }

  // The order of these members matters. The log capture comes first and so outlives the servers,
  // and the servers, the device and the host must exist before sources_, whose initialiser asks
  // for their addresses or copies their pointers.
  const fixture::LogCapture log_;
  standin::ArcGisServer arcgis_;
  standin::WmsServer wms_;
  standin::VectorFront front_;
  standin::MapTokenService tokens_;
  const fixture::Proxy proxy_;
  const std::shared_ptr<Device> device_ = std::make_shared<Device>();
  // This refers into the databases of device_, which must therefore be declared before it.
  fixture::LayerDatabase& stands_ =
      device_->databases.Add(fixture::DrawableLayer("Polygon"), {"kind"});
  const std::shared_ptr<Host> host_ = std::make_shared<Host>();
  std::vector<Answer> answers_;

  // Several names occur twice on purpose, to show who is asked: Plan is a vector layer and a WMS
  // service, Twice a WMS service with identify disabled and an ArcGIS service, and Stand a WMS
  // service and a local collection. The callback holds its own pointer to the host, so a run that
  // is still going can report after the fixture has gone.
  IdentifySources sources_{
      .map = orgconfig::MapConfigOf(Parse<pb::Config>(R"({"map": {"layers": [
        {"name": "Direct", "alias": "Rett", "type": "raster", "url": "$OPEN"},
        {"name": "Plan", "type": "vector", "url": "$PLAN"},
        {"name": "Muted", "identifyDisabled": true},
        {"name": "Off", "identifyDisabled": true, "url": "$OPEN"},
        {"name": "Unsynced", "type": "point"}]}})")),
      .services = Parse<mapservices::Serverjson>(R"({
        "MergedLayers": [{"Name": "Both", "Layers": "Jord,Far"}],
        "WmsServices": [
          {"Name": "Jord", "Alias": "Jordsmonn", "Url": "$WMS", "Layers": "jord"},
          {"Name": "Picky", "Url": "$WMS", "Layers": "jord", "OnlyResultsIfBodyContains": "Myr"},
          {"Name": "Stand", "Url": "$WMS"}, {"Name": "Plan", "Url": "$WMS"},
          {"Name": "Muted", "Url": "$WMS", "Layers": "jord"},
          {"Name": "Twice", "Url": "$WMS", "disableIdentify": true}],
        "AgsServices": [
          {"Name": "Vern", "Alias": "Verneområder", "Url": "$VERN", "TokenSecurity": "miljo"},
          {"Name": "Down", "Url": "https://down.invalid", "TokenSecurity": "miljo"},
          {"Name": "Twice", "Url": "$OPEN"}, {"Name": "Far", "Url": "$FAR"}]})"),
      .http = proxy_.server(),
      .callbacks = [host = host_](Answer answer) { host->Add(std::move(answer)); },
      .local = device_,
      .collections = [device = device_](std::string_view name) -> Result<model::CollectionPtr> {
        ASSIGN_OR_RETURN(const auto db, device->databases.DatabaseForCollection(name));
        return db->GetTheCollection();
      },
      .token_server_url = tokens_.url()};
};

// Down has an address under the reserved ending .invalid, which does not resolve, so its request
// fails after the token has been added. The failure must name the trouble without showing the
// token.
TEST_F(IdentifyTest, AnswersOnceForEachLayerAndCountsDownToZero) {
  EXPECT_THAT(
      Identify({"Stand", "Jord", "Vern", "Down"}),
      UnorderedElementsAre("My Stand: Åse", "Jord: page Jordsmonn", "Verneområder: Vern/Lia",
                           AllOf(StartsWith("Down: failed"), Not(HasSubstr(kToken)))));
  const auto page = std::ranges::find_if(answers_, &Answer::has_wms);
  EXPECT_THAT(page->wms().html(), AllOf(HasSubstr("<head><meta"), HasSubstr("<td>Lia</td>")));
  // Vern and Down need the same token, and the token manager they share in the run asks for it
  // once.
  EXPECT_EQ(tokens_.server().RequestCount(), 1u);
  EXPECT_THAT(proxy_->GetKeysFromColl("mapcache").value(), IsEmpty());
}

// A map service's page may name a property's owner: the host shows it, and no log line holds it.
TEST_F(IdentifyTest, AServicesPageReachesTheHostButNotTheLog) {
  wms_.AddFeature("jord", {.attributes = {{"eier", "Kari Nordmann"}}, .x = kX, .y = kY});
  EXPECT_THAT(Identify({"Jord"}), ElementsAre("Jord: page Jordsmonn"));
  const auto page = std::ranges::find_if(answers_, &Answer::has_wms);
  EXPECT_THAT(page->wms().html(), HasSubstr("Kari Nordmann"));
  // The layer's name shows that the request was logged at all; without this the next check would
  // also pass on an empty log.
  EXPECT_THAT(log_.Text(), HasSubstr("Jord"));
  EXPECT_THAT(log_.Text(), Not(HasSubstr("Nordmann")));
}

// Both is a merged name and becomes two layers. Picky's page lacks the phrase it must contain.
// Twice goes to its ArcGIS service, and Direct, which has no service, to the URL of the layer
// itself. Muted is planned and then answered as disabled, whereas Off and Unknown leave the plan
// empty and give the single answer without a name.
TEST_F(IdentifyTest, ChoosesWhomToAskAboutALayer) {
  const std::pair<const char*, TextList> cases[] = {
      {"Both", {"Jord: page Jordsmonn", "Far: empty"}},
      {"Picky", {"Picky: empty"}},
      {"Twice", {"Twice: Open/Lia"}},
      {"Direct", {"Rett: Open/Lia"}},
      {"Plan", {"Plan: Plan/Lia"}},
      {"Muted", {"Muted: empty"}},
      {"Unsynced", {"Unsynced: failed db for 'Unsynced' not found"}},
      {"Off", {": empty"}},
      {"Unknown", {": empty"}},
  };
  for (const auto& [layer, answers] : cases) {
    EXPECT_THAT(Identify({layer}), ::testing::UnorderedElementsAreArray(answers));
  }
  // The collection does exist, so the empty result is due to the ending of its name.
  device_->databases.Add(fixture::DrawableLayer("Point", "AstyleOverride"));
  EXPECT_THAT(Identify({"AstyleOverride"}), ElementsAre(": empty"));
  // Without a local source the layer is not planned at all, so the failure seen above turns into
  // the single empty answer.
  sources_.local = nullptr;
  EXPECT_THAT(Identify({"Unsynced"}), ElementsAre(": empty"));
}

TEST_F(IdentifyTest, ReportsTheFailuresOfAServiceWithoutItsToken) {
  // The cases are the lowest status that is refused, a body that is neither JSON nor UTF-8, a body
  // that breaks off, and a body of no bytes, which is no failure.
  const std::pair<Fault, const char*> cases[] = {
      {Fault::WithStatus(300), "token=REDACTED&tolerance=20 gave unexpected status code 300"},
      {Fault::WithStatus(200, "<html>\xe6"), ": failed "},
      {Fault::CutShort(), ": failed "},
      {Fault::WithStatus(200), ": empty"},
  };
  for (const auto& [fault, answer] : cases) {
    arcgis_.server().Inject(fault.Once());
    EXPECT_THAT(Identify({"Vern"}), ElementsAre(AllOf(HasSubstr(answer), Not(HasSubstr(kToken)))));
  }
  // With no token to be had the service is asked without one, and its own refusal is what reaches
  // the host.
  tokens_.server().SetDown(true);
  EXPECT_THAT(Identify({"Vern"}),
              ElementsAre("Verneområder: failed map service error 499: Token Required"));
  EXPECT_THAT(log_.Text(), HasSubstr("WARN Unable to get token for miljo"));

  wms_.server().Inject(Fault::WithStatus(200, "Sm\xe5 tr\xe6r"));  // Not UTF-8.
  EXPECT_THAT(Identify({"Jord"}), ElementsAre("Jord: page Jordsmonn"));
}

// Three requests are under way, and Vern hangs on its token while the other two report. The
// handler is a temporary that is gone after the statement with Do. The timeout follows the fake
// clock, so it strikes when the test says and costs no real waiting.
TEST_F(IdentifyTest, ARunOutlivesItsHandlerAndAStalledServiceHoldsNoOtherUp) {
  static FakeClock& clock = *new FakeClock;  // The run may hold the client after the test's end.
  sources_.http =
      std::make_shared<http::Client>(http::ClientOptions{.timeout = 9s, .clock = &clock});
  tokens_.server().Inject(Fault::Stall());
  // Counted before the handler is made, so the loop at the end can tell when the run has dropped
  // its copies of the sources.
  const auto users = device_.use_count();
  Handler({"Vern", "Jord", "Stand"}).Do(/*wait=*/false, "run-2");
  EXPECT_EQ(host_->Await(2).size(), 2u);

  // Vern cannot have reached its service yet, as its token is still held back, so the second stall
  // is sure to catch it. The clock moves only once that request hangs; sooner, the timeout could
  // strike the token request instead.
  arcgis_.server().Inject(Fault::Stall());
  tokens_.server().AwaitStalled();
  tokens_.server().ReleaseStalled();
  arcgis_.server().AwaitStalled();
  clock.Advance(9s);
  const Answer last = host_->Await(1).front();
  EXPECT_EQ(last.countdown(), 0);
  EXPECT_THAT(last.failure(), AllOf(HasSubstr("deadline exceeded"), Not(HasSubstr(kToken))));

  // The run lets go of its sources just after its last report.
  while (device_.use_count() > users) std::this_thread::yield();
}

TEST_F(IdentifyTest, CountsTheCadastreAndReadyAnswers) {
  Result<std::vector<pb::PBAgsIdentifyFeature>> owners;
  // The lambda refers to owners, so the changes below reach later handlers without setting the
  // source again.
  sources_.matrikkel = [&](std::string_view, const geometry::PointGeometry&) { return owners; };
  IdentifyHandler handler = Handler({});
  handler.IncludeCallback(ParseJson<Answer>(R"({"LayerName": "Ready", "Empty": {}})").value());
  EXPECT_THAT(Run(handler), UnorderedElementsAre("Matrikkel: ", "Ready: empty"));

  owners->emplace_back().set_title("Kari");
  EXPECT_THAT(Identify({}), ElementsAre("Matrikkel: Kari"));
  owners = Errorf("closed");
  EXPECT_THAT(Identify({}), ElementsAre(": failed closed"));
}

TEST_F(IdentifyTest, LocalFeaturesCarryWhatEditingNeeds) {
  IdentifyHandler handler = Handler({"Stand"});
  // The button's text repeats what the provider was given, which shows that it gets the
  // collection's name and the feature's global id.
  handler.SetOverviewMapButtonProvider([](auto collection, auto global_id, const auto&) {
    std::vector<pb::PBOverviewMapButton> buttons(1);
    buttons[0].set_buttontext(Sprintf("%s %s", collection, global_id));
    return buttons;
  });
  ASSERT_THAT(Run(handler), ElementsAre("My Stand: Åse"));
  const pb::PBAgsIdentifyFeature stand = answers_[0].ags().features(0);
  EXPECT_EQ(stand.collection() + " " + stand.globalid(), "Stand s1");
  EXPECT_EQ(stand.overviewmapbuttons(0).buttontext(), "Stand s1");
  EXPECT_TRUE(stand.editconfig().candelete());
  // The square of 100 by 100 metres has 10 000 square metres, which makes 10 decares.
  EXPECT_THAT(stand.geom(), HasSubstr(R"("_area":10})"));  // Decares.
  // The age is 0 and the global id is a system attribute, so neither is shown.
  EXPECT_THAT(ToJson(stand.attributes()).value(),
              AllOf(HasSubstr("Gran"), Not(HasSubstr("age")), Not(HasSubstr("_globalId"))));

  // Both squares reach to 60 and so hold the point at 50. The first has no owner and takes the
  // layer's alias as its title; the second gets no edit configuration, so it is left out and
  // logged.
  stands_.Add("s2", {{"kind", "Furu"}}, fixture::SquareAt(kX, kY, 60));
  stands_.Add("s3", {{"kind", "Furu"}, {"owner", "nobody"}}, fixture::SquareAt(kX, kY, 60));
  EXPECT_THAT(Run(handler), ElementsAre("My Stand: My Stand, Åse"));
  EXPECT_THAT(log_.Text(), HasSubstr("ERROR Unable to check if object can be edited: no owner"));

  // The filter shuts out both new squares, so the first stand is again the sole answer.
  handler.AddWhereFilters(Parse<pb::PBMapViewModel>(R"({"FeatureLayers": [
    {"Name": "Stand", "DefinitionExpression": "kind='Gran'"}]})")
                              ->featurelayers());
  EXPECT_THAT(Run(handler), ElementsAre("My Stand: Åse"));
}

TEST_F(IdentifyTest, ALocalFeatureWithoutItsGlobalIdIsLeftOutAndLoggedByItsKeysAlone) {
  stands_.Add("s2", {{"kind", "Furu"}, {"owner", "Kari Nordmann"}}, fixture::SquareAt(kX, kY, 60));
  device_->without_global_ids = true;
  // The layer still reports a feature answer, though with nothing in it, and does not fail.
  EXPECT_THAT(Identify({"Stand"}), ElementsAre("My Stand: "));
  EXPECT_THAT(log_.Text(), HasSubstr("missing globalID for field '_globalId'"));
  for (const char* personal : {"Åse", "Kari"}) {
    EXPECT_THAT(log_.Text(), Not(HasSubstr(personal)));
  }
}

TEST_F(IdentifyTest, LooksUpSingleLayersWithoutReporting) {
  // The first tree is 4 metres off on each axis, within the reach of 5, though about 5.7 away in a
  // straight line: the search uses a box, not a circle. The second is 6 off along X and falls
  // outside.
  fixture::LayerDatabase& trees = device_->databases.Add(fixture::DrawableLayer("Point", "Tree"));
  trees.Add("within", {}, geometry::Point{kX + 54, kY + 46});  // A tenth of the map's width.
  trees.Add("beyond", {}, geometry::Point{kX + 56, kY + 50});
  sources_.http = fixture::LoopbackClient();
  const IdentifyHandler handler = Handler({});

  ASSERT_OK_AND_ASSIGN(auto found, handler.PerformFeatureDatabaseIdentify("Stand"));
  ASSERT_EQ(found.Results.size(), 1u);
  EXPECT_EQ(found.FirstResult()->Geometry->Area(), 10'000);
  ASSERT_OK_AND_ASSIGN(found, handler.PerformFeatureDatabaseIdentify("Tree"));
  ASSERT_EQ(found.Results.size(), 1u);
  EXPECT_EQ(found.Results[0].StringAttr("_globalId"), "within");
  EXPECT_EQ(found.FirstResult(), nullptr);

  const auto plan = [&] { return handler.PerformSingleOvraGisVectorLayerIdentify("Plan"); };
  ASSERT_OK_AND_ASSIGN(found, plan());
  // The number has become a text, and the empty text and the null are gone.
  EXPECT_EQ(found.Results.at(0).Attributes, (ValueMap{{"alder", "80"}, {"navn", "Lia"}}));
  // The body "bad gateway" has 11 bytes, and the error gives that size and the status in place of
  // the text.
  front_.server().Inject(Fault::WithStatus(502, "bad gateway").Once());
  EXPECT_THAT(plan(), FailsWith("unable to unmarshal <11 bytes> code 502 from http://"));
  // An answer that does not read still holds what lies at the point, an owner's name among it.
  front_.server().Inject(
      Fault::WithStatus(200, R"({"results": [{"layerId": "1", "attributes": {"eier": "Kari"}}]})")
          .Once());
  EXPECT_THAT(plan(), AllOf(FailsWith("unable to unmarshal <"), Not(FailsWith("Kari"))));
  front_.server().SetDown(true);
  EXPECT_THAT(plan(), FailsWith(" failed with: "));
  EXPECT_THAT(handler.PerformSingleOvraGisVectorLayerIdentify("X"),
              FailsWith("unknown layer name X"));
  // None of the look-ups above, whether it worked or failed, has sent the host an answer.
  EXPECT_THAT(host_->Await(0), IsEmpty());
}

}  // namespace
}  // namespace ovra::identify
