/*
 * Checks EditConfig and isAuthor against a planner app with one opened collection, one stored
 * feature and two stored credentials. Each answer is flattened by Allowed into seven digits, so a
 * table row can state every permission at once. Tests that need a different state change it
 * through Update and then fetch app_.state() again.
 */
#include "planner/permissions/permissions.h"

#include <gmock/gmock.h>

#include "planner/credentials/credentials.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/planner/planner.h"

namespace ovra::planner {
namespace {

constexpr char kMeasures[] = "UMPPlantingGeom";

// What EditConfig allows, as one line: attributes, delete, geometry, without required fields,
// geometry not allowed, not yet stored, edit mode.
std::string Allowed(const pb::PBEditConfig& config) {
  // The order of the list fixes the meaning of each digit in the tables below. "1100110" reads:
  // attributes and delete yes, geometry no, required fields needed, geometry not allowed, not yet
  // stored, no edit mode.
  std::string flags;
  for (bool flag : {config.caneditattributes(), config.candelete(), config.caneditgeometry(),
                    config.cansavewithoutrequiredfields(), config.geometrynotallowed(),
                    config.objectnotyetpersisted(), config.openineditmode()}) {
    flags += flag ? '1' : '0';
  }
  return flags;
}

class EditPermissions : public ::testing::Test {
 protected:
  EditPermissions() {
    // Only this collection is opened, so only here can a lookup tell stored from new.
    app_.app().Open(kMeasures, {{"_createdBy"}, {"_type"}});
    app_.app().Put(kMeasures, "stored-1", {{"_createdBy", "someone_abcde_stg"}});
    const auto credentials = TradeCredentials(*app_.state()).value();
    EXPECT_OK(credentials.PersistCredential({"ola", "hemmelig", "100000010"}));
    // A credential without a user name is in the store during every test, next to creators that
    // must be refused.
    EXPECT_OK(credentials.PersistCredential({"", "tomt", "999999999"}));
  }

  std::string For(std::string_view collection, featurelayer::FeatureAttributes attributes,
                  std::string_view org_num = "") {
    // value() expects success; cases that should fail call EditConfig directly.
    return Allowed(EditConfig(app_.env(), app_.state(), org_num, collection, attributes).value());
  }

  // Declared before app_, so it is there for what the app logs while it is built and is destroyed
  // after it.
  const fixture::LogCapture log_;
  // Two entries for one collection with different settings: the expected "1110100" for it below
  // shows that the first, with the empty setting, is the one used.
  fixture::PlannerApp app_{{.org_config = R"({"map": {"editFeatures": [
      {"collection": "UMPPlantesalgGeom", "geometryEditing": ""},
      {"collection": "UMPPlantesalgGeom", "geometryEditing": "never"}]}})"}};
};

TEST_F(EditPermissions, FollowTheAuthorAndTheCollection) {
  const std::string own = app_.state()->clientId;
  // An empty id of our own would turn the rows that use it into the case of an empty creator.
  ASSERT_FALSE(own.empty());
  struct Case {
    std::string collection;
    featurelayer::FeatureAttributes attributes;
    std::string allowed;
  };
  // In the rows for kMeasures, "new-1" is not in the collection and gives a 1 in the sixth digit,
  // while "stored-1" gives 0. The numeric creator 7 is not text and counts as no creator.
  // UMPPlantesalgGeom has an edit entry and so keeps the third digit; UMLPlantesalgGeom has none
  // and loses it.
  const Case cases[] = {
      // Forms: editable by anyone, never deleted, without geometry, opened for editing. A
      // collection that is not open here cannot be searched: its features count as stored.
      {"UMSkogbrann", {{"_createdBy", "other_abcde_"}}, "1001101"},
      {"UMPOrdre", {}, "1001111"},
      {kMeasures, {{"_globalId", "new-1"}, {"_createdBy", own}}, "1110010"},
      {kMeasures, {{"_globalId", "new-1"}}, "1110010"},
      {kMeasures, {{"_globalId", "new-1"}, {"_createdBy", 7}}, "1110010"},
      {kMeasures, {{"_globalId", "new-1"}, {"_createdBy", ""}}, "0000010"},
      {kMeasures, {{"_globalId", "new-1"}, {"_createdBy", "somebody_abcde_stg"}}, "0000010"},
      // A stored credential's user made it on another device.
      {kMeasures, {{"_globalId", "new-1"}, {"_createdBy", "OLA_xY12z_stg"}}, "1110010"},
      {kMeasures, {{"_globalId", "new-1"}, {"_createdBy", "ola"}}, "1110010"},
      {kMeasures, {{"_globalId", "new-1"}, {"_createdBy", "ola2_xY12z_stg"}}, "0000010"},
      {kMeasures, {{"_globalId", "new-1"}, {"_createdBy", "olav"}}, "0000010"},
      // Stored features are not new; none is new when nothing is given.
      {kMeasures, {{"_globalId", "stored-1"}, {"_createdBy", own}}, "1110000"},
      {kMeasures, {}, "1110010"},
      // Plant sales have no geometry.
      {kMeasures, {{"_globalId", "new-1"}, {"_type", "Plantesalg"}}, "1100110"},
      {kMeasures, {{"_globalId", "new-1"}, {"_type", "Planting"}}, "1110010"},
      {"UMPPlantesalgGeom", {{"_globalId", "new-1"}}, "1110100"},
      {"UMPPlantesalgGeom", {{"_globalId", "new-1"}, {"_createdBy", ""}}, "0000100"},
      {"UMLPlantesalgGeom", {{"_globalId", "new-1"}}, "1100100"},
  };
  for (const Case& c : cases) {
    // The feature's attributes are printed on failure, since many rows share one collection.
    EXPECT_EQ(For(c.collection, c.attributes), c.allowed)
        << c.collection << " " << Value(c.attributes).String();
  }
}

TEST_F(EditPermissions, NeedAnOrganisationAndACollection) {
  // With the state's number gone, the argument is the only source of an organisation.
  app_.Update([](PlannerState& state) { state.orgNum.clear(); });
  const featurelayer::FeatureAttributes own = {{"_createdBy", app_.state()->clientId}};
  EXPECT_THAT(
      EditConfig(app_.env(), app_.state(), "", kMeasures, own),
      FailsWith("canedit unable to decide if object can be deleted/edited ''/'UMPPlantingGeom'"));
  EXPECT_THAT(EditConfig(app_.env(), app_.state(), "100000010", "", own),
              FailsWith("canedit unable to decide if object can be deleted/edited '100000010'/''"));
  // The same feature passes once the caller gives the number. It has no `_globalId` and counts as
  // new.
  EXPECT_EQ(For(kMeasures, own, "100000010"), "1110010");
  // A form needs no organisation: it is answered before that check.
  EXPECT_EQ(For("UMBiologitjeneste", {}), "1001111");
}

TEST_F(EditPermissions, WithoutStoredCredentialsOnlyTheOwnClientIdIsTheAuthor) {
  // Without Auth the credentials cannot be opened, which takes isAuthor down its error path.
  app_.Update([](PlannerState& state) { state.Auth = nullptr; });
  EXPECT_TRUE(isAuthor(app_.env(), app_.state(), app_.state()->clientId));
  // With the credentials in place this creator would match the stored user "ola"; now it is
  // refused and the reason logged.
  EXPECT_FALSE(isAuthor(app_.env(), app_.state(), "ola_xY12z_stg"));
  EXPECT_TRUE(log_.Text().contains("canedit unable to create endpoints fetcher"));
  EXPECT_FALSE(isAuthor(app_.env(), app_.state(), ""));
}

}  // namespace
}  // namespace ovra::planner
