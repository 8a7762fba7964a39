/*
 * Takes a job with a stand through the completion checks, from missing counts to a signed end
 * report. `Start` lays the ground with the organisation's configuration, the job and the
 * collections for done work and reports; tests that need the counts collection open it themselves.
 * Features are saved through the app's own save call, so that the tests can rely on what saving
 * brings about, such as linking a count to its stand. `Refusal` gives the error text, or an empty
 * string when the action may go on.
 */
#include "devadav/completion/completion.h"

#include <gmock/gmock.h>

#include "devadav/donework/done_work.h"
#include "devadav/features/features.h"
#include "devadav/features/new_feature.h"
#include "model/messages/features.h"
#include "testing/app/app.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::completion {
namespace {

using fixture::kJobId;
using fixture::kJobs;
using fixture::kStandId;
using fixture::kStands;
using testing::ElementsAre;
using testing::Key;
using testing::Pair;

constexpr char kCounts[] = "UMPlantingTelling";
constexpr char kDoneWork[] = "UMDoneWork";
constexpr char kReports[] = "UMSluttrapportPlanting";
constexpr char kRequired[] = R"("nullable": false)";

// The job is named through `RemoveFromCache`, which is where `validateJobCompletion` looks for it.
appdoc::Action Completing(std::string collection = kJobs, std::string sub_collection = kStands) {
  appdoc::Action action;
  action.WriteToField = {.Field = "workStatus", .Value = "Completed"};
  action.RemoveFromCache = {std::move(collection), std::move(sub_collection), kJobId};
  return action;
}

class CompletionTest : public testing::Test {
 protected:
  // A stand needs a count for every 5 decares. The end report needs the plants of the done work.
  void Start(std::string_view switch_user = "*") {
    // The first switch entry leaves out `enabled`, so only the second can turn the validation on,
    // and `switch_user` decides for whom.
    app_.servers().PutOrgConfig("UM", Sprintf(R"({
        "featureSwitches": [
          {"feature": "SkogkulturCompletionValidation", "username": "*"},
          {"feature": "SkogkulturCompletionValidation", "enabled": true, "username": %q}],
        "controlCountRules": {"defaultScaling": {"divisor": 5}},
        "doneWorkFromCounts": [{"countCollection": "UMPlantingTelling"}],
        "featureProjections": [{
          "parentCollection": "UMRAravadaded", "subCollection": "UMPPlantingGeom",
          "sourceCollection": "UMDoneWork", "targetCollection": "UMSluttrapportPlanting",
          "sourceSlots": [{"labelFields": ["bestand_str"], "valueField": "numPlanted"}],
          "targetLabelFields": ["comment"], "targetValueFields": ["plants"]}]})",
                                              switch_user));
    app_.AddJob();
    app_.Open(kDoneWork, {{"numPlanted", "Integer", R"("nullable": false, "alias": "Planter")"}});
    app_.Open(kReports, {{"plants", "Integer", kRequired}, {"signature", "String", kRequired}});
    app_.SetPosition(fixture::kInsideStand);
  }

  // As the host does it.
  void Save(std::string_view collection, pb::PBFeature feature, const ValueMap& typed = {}) {
    for (const auto& [name, value] : typed) ASSERT_OK(model::SetValue(feature, value, name));
    const std::string bytes = wire::Encode(model::Slim(feature)).value();
    ASSERT_EQ(appfeatures::SavePBSlimFeature_PBSlimFeature(app_, bytes, collection).Failure, "");
  }

  std::string SaveNew(std::string_view collection, std::string_view global_id = {}) {
    const auto feature = appfeatures::newFeature_PBFeature(app_, collection, "", global_id).value();
    Save(collection, feature);
    // Callers that give no `global_id` learn the new feature's id from here.
    return feature.geometry().globalid();
  }

  void Edit(std::string_view collection, std::string_view global_id, const ValueMap& typed) {
    const auto opened = appfeatures::FeatureForGlobalID(app_, global_id, collection);
    Save(collection, wire::Decode<pb::PBFeature>(opened.Bytes).value(), typed);
  }

  std::string Refusal(const appdoc::Action& action = Completing()) {
    const Status verdict = validateJobCompletion(app_, action);
    return verdict ? "" : verdict.error().text();
  }

  fixture::App app_{{.user = fixture::kContractor}};
  const Job job_ = {kJobId, kJobs, kStands};
};

