/*
 * Pins down what the accessors of an organisation's configuration answer, area by area:
 * synchronised collections, sync filters, map layers, proximity alarms and application settings.
 * Each test parses a configuration from JSON text with From() or builds one by hand, calls the
 * accessors and compares plain values or the JSON of the result. The texts kSync and kMap serve
 * several tests and contain repeated names, so many expectations depend on the order of their
 * entries. Where two accessors look alike, the tests often record a difference between them.
 */
#include "org/orgconfig/app_settings.h"
#include "org/orgconfig/map_config.h"
#include "org/orgconfig/map_layers.h"
#include "org/orgconfig/proximity_alarm.h"
#include "org/orgconfig/sync_collections.h"
#include "org/orgconfig/sync_filter.h"
#include "schema/json/message_json.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/collection/collection.h"

namespace ovra::orgconfig {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::SizeIs;
using namespace std::chrono_literals;

// Takes any message type, with pb::Config as the default, so that fragments such as a single
// filter or layer can be parsed on their own.
template <class Message = pb::Config>
Message From(std::string_view json) {
  return ParseJson<Message>(json).value();
}

// "AOrder" stands first and last, with different features, and only the last entry has an alias.
// The child "APoint" names its parent field by "referenceField" under one parent and by
// "parentRefField" under the other; the accessors keep these two apart.
constexpr char kSync[] = R"({"sync": {"collections": [
  {"name": "AOrder", "appFeature": "Ordre", "attachmentsBucket": "orders", "indexFields": ["i", "i"],
   "children": [{"collectionName": "APoint", "referenceField": "_parent"}]},
  {"name": "BOrder", "appFeature": "Ordre", "alias": "B", "disableMap": true,
   "children": [{"collectionName": "APoint", "parentRefField": "nr"}]},
  {"name": "AOrder", "appFeature": "Miljø", "alias": "Again", "indexFields": ["j"]}]}})";

TEST(SyncCollections, TheFirstMatchWinsUnlessAllAreAskedFor) {
  const auto config = From(kSync);
  const auto& sync = config.sync();
  const auto& list = sync.collections();
  EXPECT_EQ(CollectionNameOrdre(&config), "AOrder");
  EXPECT_EQ(CollectionNameSporlogg(&config), "");
  EXPECT_EQ(CollectionNameMiljo(nullptr), "");
  EXPECT_THAT(CollectionsForFeature(sync, "Ordre"), ElementsAre("AOrder", "BOrder"));
  // With an alias given, only the second collection remains. The result holds pointers into
  // `list`, not copies, so `config` must outlive it.
  EXPECT_THAT(CollectionsForFeature(list, "Ordre", "B"), ElementsAre(&list[1]));
  // The first "AOrder" has another feature, so this holds only if later entries of the same name
  // are examined too.
  EXPECT_TRUE(CollectionHasFeature(sync, "AOrder", "Miljø"));
  // The name comes once for each mention of the field: "i" stands twice in one entry, so "AOrder"
  // appears twice.
  EXPECT_THAT(CollectionsWithIndex(sync, "i"), ElementsAre("AOrder", "AOrder"));
  EXPECT_TRUE(HasIndexedField(sync, "j", "AOrder"));
  EXPECT_FALSE(HasIndexedField(sync, "j", "BOrder"));
  EXPECT_EQ(AttachmentBucketName(sync, "AOrder"), "orders");
  // The first "AOrder" has no alias, and the search goes on to the last one. AliasForColl() below
  // stops at the first entry and gives its name instead. They differ for an unknown collection as
  // well: one returns the name, the other an empty text.
  EXPECT_EQ(AliasForCollection(sync, "AOrder"), "Again");
  EXPECT_EQ(AliasForCollection(sync, "Other"), "Other");
  EXPECT_EQ(AliasForColl(list, "AOrder"), "AOrder");
  EXPECT_EQ(AliasForColl(list, "Other"), "");
  // "AOrder" is the first parent of "APoint" but has no "parentRefField", so the answer comes from
  // "BOrder".
  EXPECT_EQ(ParentRefField(list, "APoint"), "nr");
  EXPECT_EQ(ParentRefField(list, "AOrder"), std::nullopt);
  EXPECT_THAT(Children(list, "Other"), IsEmpty());
  // "BOrder" is left out by its "disableMap"; the repeated "AOrder" is not reduced to one.
  EXPECT_THAT(MapLayerNames(list), ElementsAre("AOrder", "AOrder"));

  auto shown = From<pb::PBCollections>(R"({"Collections": [{"Name": "AOrder"}, {"Name": "X"}]})");
  // Fills in the entries already present and adds none. "AOrder" takes the feature and children of
  // its first configuration entry, and "X", which is not configured, stays as it was.
  SetCollectionFields(config, shown);
  EXPECT_EQ(ToJson(shown), R"({"Collections":[{"Name":"AOrder","AppFeature":"Ordre","Children":)"
                           R"([{"Name":"APoint","ReferenceField":"_parent"}]},{"Name":"X"}]})");
}

