/*
 * Checks what a collection answers from its two sources, the stored field definitions and the
 * layer document, and what remains when the document is broken or replaced by a local one. The
 * fixtures number fields from 1 in the order given and put "_globalId" last, which is where the
 * expected ids and counts come from. The local cases run against a test server that an environment
 * variable points to, and a definition is found there once Serve has given it a route.
 */
#include "model/collection/collection.h"

#include <cstdlib>
#include <thread>

#include "base/error/kinds.h"
#include "base/oqtime/fake_clock.h"
#include "base/value/json.h"
#include "model/collection/local_definitions.h"
#include "model/collection/new_feature.h"
#include "model/collection/read_values.h"
#include "model/collection/translate.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/collection/collection.h"
#include "testing/http/server.h"

namespace ovra::model {
namespace {

using fixture::CollectionWith;
using fixture::StoredValue;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::vector<std::string> Names(const std::vector<const pb::PBField*>& fields) {
  std::vector<std::string> names;
  for (const pb::PBField* field : fields) names.push_back(field->name());
  return names;
}

std::vector<int32_t> Ids(const pb::PBValues& values) {
  std::vector<int32_t> ids;
  for (const pb::PBValue& entry : values.values()) ids.push_back(entry.fieldid());
  return ids;
}

// The ids follow the list: "_type" 1, "type" 2, "Høyde" 3, the second "type" 4, the empty name 5
// and "_globalId" 6. The repeated name shows that the lower id is the one found.
TEST(Collection, FindsTheFirstFieldThatMatches) {
  const auto col = CollectionWith({{"_type"}, {"type"}, {"Høyde"}, {"type", "Integer"}, {""}});
  EXPECT_EQ(col->IdForAttributeName("type"), 2);
  EXPECT_EQ(col->IdForAttributeNameFold("HØYDE"), 3);
  // With the underscore optional, position decides and not exactness: "_type" has id 1 and beats
  // the exact match "type" at id 2.
  EXPECT_EQ(col->FieldForName("type", Underscore::kOptional)->fieldid(), 1);
  EXPECT_EQ(col->FieldForName("_Høyde", Underscore::kOptional)->fieldid(), 3);
  EXPECT_EQ(col->FieldForName("globalId"), nullptr);
  EXPECT_THAT(Names(col->VisibleFields()), ElementsAre("type", "Høyde", "type", ""));
  EXPECT_THAT(Names(col->FieldsForPrefix("_")), ElementsAre("_type", "_globalId"));

  // Differs from the stored name in its first letter's case alone, so the exact lookup must refuse
  // what the Fold form accepts.
  const Result<int32_t> unknown = col->IdForAttributeName("høyde");
  ASSERT_THAT(unknown, FailsWith("unknown attribute 'høyde' in collection 'Stand'"));
  EXPECT_TRUE(unknown.error().As<NoOpError>());
  EXPECT_THAT(col->AttrTypeForId(99), FailsWith("unknown attribute 99"));
}

TEST(Collection, AnswersFromItsDocument) {
  auto layer = fixture::LayerWith({{"a"}, {""}, {"Length"}});
  EXPECT_EQ(fixture::CollectionOf(layer)->DataSourceType(), "sync");
  layer.DrawingInfo.Renderer.Field2 = "Length";
  layer.DataSource = {.Type = "table"};
  const auto col = fixture::CollectionOf(layer);
  EXPECT_EQ(col->DataSourceType(), "table");
  // The field with the empty name must not turn up here, so a renderer field name that is left
  // empty may not count as a match for it.
  EXPECT_THAT(Names(col->RequiredFields().value()), ElementsAre("Length", "_globalId"));
  EXPECT_FALSE(col->ContainsField("length"));
  EXPECT_TRUE(col->ContainsFieldFold("length"));
}

TEST(Collection, ThreadsShareOneParsedDocument) {
  const auto col = CollectionWith({{"a"}});
  std::vector<LayerInfoPtr> seen(4);
  {
    // The inner block joins the threads before `seen` is read. Each thread writes its own slot, so
    // the slots need no lock.
    std::vector<std::jthread> threads;
    for (LayerInfoPtr& info : seen) threads.emplace_back([&] { info = col->CachedInfo(); });
  }
  ASSERT_NE(seen[0], nullptr);
  // Compares pointers, not contents: a second parse would give an equal document at another
  // address.
  EXPECT_THAT(seen, ::testing::Each(seen[0]));
}

TEST(Collection, FieldsStayUsableWhenTheDocumentIsBroken) {
  // Copies just the record part out of the collection, which is how a definition is changed; the
  // copy outlives the temporary it came from.
  CollectionRecord record = *CollectionWith({{"a", "String", R"("alias": "A")"}});
  record.RawInfoJson = "";
  const auto col = Collection::Create(record);
  EXPECT_EQ(col->CachedInfo(), nullptr);
  EXPECT_THAT(col->FeatureLayerInfo(), FailsWith("Collection missing info JSON"));
  EXPECT_THAT(col->DataSourceType(), FailsWith("unable to get datasource: "));
  EXPECT_FALSE(col->RequiredFields());
  EXPECT_FALSE(col->ContainsField("a"));
  EXPECT_EQ(col->IdForAttributeName("a"), 1);
  // Without a document the single alias falls back to the field's name "a", while TranslateFields
  // still finds the alias "A" in the stored fields.
  EXPECT_EQ(TranslateFieldAlias(*col, "a", "en"), "a");
  EXPECT_EQ(TranslateFields(*col, "en").fields(0).alias(), "A");
}

TEST(NewFeature, HasAnEntryPerFieldAndOneGlobalId) {
  const auto col = CollectionWith({{"a"}});
  const pb::PBSlimFeature fresh = NewFeature(*col);
  EXPECT_THAT(Ids(fresh.values()), ElementsAre(1, 2));
  EXPECT_EQ(StoredValue(*col, fresh.values(), "a"), Value());
  EXPECT_EQ(fresh.geometry().globalid().size(), 36);
  EXPECT_EQ(GlobalIdFromValues(*col, fresh.values()), fresh.geometry().globalid());
  EXPECT_EQ(GlobalIdFromValues(*col, NewFeature(*col, "given").values()), "given");
  EXPECT_TRUE(EmptyGeometry(*col).As<geometry::Polygon>());

  // No field is called "none", so even a given id has nowhere to go and the geometry's global id
  // stays empty.
  CollectionRecord record = *col;
  record.GlobalIdField = "none";
  EXPECT_EQ(NewFeature(*Collection::Create(record), "given").geometry().globalid(), "");
}

TEST(NewFeature, AddsOnlyTheEntriesThatAreMissing) {
  const auto col = CollectionWith({{"n", "Integer"}, {"rows", "Table"}, {"text"}});
  pb::PBValues values;
  // Id 3 goes in first and 2 then lands before it. The unknown 99 and the second 3 add nothing,
  // which leaves 2, 3.
  for (const int32_t id : {3, 2, 99, 3}) EnsureFieldExists(*col, id, values);
  EXPECT_THAT(Ids(values), ElementsAre(2, 3));
  EXPECT_EQ(StoredValue(*col, values, "rows"), Value());
  EXPECT_EQ(StoredValue(*col, values, "text"), Value(""));

  // Entries already there keep their places, and the missing 1 and 4 follow in field order.
  AddingMissingFields(*col, values);
  EXPECT_THAT(Ids(values), ElementsAre(2, 3, 1, 4));
  EXPECT_EQ(StoredValue(*col, values, "n"), Value());
}

class LocalDefinitions : public ::testing::Test {
 protected:
  static constexpr char kVariable[] = "LOCAL_CONFIG_SERVER";