TEST_F(CompletionTest, ACountSavedInAStandIsLinkedToItAndCountedInItsDoneWork) {
  Start();
  app_.Open(kCounts);
  ASSERT_OK(donework::BuildDoneWorkWrap(app_, kJobs, kStands, kJobId));
  // The count is given no stand here; the position set in `Start` lies inside one.
  const std::string count = SaveNew(kCounts);
  EXPECT_EQ(app_.Stored(kCounts, count, "_geomGlobalId"), kStandId);
  EXPECT_EQ(app_.Stored(kDoneWork, kStandId, "requiredControlCounts"), "2");
  EXPECT_EQ(app_.Stored(kDoneWork, kStandId, "missingControlCounts"), "1");
}

TEST_F(CompletionTest, IsRefusedForCountsDoneWorkAndEndReportInTurnAndThenPasses) {
  Start();
  app_.Open(kCounts);
  const std::string refused = "kan ikke avslutte oppdrag. ";
  // The stand needs 2 counts, so the first save leaves 1 missing. A lone stand keeps its whole
  // title, here UMPPlantingGeom.
  SaveNew(kCounts);
  EXPECT_EQ(Refusal(), refused + "Kontrolltellinger: Mangler tellinger: UMPPlantingGeom:1");
  EXPECT_EQ(getAllValidations(app_, job_)["validationFailedCompanyPrefix"], "UM");

  SaveNew(kCounts);
  EXPECT_EQ(Refusal(), refused +
                           "Tiltaksrapport i kart: Mangler tiltaksrapporter. Trykk på alle "
                           "tiltakene i kartet for å fylle ut.");
  // Creates the report that the stand lacked, so the check moves on from the number of reports to
  // their fields, where numPlanted is still unset.
  ASSERT_OK(donework::BuildDoneWorkWrap(app_, kJobs, kStands, kJobId));
  EXPECT_EQ(Refusal(), refused +
                           "Tiltaksrapport i kart: Det er tiltak i kartet som ikke er markert "
                           "som ferdige.\nUMDoneWork mangler:\nPlanter.");

  Edit(kDoneWork, kStandId, {{"numPlanted", 1800}});
  EXPECT_EQ(Refusal(), refused + "Sluttrapport: Sluttrapporten har mangler");
  // The end report takes the job's id, under which the check looks it up.
  SaveNew(kReports, kJobId);
  EXPECT_THAT(Refusal(), testing::ContainsRegex("Sluttrapporten har mangler\\. .*signature"));
  // The test never types the plants: 1800 comes from the done work through the projection, which
  // leaves signature as the missing field above.
  EXPECT_EQ(app_.Stored(kReports, kJobId, "plants"), 1800);

  Edit(kReports, kJobId, {{"signature", "Ola"}});
  EXPECT_EQ(Refusal(), "");
  // The messages keep their markers here, unlike in a refusal. With nothing failed there is no
  // validationFailedCompanyPrefix, and the pairs stand in the map's key order.
  EXPECT_THAT(
      getAllValidations(app_, job_),
      ElementsAre(Pair("customStatusColor", "Success"),
                  Pair("customSubTitle", "2 TR(registreringer) (OK!)"),
                  Pair("validationDoneWorkStatusColor", ""), Pair("validationDoneWorkSubTitle", ""),
                  Pair("validationEndReportStatusColor", ""),
                  Pair("validationEndReportSubTitle", "")));
}