TEST(SyncCollections, SetParentGlobalID) {
  const auto config = From(kSync);
  pb::PBFeature feature;
  const fixture::LogCapture log;
  // A missing parent id and an unknown child are only logged, and the call still succeeds, so a
  // caller cannot tell from the status that nothing was set. The error further down comes from a
  // feature that lacks the reference field.
  EXPECT_OK(SetParentGlobalID(config.sync(), "AOrder", "", "APoint", feature));
  EXPECT_OK(SetParentGlobalID(config.sync(), "Other", "id", "APoint", feature));
  EXPECT_EQ(log.Text(),
            "ERROR SetParentGlobalID missing parentGlobalID AOrder/APoint\n"
            "ERROR Collection Other does not have child APoint\n");
  EXPECT_THAT(SetParentGlobalID(config.sync(), "AOrder", "id", "APoint", feature),
              FailsWith("unable to set value id for key _parent, key not found"));

  // The feature needs the field list of the collection before a value can be stored: the same call
  // failed above while the list was empty.
  const auto points = fixture::CollectionWith({{"_parent"}});
  *feature.mutable_fields() = points->Fields;
  ASSERT_OK(SetParentGlobalID(config.sync(), "AOrder", "id", "APoint", feature));
  EXPECT_EQ(fixture::StoredValue(*points, feature.values(), "_parent"), Value("id"));
}

TEST(SyncFilter, AsMessages) {
  EXPECT_FALSE(ToPB({}));
  // Each entry carries more than one candidate or an operator, to show which is used.
  // "anyOfValues" goes before "stringValue" in "a" and replaces the operator ">" in "f";
  // "stringValue" goes before "containsValue" in "c". The number in "e" is 2^32 + 1 and comes out
  // as the 32-bit value 1.
  const auto filter = From<pb::ConfigSyncFilter>(R"({
    "ors": [{"attributeName": "a", "anyOfValues": ["x"], "stringValue": "s"},
            {"attributeName": "b", "operator": ">", "intValue": 3}],
    "ands": [{"attributeName": "c", "operator": "!=", "stringValue": "s", "containsValue": "t"},
             {"attributeName": "d", "containsValue": "t"},
             {"attributeName": "e", "intValue": 4294967297},
             {"attributeName": "f", "operator": ">", "anyOfValues": ["y"]}]})");
  EXPECT_EQ(ToJson(*ToPB(filter)),
            R"({"AttributeQueryFilter":[{"Key":"a","operator":"anyOf","anyOfVal":["x"]},)"
            R"({"Key":"b","stringVal":""}]})");
  EXPECT_EQ(ToJson(RequiredValueFilter(filter)),
            R"([{"Key":"c","stringVal":"s","operator":"!="},{"Key":"d","containsStringVal":"t"},)"
            R"({"Key":"e","int32Val":1},{"Key":"f","operator":"anyOf","anyOfVal":["y"]}])");
}

// "Topo" is both a vector background and a raster layer, so look-ups that treat the two lists
// differently give different answers for it.
constexpr char kMap[] = R"({"orgNum": "7", "map": {
  "background": [{"name": "Topo", "type": "vector", "url": "https://t.invalid/topo", "alias": "Base"}],
  "layers": [
    {"name": "Topo", "type": "raster", "keepInBackgroundMap": true},
    {"name": "Jobs", "type": "point",
     "rendering": {"definitionExpression": "team = '{{team}}'", "includeFields": ["team"]}},
    {"name": "XRireroro", "type": "Polygon", "rendering": {"definitionExpression": "{{#open}}"}},
    {"name": "Stands", "type": "vector", "identifyDisabled": true}]}})";

