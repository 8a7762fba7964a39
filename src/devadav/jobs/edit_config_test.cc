/*
 * Checks whole edit configs by folding each into a string of short words, so that a flag set by
 * mistake fails a case just as a missing one does. The tests vary one influence after another: the
 * collection's name, the author, the user's organisation, the app and the state of the current
 * job. Features are put in the fixture's databases first where "new" should be absent.
 */
#include "devadav/jobs/edit_config.h"

#include "base/text/strings.h"
#include "testing/app/app.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::jobs {
namespace {

using ::testing::HasSubstr;

// The flags that are set, by short names.
std::string Flags(const appstate::Snapshot& app, std::string_view collection,
                  const std::optional<ValueMap>& attributes = std::nullopt) {
  // No attributes means a null pointer, which EditConfig() takes as the user's own new feature; an
  // empty map would instead be a feature without an author.
  const pb::PBEditConfig config = EditConfig(app, collection, attributes ? &*attributes : nullptr);
  // Expected strings must list their words in the order of the tests below.
  TextList set;
  if (config.caneditattributes()) set.push_back("edit");
  if (config.candelete()) set.push_back("delete");
  if (config.caneditgeometry()) set.push_back("move");
  if (config.cansavewithoutrequiredfields()) set.push_back("incomplete");
  if (config.geometrynotallowed()) set.push_back("shapeless");
  if (config.openineditmode()) set.push_back("open");
  if (config.objectnotyetpersisted()) set.push_back("new");
  return text::Join(set, " ");
}

// The id is the one that the tests pass to Put(), so the feature is found as stored and "new"
// drops out.
ValueMap StoredBy(Value author) { return {{"_globalId", "stored"}, {"_createdBy", author}}; }

TEST(EditConfig, ANewFeatureGoesByItsCollectionsName) {
  const fixture::App app({.user = fixture::kContractor});
  const std::pair<const char*, const char*> cases[] = {
      {"UMPlantingTelling", "edit delete move new"},
      {"EHPlantingTelling", "edit delete new"},
      {"UMSporloggTelling", "edit delete move new"},
      {"UMPlantelagerPlanter", ""},
      {"UMPlantingMottakskontroll", "edit delete shapeless new"},
      {"UMRegistreringerPunkt", "edit delete move new"},
      {"UMSporlogg", "move incomplete new"},
      {"UMDoneWork", "edit move incomplete open new"},
      {"TLPreHarvesterCheck", "edit incomplete shapeless new"},
      {"TLPreForwarderCheck", "edit incomplete shapeless new"},
      {"UMSluttrapportPlanting", "edit incomplete shapeless new"},
      {"UMRAravadaded", "new"},
  };
  for (const auto& [collection, flags] : cases)
    EXPECT_EQ(Flags(app, collection), flags) << collection;
}

TEST(EditConfig, AContractorMayChangeOnlyTheirOwn) {
  fixture::App app({.user = fixture::kContractor});
  for (const char* collection : {"UMPlantingTelling", "UMRegistreringerPunkt"}) {
    app.Put(collection, "stored");
    EXPECT_EQ(Flags(app, collection, StoredBy("+4790000002_other_stg")), "edit delete move");
    // Another user's number may begin with this user's.
    for (const Value& author : ValueList{"+4790000001_abcde_stg", "+47900000021_abcde_stg",
                                         "+479000000200", "", 4790000002, nullptr}) {
      // "+479000000200" begins with the user's number too, but goes on with "0" where "_" is
      // required.
      EXPECT_EQ(Flags(app, collection, StoredBy(author)), "") << author.String();
    }
    // Attributes without an author give no rights, and the id is not stored, which leaves "new"
    // alone.
    EXPECT_EQ(Flags(app, collection, ValueMap{{"_globalId", "unknown"}}), "new");
  }
}

TEST(EditConfig, TheOwnerMayChangeAnybodysButNotMoveACount) {
  fixture::App app;
  app.Put("UMPlantingTelling", "stored");
  app.Put("UMRegistreringerPunkt", "stored");
  EXPECT_EQ(Flags(app, "UMPlantingTelling", StoredBy("another")), "edit delete");
  EXPECT_EQ(Flags(app, "UMRegistreringerPunkt", StoredBy("another")), "edit delete move");

  const fixture::LogCapture log;
  // Both lookups fail for "ZZ": the first failure makes the feature count as stored, the second
  // denies ownership, so no flag is left.
  EXPECT_EQ(Flags(app, "ZZRegistreringerPunkt", StoredBy("another")), "");
  EXPECT_THAT(log.Text(), HasSubstr("WARN Unable to check if feature exists: "));
  EXPECT_THAT(log.Text(), HasSubstr("WARN Unable to check if user is part of collection owner: "));
}

TEST(EditConfig, TheAdminAppMayDoAllUntilTheCurrentJobIsCompleted) {
  fixture::App app({.app_name = "Zedavudav"});
  app.AddJob();
  EXPECT_EQ(Flags(app, "UMDoneWork"), "edit delete move incomplete new");

  app.Put("UMSluttrapport", "job-1_UMPPlantingGeom", {{"workStatus", "Completed"}});
  // The lock takes away the rights but not "new", which is worked out separately.
  EXPECT_EQ(Flags(app, "UMDoneWork"), "new");
  // The jobs collection itself is not locked by its completed job.
  EXPECT_EQ(Flags(app, fixture::kJobs), "edit delete move incomplete new");
}

TEST(IsAuthor, WithoutTheUsersRecordOnlyThisInstallationIs) {
  fixture::App app;
  // With the server down the user's number cannot be fetched, so only an exact match with the
  // ClientID can succeed.
  app.servers().auth().http().SetDown(true);
  EXPECT_TRUE(isAuthor(app, app.snapshot().login().ClientID));
  EXPECT_FALSE(isAuthor(app, "+4790000001_other_stg"));
}

}  // namespace
}  // namespace ovra::jobs