// The refusal shows the user what they typed; the log names only the check that refused.
TEST_F(CompletionTest, ARefusalLogsWhichCheckRefusedButNotWhatWasTyped) {
  Start();
  // Replaces the layer from `Start`: neither field is marked as required, so the coded value is
  // what is left to refuse.
  app_.Open(kReports, {{"plants", "Integer"},
                       {"contact", "String", R"("domain": {"codedValues": [{"value": "A"}]})"}});
  app_.Open(kCounts);
  SaveNew(kCounts);
  SaveNew(kCounts);
  ASSERT_OK(donework::BuildDoneWorkWrap(app_, kJobs, kStands, kJobId));
  Edit(kDoneWork, kStandId, {{"numPlanted", 1800}});
  SaveNew(kReports, kJobId);
  Edit(kReports, kJobId, {{"contact", "Kari Nordmann"}});

  const fixture::LogCapture log;
  EXPECT_THAT(Refusal(), testing::HasSubstr("contact har ugyldig valg: Kari Nordmann"));
  EXPECT_TRUE(log.Holds("Completion blocked for UMRAravadaded/UMPPlantingGeom/")) << log.Text();
  EXPECT_FALSE(log.Holds("Kari")) << log.Text();
}

TEST_F(CompletionTest, CountsThatAreNotLinkedToStandsAreHeldAgainstTheWholeJob) {
  Start();
  app_.Put(kStands, "stand-2", {{"_parentGlobalId", kJobId}}, fixture::Rectangle({0, 0}, 50, 100));
  auto unlinked = fixture::AppLayer(kCounts);
  std::erase_if(unlinked.Fields, [](const auto& field) { return field.Name == "_geomGlobalId"; });
  const auto counts = app_.Open(kCounts);
  app_.Put(kCounts, "a", {{"_parentGlobalId", kJobId}});
  // Stores the collection again without its link field, which sends `validationControlCounts` to
  // the reckoning for the whole job.
  ASSERT_OK(counts->db().InsertCollection(fixture::CollectionOf(unlinked)));

  ASSERT_OK_AND_ASSIGN(const Validation result, validationControlCounts(app_, job_));
  // One count is there and 2 are missing, so the two stands need 3 together. Reckoned for each
  // stand, the message would list identifiers instead.
  EXPECT_EQ(result.displayMessage, "TR(Mangler) 2 TR(registreringer)");
  EXPECT_EQ(result.color, "Danger");
}

TEST_F(CompletionTest, ACheckThatCannotBeMadeRefusesUnlessItDoesNotApply) {
  // An empty user name counts as everybody, so the validation is on. The counts collection is not
  // opened, and so the first check cannot be made.
  Start("");
  EXPECT_THAT(Refusal(),
              testing::StartsWith("kan ikke validere kontrolltellinger før avslutting: "));
  EXPECT_THAT(Refusal(Completing("ZZRAravadaded")),
              testing::StartsWith("kan ikke lese konfig for avslutningsvalidering: "));

  const Job ditches = {kJobId, kJobs, "UMPGrofterenskGeom"};
  app_.Open(ditches.SubCollection);
  // This job type has no counts, so that check is skipped. The end report's collection is still
  // needed, because its check is made before the verdict on the missing stands is read.
  app_.Open("UMSluttrapportGrofterensk");
  EXPECT_THAT(Refusal(Completing(kJobs, ditches.SubCollection)),
              testing::EndsWith("Tiltaksrapport i kart: Mangler tiltak, kontakt skogkulturleder"));
  // The map for the screens makes the count check anyway, gets an error and leaves its keys out.
  EXPECT_THAT(getAllValidations(app_, ditches),
              testing::Not(testing::Contains(Key("customSubTitle"))));
}

TEST_F(CompletionTest, OnlyCompletingASilvicultureJobIsValidated) {
  Start();
  // An empty action writes to no field; the next one completes a job whose collection has another
  // ending.
  EXPECT_EQ(Refusal({}), "");
  EXPECT_EQ(Refusal(Completing("UMOrdre")), "");
  appdoc::Action pausing = Completing();
  pausing.WriteToField->Value = "Paused";
  EXPECT_EQ(Refusal(pausing), "");
}

TEST_F(CompletionTest, ASwitchForOneUserDoesNotTurnItOnButTheJobMustBeNamed) {
  Start(fixture::kContractor);
  appdoc::Action action = Completing();
  EXPECT_EQ(Refusal(action), "");
  // The names are asked for before the switch is read, so this is refused although the validation
  // is off.
  action.RemoveFromCache.reset();
  EXPECT_EQ(Refusal(action), "kan ikke avslutte oppdrag: mangler oppdragskontekst");
}

}  // namespace
}  // namespace ovra::completion