TEST(MapLayers, LookUps) {
  const auto config = std::make_shared<const pb::Config>(From(kMap));
  const auto map = MapConfigOf(config);
  // Only the background entry has an alias, so that is the one found, although a layer has the
  // same name. IsVector() below is nevertheless false: the background's type does not make "Topo"
  // a vector layer.
  EXPECT_EQ(map->GetLayer("Topo")->GetAlias(), "Base");
  EXPECT_TRUE(map->GetLayer("Stands")->IsIdentifyDisabled());
  EXPECT_FALSE(map->GetLayer("topo"));
  EXPECT_FALSE(map->IsVector("Topo"));
  EXPECT_TRUE(map->IsVector("Stands"));
  // The map view and the offline tiles take the type in any case.
  const auto capitals = std::make_shared<const pb::Config>(
      From(R"({"map": {"layers": [{"name": "Contours", "type": "Vector"}]}})"));
  EXPECT_TRUE(MapConfigOf(capitals)->IsVector("Contours"));
  EXPECT_TRUE(KeepCheckerOf(config->map())("Topo"));
  EXPECT_FALSE(KeepCheckerOf(config->map())("Jobs"));
  // The type is "Polygon" with a capital, and that does not count as a feature layer here.
  // RemoveFeatureLayers() does drop this layer in the test of edits, so the two are not
  // interchangeable.
  EXPECT_FALSE(IsFeatureLayer(*GetLayer(config->map(), "XRireroro")));
  EXPECT_EQ(PrioLayer(config->map()), "XRireroro");
  EXPECT_EQ(PrioLayer({}), "UMRireroro");

  // "Topo" is recognised by its address, without the scheme, inside the cache path. The two
  // requests for "Jobs" give one name, and the one for "Stands" gives none.
  const std::vector<std::string> urls = {"/Jobs/0", "/Stands/0", "/mapcache/t.invalid/topo/1",
                                         "/Jobs/1"};
  EXPECT_THAT(LayerNamesForRequests(*config, urls), ElementsAre("Jobs", "Topo"));
}

// The proxy keeps the URL in the query of a resource proxy's address as it is, scheme and all.
TEST(MapLayers, ARequestThroughAResourceProxyIsForItsLayer) {
  const auto config = From(R"({"map": {"layers": [{"name": "Proxied", "type": "raster",
      "url": "http://p.invalid/proxy.ashx?https://s.invalid/tiles"}]}})");
  const std::vector<std::string> targets = {"p.invalid/proxy.ashx?https://s.invalid/tiles/1/2/3"};
  EXPECT_THAT(LayerNamesForRequests(config, targets), ElementsAre("Proxied"));
}

TEST(MapLayers, Rendering) {
  const auto config = From(kMap);
  const auto rendered = GetDefinitionExpressions(config.map(), {{"team", "A"}});
  // The section opened by "{{#open}}" is never closed, so that layer fails to render. The error is
  // reported beside the expressions that succeeded and does not discard them.
  EXPECT_THAT(rendered.expressions, ElementsAre(DefinitionExpression{"Jobs", "team = 'A'"}));
  EXPECT_TRUE(rendered.error);

  struct : IncludeTo {
    std::map<std::string, std::vector<std::string>> added;
    void AddIncludeFields(std::string_view layer, const std::vector<std::string>& fields) override {
      added.emplace(layer, fields);
    }
  } server;
  // A null map is accepted and adds nothing; the expectation below covers both calls.
  AddAllIncludeFields(nullptr, server);
  AddAllIncludeFields(&config.map(), server);
  EXPECT_THAT(server.added, ElementsAre(Pair("Jobs", ElementsAre("team"))));
}

TEST(MapLayers, Edits) {
  // A copy is taken because the parsed configuration is a temporary that ends with this statement.
  pb::ConfigMap map = From(kMap).map();
  RemoveFeatureLayers(map);
  ReplaceLayer(map, From<pb::ConfigMapLayer>(R"({"name": "New"})"));
  // An existing name is replaced in its place and as a whole: "Topo" stays first but loses its
  // type and its background flag. A new name goes to the end. The background entry "Topo" is not
  // touched.
  ReplaceLayer(map, From<pb::ConfigMapLayer>(R"({"name": "Topo"})"));
  EXPECT_EQ(ToJson(map.layers()),
            R"([{"name":"Topo"},)"
            R"({"identifyDisabled":true,"name":"Stands","type":"vector"},{"name":"New"}])");
  EXPECT_THAT(map.background(), SizeIs(1));
}