  // `server_` is constructed before this body runs, so its address is known here. The destructor
  // unsets the variable before the server goes away, so later tests do not inherit it.
  LocalDefinitions() { setenv(kVariable, server_.url().c_str(), 1); }
  ~LocalDefinitions() override { unsetenv(kVariable); }

  void Serve(std::string_view name, std::string json) {
    server_.Route(Sprintf("GET /layerdefinitions/%s.json", name),
                  http::JsonResponse(200, std::move(json)));
  }

  standin::HttpServer server_;
};

TEST_F(LocalDefinitions, TakeThePlaceOfTheStoredDocument) {
  const std::string json = ToJson(fixture::LayerWith({{"a"}, {"added"}})).value();
  Serve("Stand", json);
  const auto col = CollectionWith({{"a"}});
  EXPECT_EQ(col->RawJSON(), json);
  EXPECT_TRUE(col->ContainsField("added"));
  // The local document changes what is read from the document, not the indexed `Fields`. A new
  // feature does follow the local fields: "a", "added" and "_globalId" make 3.
  EXPECT_EQ(col->FieldForName("added"), nullptr);
  EXPECT_EQ(NewFeature(*col).values().values_size(), 3);
  EXPECT_NE(ReadCollectionFromLocal("Stand")->FieldForName("added"), nullptr);

  const auto unserved = CollectionWith({{"a"}}, "Road");
  EXPECT_EQ(unserved->RawJSON(), unserved->RawInfoJson);
}

TEST_F(LocalDefinitions, BadOnesAreLoggedAndPassedOver) {
  Serve("Garbled", "{");
  Serve("Shapeless", "{}");
  const fixture::LogCapture log;
  EXPECT_EQ(ReadCollectionFromLocal("Garbled"), nullptr);
  EXPECT_EQ(ReadCollectionFromLocal("Shapeless"), nullptr);
  // The local definition cannot be read, so the two stored fields, "a" and "_globalId", are used.
  EXPECT_EQ(CollectionWith({{"a"}}, "Garbled")->EffectiveFields()->fields_size(), 2);
  EXPECT_THAT(log.Lines(), ElementsAre(HasSubstr("'Garbled': Unable to unmarshal { into"),
                                       HasSubstr("Unable to convert Shapeless info to col"),
                                       HasSubstr("Unable to get local layer info for Garbled")));
}

// Two requests for four questions: the first miss is remembered even after the definition is
// served, and the answer fetched after 5 seconds serves the last two.
TEST_F(LocalDefinitions, AnAnswerOrItsAbsenceIsKeptForAFewSeconds) {
  FakeClock clock;
  EXPECT_EQ(LocalDefinitionFor("Late", clock), nullptr);
  Serve("Late", "{}");
  EXPECT_EQ(LocalDefinitionFor("Late", clock), nullptr);
  clock.Advance(5s);
  EXPECT_NE(LocalDefinitionFor("Late", clock), nullptr);
  EXPECT_NE(LocalDefinitionFor("Late", clock), nullptr);
  EXPECT_EQ(server_.RequestCount(), 2);
}

}  // namespace
}  // namespace ovra::model
