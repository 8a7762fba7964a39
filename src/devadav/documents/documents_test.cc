/*
 * Checks the records through JSON, mostly by reading a small document and looking at the result or
 * at the text it is written back as. The written form matters as much as the values, because the
 * host reads it: which keys are left out, which are null and which are an empty list. The rest
 * covers the few operations the records have, with inputs where order, case or an empty text
 * decides the outcome.
 */
#include "base/value/json.h"
#include "devadav/documents/config.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::appdoc {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

template <class T>
T Read(std::string_view json) {
  return ParseJson<T>(json).value();
}

// What comes back shows the defaults that are written even when absent from the input, and drops
// keys that the record does not know.
template <class T>
std::string Rewritten(std::string_view json) {
  return ToJson(Read<T>(json)).value();
}

TEST(Config, OverridesApplyInOrderUpToTheBuild) {
  auto config = Read<Config>(R"({
    "appName": "App", "prod": true, "syncServer": "base", "featureFlags": ["a", "b"],
    "viewModels": [{"name": "jobs"}], "tabs": [{"title": "Kart"}],
    "supportDiagnosticsTargets": [{"userUUID": "u"}],
    "jobTrackLogConfig": {"maxDistance": 5, "minDistance": 1},
    "overrides": [
      {"frombuild": 200, "syncServer": "200", "viewModels": [], "supportDiagnosticsTargets": [],
       "jobTrackLogConfig": {"maxDistance": 9}},
      {"frombuild": 201, "authServer": "too new"},
      {"frombuild": 100, "syncServer": "100", "appName": "", "prod": false, "featureFlags": ["c"],
       "overrides": [{"frombuild": 1, "authServer": "nested"}]}]})");
  // Takes the overrides from builds 100 and 200 and leaves out 201. The one from 200 stands first
  // in the document, yet its "syncServer" wins over that from 100.
  config.ApplyOverrides(200);

  EXPECT_EQ(config.SyncServer, "200");
  // Both the override that is too new and the one nested in another try to set this.
  EXPECT_EQ(config.AuthServer, "");
  // An empty text or a false in an override counts as not given, so the override from 100 can
  // neither clear the name nor switch `Prod` off.
  EXPECT_EQ(config.AppName, "App");
  EXPECT_TRUE(config.Prod);
  EXPECT_THAT(*config.FeatureFlags, ElementsAre("c"));
  // A list that is present replaces the old one even when empty, while "tabs", which no override
  // has, stays.
  EXPECT_THAT(*config.ViewModels, IsEmpty());
  EXPECT_THAT(*config.SupportDiagnosticsTargets, IsEmpty());
  EXPECT_EQ(config.Tabs->size(), 1U);
  // The object is replaced whole, not merged: the base's minimum distance of 1 is gone.
  EXPECT_EQ(config.JobTrackLogConfig, (gps::OvraloggConfigTrackLog{.MaxDistance = 9}));
}

TEST(Config, HandsOutCopiesOfTheFirstViewModelWithTheName) {
  const auto config = Read<Config>(R"({"viewModels": [
      {"name": "a", "map": {"title": "first"}}, {"name": "a", "map": {"title": "second"}}]})");
  // Changes the map inside a temporary copy; the next call must still see "first".
  config.GetViewModel("a")->Map->Title = "changed";
  EXPECT_EQ(config.GetViewModel("a")->Map->Title, "first");
  EXPECT_FALSE(config.GetViewModel("A"));
}

TEST(RefreshRule, MatchesByEitherTextButNotByAnEmptyOne) {
  const RefreshViewModel rule = {.CollectionSuffix = "Geom",
                                 .CollectionNameContains = "Sluttrapport"};
  EXPECT_TRUE(collectionMatchesRefresh("UMPPlantingGeom", rule));
  EXPECT_TRUE(collectionMatchesRefresh("UMSluttrapportPlanting", rule));
  // Has "Geom" in the middle, which is not enough for a suffix, and lacks the other text.
  EXPECT_FALSE(collectionMatchesRefresh("UMGeomNotes", rule));
  EXPECT_FALSE(collectionMatchesRefresh("UMPPlantingGeom", {}));
}