TEST(ProximityAlarm, LevelsAndFilters) {
  const auto alarm = From<pb::ConfigProximityAlarm>(R"({
    "setup": {"gradientCutoffDistanceMeters": 100, "warningType": "Caution"},
    "source": {"whereFilterAnyOf": [{"fieldName": "kind", "stringValue": "5"}],
               "whereFilterNoneOf": [{"fieldName": "state", "stringValue": "gone"}]}})");
  // With a cutoff of 100 metres, level 128 leaves 100 * (1 - 128 / 255) = 49.8, expected as 50.
  // Level 0 gives -1 and not the full cutoff.
  for (const auto& [level, metres] : {std::pair{0, -1}, {128, 50}, {255, 0}}) {
    EXPECT_EQ(DangerDistanceMeters(alarm.setup(), static_cast<uint8_t>(level)), metres);
  }
  // The level falls evenly from 1 at no distance to 0 at the cutoff: 25 of 100 metres gives 0.75.
  // The -1 that stands for no danger distance gives 0, not a level above 1.
  for (const auto& [metres, level] : {std::pair{0, 1.0}, {25, 0.75}, {150, 0}, {-1, 0}}) {
    EXPECT_EQ(WarningLevel(alarm.setup(), metres), level);
  }
  EXPECT_EQ(GPSAlarmWarningType(&alarm.setup()), "error");

  EXPECT_TRUE(IncludeAttr({}, {}));
  EXPECT_TRUE(IncludeAttr(alarm, {{"kind", "5"}}));
  // Plain attributes are compared with their type, so the number 5 is not the text "5".
  // IncludePB() below does accept 5 from an integer field for the same filter.
  EXPECT_FALSE(IncludeAttr(alarm, {{"kind", 5}}));
  // A none-of match excludes the feature even though the any-of filter is met.
  EXPECT_FALSE(IncludeAttr(alarm, {{"kind", "5"}, {"state", "gone"}}));
  const auto areas = fixture::CollectionWith({{"kind", "Integer"}});
  EXPECT_TRUE(IncludePB(alarm, fixture::ValuesOf(*areas, {{"kind", 5}}), *areas));
  // An absent value does not meet an any-of filter.
  EXPECT_FALSE(IncludePB(alarm, fixture::ValuesOf(*areas), *areas));
}

TEST(AppSettings, TheFirstSwitchForTheUserDecides) {
  const auto config = From(R"({"featureSwitches": [
    {"feature": "a", "username": "Åse", "enabled": true}, {"feature": "a", "username": "*"},
    {"feature": "a", "username": "per", "enabled": true}]})");
  // User names ignore case, also beyond ASCII.
  EXPECT_TRUE(IsFeatureEnabledForUser(config, "a", "åSE"));
  EXPECT_FALSE(IsFeatureDisabled(config, "a", "åSE"));
  // The "*" entry stands before the one for "per" and gives no "enabled", so it decides and the
  // later entry has no effect.
  EXPECT_TRUE(IsFeatureDisabled(config, "a", "per"));
  // Feature names keep their case. A feature without a switch is neither enabled nor disabled, so
  // one answer is not the negation of the other.
  EXPECT_FALSE(IsFeatureEnabledForUser(config, "A", "Åse"));
  EXPECT_FALSE(IsFeatureDisabled(config, "A", "Åse"));
}

TEST(AppSettings, RulesAndReports) {
  const auto config = From(R"({
    "newFeatureFromStand": [{"target": "("}, {"target": "P.*Geom"}],
    "serverQueries": [{"name": "q"}], "reports": [{"collection": "c", "languages": ["no"]}],
    "customConfigObjects": {
      "ConfigCustomSkogkulturGeomStatusToIncludeInVozuVaroraJobsList": ["Påbegynt", ""]}})");
  const auto& rules = config.newfeaturefromstand();
  // "(" is not a valid pattern, so this rule is found by plain equality. The second target is
  // found as a pattern anywhere in the name, here as "PPlantingGeom".
  EXPECT_EQ(Find(rules, "("), &rules[0]);
  EXPECT_EQ(Find(rules, "UMPPlantingGeomX"), &rules[1]);
  EXPECT_EQ(Find(rules, "UMStand"), nullptr);
  EXPECT_TRUE(FindServerQueries(config, "q"));
  EXPECT_FALSE(FindServerQueries(config, "Q"));
  EXPECT_THAT(ReportLanguagesForColl(config, "c"), ElementsAre("no"));
  EXPECT_TRUE(ShouldIncludeJobStatusInVozuVarora(config, "PÅBEGYNT"));
  EXPECT_FALSE(ShouldIncludeJobStatusInVozuVarora(config, ""));
}

TEST(AppSettings, PositionSharingTakesOnlyWholeSeconds) {
  // Anything but a positive whole number falls back to 15 seconds. The value 1e18 is whole but
  // also falls back, so there is an upper bound too.
  for (const auto& [given, want] :
       {std::pair{30.0, 30s}, {2.5, 15s}, {0, 15s}, {-3, 15s}, {1e18, 15s}}) {
    pb::Config config;
    config.mutable_customconfigobjects()->set_contractormappositionsharefreqsec(given);
    EXPECT_EQ(GetContractorMapPositionShareFreq(config), want) << given;
  }
}

TEST(AppSettings, Json) {
  // The output has its own field order, with "settings" before "name", and leaves "<", "&" and ">"
  // unescaped. An empty "defaultValue" is written out with its false value, and the text ends in a
  // blank line.
  EXPECT_EQ(Json(From(R"({"name": "<A&B>", "settings": [{"defaultValue": {}}]})")), R"({
    "settings": [
        {
            "defaultValue": {
                "boolValue": false
            }
        }
    ],
    "name": "<A&B>"
}

)");
}

}  // namespace
}  // namespace ovra::orgconfig