TEST(ViewModel, TheFirstComponentDecidesTheTargetType) {
  // Neither of these two decides a type, so the first check gets "" and the warning.
  ValueMap components = {{"sectionedList", ValueMap{}}, {"dataSource", ValueMap{}}};
  const auto target_type = [&] { return Read<ViewModel>(*ToJson(components)).TargetType(); };
  const fixture::LogCapture log;
  EXPECT_EQ(target_type(), "");
  EXPECT_THAT(log.Text(), HasSubstr("WARN View model missing target type"));

  // Runs through the order in `TargetType` backwards and keeps what was added before, so each new
  // component has to win over all the earlier ones.
  for (const char* key : {"advancedGrid", "document", "tabbedList", "assignUser", "simpleList",
                          "instruction", "report", "map", "jobMenu", "jobsList"}) {
    components[key] = ValueMap{};
    EXPECT_EQ(target_type(), key);
  }
}

TEST(ViewModel, IsWrittenAsTheHostExpectsIt) {
  EXPECT_EQ(Rewritten<ViewModel>("{}"),
            R"({"name":"","title":"","subTitle":"","rootIntents":null})");
  EXPECT_EQ(Rewritten<RootIntents>("{}"), R"({"title":"","intents":[]})");
  // An absent list is written as null and an empty one as [], and the host gets to see the
  // difference.
  EXPECT_EQ(Rewritten<JobsList>("{}"), R"({"cells":null})");
  EXPECT_EQ(Rewritten<JobsList>(R"({"cells":[]})"), R"({"cells":[]})");
  EXPECT_EQ(Rewritten<Action>("{}"),
            R"({"name":"","deleteAttachmentAction":null,"deleteFeatureAction":null})");
  EXPECT_EQ(Rewritten<FieldValue>(R"({"intValue":0})"), R"({"fieldName":"","intValue":0})");
  EXPECT_EQ(Rewritten<PruneableBool>(R"({"_nodeMarker":false})"), R"({"_nodeMarker":true})");
  EXPECT_EQ(Rewritten<PruneableBool>(R"({"prunedIf":{"notes":"n"}})"),
            R"({"prunedIf":{"cacheValueExists":null,"notes":"n"},"_nodeMarker":true})");
  // "SortValue" really starts with a capital, unlike its neighbours.
  EXPECT_EQ(Rewritten<ProtoListItem>(R"({"SortValue":"1","sortKey":"k"})"),
            R"({"id":"","title":"","subTitle":"","intent":null,"itemIntents":null,"remove":null,)"
            R"("SortValue":"1","prunedIf":null,"sortKey":"k","sectionKey":""})");
}

TEST(ViewModel, KeysMatchOnlyInTheirOwnCase) {
  EXPECT_EQ(Read<ViewModel>(R"({"subtitle":"x"})").SubTitle, "");
  EXPECT_EQ(Read<ProtoListItem>(R"({"sortValue":"x"})").SortValue, "");
  EXPECT_EQ(Read<CacheAction>(R"({"globalID":"x"})").GlobalID, "");
}

TEST(DataSource, SubtractsEachNamedListOnce) {
  DataSource source = {.CacheActionCacheKey = "a",
                       .SubtractCachedActionCacheKeys = {"b", "", "a", "b"}};
  // The keys are set, but nothing is subtracted until the flag is.
  EXPECT_THAT(source.cacheKeysToSubtract(), IsEmpty());
  source.SubtractCachedKeys = true;
  EXPECT_THAT(source.cacheKeysToSubtract(), ElementsAre("a", "b"));
}

}  // namespace
}  // namespace ovra::appdoc
