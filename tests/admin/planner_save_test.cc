// The planner's save and delete of features as the admin's map and details pages reach them:
// through PersistFeature and DeleteJob, over Ulvmark's jobs.
#include <gmock/gmock.h>

#include <map>
#include <thread>

#include "base/oqtime/device_location.h"
#include "base/oqtime/zone.h"
#include "base/text/strings.h"
#include "geo/geometry/encoding.h"
#include "org/companies/registry.h"
#include "testing/app/layers.h"
#include "testing/check/check.h"
#include "testing/check/eventually.h"
#include "testing/planner/planner.h"
#include "tests/admin/host.h"

namespace ovra::fixture {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// A measure names its job through _parentGlobalId, which holds the global id of a row of kParents.
// The tests save rows of both through Persist() and read them back with Stored(). The job-number
// counter belongs to kParents, although the number drawn from it lands on the measures.
constexpr char kMeasures[] = "UMPPlantingGeom";
constexpr char kParents[] = "UMRAravadaded";

// A feature as the host builds it, from its collection's field definitions.
class Form {
 public:
  // The definitions are copied by name, so a form does not depend on how long the collection
  // lives.
  explicit Form(const pb::PBCollection& col) {
    for (const pb::PBField& field : col.fields().fields()) fields_[field.name()] = field;
  }
  // Appends a value under the field's numeric id, in the slot that the field's type calls for.
  // Setting a name twice leaves two entries and does not replace the first. A name that the
  // collection lacks makes at() throw, so a layer must be published with a field before a test can
  // set it.
  Form& Set(const std::string& name, const Value& value) {
    const pb::PBField& field = fields_.at(name);
    pb::PBValue& entry = *feature_.mutable_values()->add_values();
    entry.set_fieldid(field.fieldid());
    switch (field.type()) {
      case pb::PBField::INT:
        // A value that is no number goes in as 0, and a fraction is cut off.
        entry.set_intval(static_cast<int64_t>(value.Number().value_or(0)));
        break;
      case pb::PBField::FLOAT:
        entry.set_doubleval(value.Number().value_or(0));
        break;
      default:
        // Text goes in as it stands. Another kind of value given to a field that is neither INT
        // nor FLOAT goes in as its printed form.
        entry.set_stringval(value.IfText() ? *value.IfText() : value.String());
        break;
    }
    return *this;
  }
  Form& Shape(const geometry::Geometry& geom) {
    // The geometry travels as JSON text inside the feature. A form without Shape(), such as those
    // of the parents here, sends none.
    feature_.mutable_geometry()->set_geom(geometry::GeomToAgsJson(geom).value());
    return *this;
  }
  std::string Bytes() const { return wire::Encode(feature_).value(); }

 private:
  std::map<std::string, pb::PBField> fields_;
  pb::PBSlimFeature feature_;
};

// Sends the encoded feature as the host would and hands back the whole reply, so that callers can
// check failure() themselves. An error reply fails the test here and returns a default response,
// whose failure() is empty: a caller that expects "" then passes its own check, but the run has
// failed already.
svc::PersistFeatureResponse Persist(Host& host, const std::string& collection,
                                    const std::string& bytes) {
  svc::PersistFeatureRequest request;
  request.set_featurecollection(collection);
  request.set_pbslimfeature(bytes);
  const auto answer = host.Call<svc::PersistFeatureResponse>("PersistFeature", request);
  EXPECT_OK(answer);
  return answer ? *answer : svc::PersistFeatureResponse();
}

// The value that the stored feature has, by the answer of FeatureForGlobalId.
std::string Stored(Host& host, const pb::PBCollection& col, const std::string& id,
                   const std::string& name) {
  svc::FeatureForGlobalIdRequest request;
  request.set_globalid(id);
  request.set_collection(col.name());
  const auto answer = host.Call<svc::FeatureForGlobalIdResponse>("FeatureForGlobalId", request);
  // An error reply and a feature that is not stored both read as "none". A stored feature without
  // a value for the field reads as "", so the two results tell a deleted row from a blank field.
  if (!answer || answer->pbslimfeature().empty()) return "none";
  const auto feature = wire::Decode<pb::PBSlimFeature>(answer->pbslimfeature()).value();
  // A name that the collection does not define leaves -1, and the answer is then "" as for a blank
  // field.
  int32_t field_id = -1;
  for (const pb::PBField& field : col.fields().fields()) {
    if (field.name() == name) field_id = field.fieldid();
  }
  for (const pb::PBValue& entry : feature.values().values()) {
    if (entry.fieldid() != field_id) continue;
    // The first entry with the field's id decides. An integer reads as plain digits and a double
    // as Sprint() writes it, so a test that expects a double must format it with Sprint() too.
    if (entry.has_stringval()) return entry.stringval();
    if (entry.has_intval()) return std::to_string(entry.intval());
    if (entry.has_doubleval()) return Sprint(entry.doubleval());
  }
  return "";
}

// Keyed by name for the tests' lookups. Looking up a missing name with [] adds an empty collection
// without fields, on which the first Form::Set() throws.
std::map<std::string, pb::PBCollection> Collections(Host& host) {
  std::map<std::string, pb::PBCollection> named;
  for (const auto& col : host.Call<pb::PBCollections>("Collections").value().collections()) {
    named[col.name()] = col;
  }
  return named;
}

// The ids of the collection-updated events since the last call, as "collection/+id" and "-id".
std::vector<std::string> Updates(Host& host) {
  std::vector<std::string> updates;
  // Taking the events empties the host's list, so events of other kinds are lost to later calls as
  // well. Within one event the updated ids come before the deleted ones, whatever order the
  // changes had.
  for (const pb::PBCallback& event : host.TakeEvents()) {
    if (!event.has_synccollectionupdate()) continue;
    const auto& update = event.synccollectionupdate();
    for (const auto& id : update.updatedids())
      updates.push_back(update.collectionname() + "/+" + id);
    for (const auto& id : update.deletedids())
      updates.push_back(update.collectionname() + "/-" + id);
  }
  return updates;
}

// A job number is the year followed by four digits of counter: in 2031 a counter of 17 gives 2031
// * 10000 + 17 = 20310017. The year is the one at the device's location, read anew at each call.
int64_t JobNr(int64_t counter) {
  return int64_t{oqtime::ToCivil(SystemClock().Now(), oqtime::DeviceLocation()).year} * 10000 +
         counter;
}

// The constructor runs in the test's process before a run is forked, so the layers, the planner's
// documents and job-1 are in place when the library starts. The answer_ set here also runs in that
// process, which is how a run steers and inspects the sync server.
class PlannerSave : public LibraryTest {
 protected:
  PlannerSave() {
    PublishAdminLayers(kOwnerOrgNum);
    servers_.PublishLayer(kMeasures, PlannerFields(kMeasures));
    PublishPlannerConfig(kOwnerOrgNum);
    // The job that most measures here hang on. Its work team is the contractor, which a new
    // measure is expected to take over from it.
    servers_.sync().Put(kParents, "job-1", {{"_workTeamOrgNumPL", kContractorOrgNum}},
                        kInsideStand);
    answer_ = [this](std::string_view question) -> std::string {
      if (question == "fail-counter") {
        // Each draw of a counter, for whichever collection, now answers 500 until "heal-counter"
        // clears the faults.
        servers_.sync().server().Inject(
            standin::Fault::WithStatus(500).On("/sync/{collection}/atomic_int"));
      } else if (question == "heal-counter") {
        servers_.sync().server().ClearFaults();
      } else if (question.starts_with("pushes ")) {
        int pushes = 0;
        // Goes through all that the server has received and counts the measures with the id after
        // "pushes ", which is seven characters long. A measure pushed twice counts twice.
        for (const pb::PBSyncInput& input : servers_.sync().Inputs()) {
          for (const pb::PBSlimFeature& feature : input.features()) {
            pushes += input.collection() == kMeasures &&
                      feature.geometry().globalid() == question.substr(7);
          }
        }
        return std::to_string(pushes);
      } else if (question.starts_with("deleted ")) {
        // The id follows the eight characters of "deleted ".
        return servers_.sync().Deletes(kMeasures).contains(std::string(question.substr(8))) ? "yes"
                                                                                            : "no";
      } else {
        // Setting answer_ replaces the fixture's default answer, so the lookup of one-time codes
        // has to be repeated here for LogIn(). It comes last because it takes whatever is no
        // command to be a phone number or an address.
        return Sprint(servers_.auth().LastCode(question));
      }
      // Reached by the two counter commands; the other branches have returned their own answers.
      return "ok";
    };
  }
};

TEST_F(PlannerSave, NumbersTotalsSiblingsAndWorkTeams) {
  // The test draws twice: 17 for job-1 and 18 for job-2. A draw too many anywhere in between would
  // show as a higher number at the end.
  servers_.sync().SetNextAtomicInt(kParents, 17);
  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_OK(host.Start());
    LogIn(host);
    ASSERT_TRUE(Choose(host, kOwnerOrgNum).success());
    auto cols = Collections(host);
    // Checked before the lookup below, which would otherwise make an empty collection and hide the
    // cause.
    ASSERT_TRUE(cols.contains(kMeasures));
    const pb::PBCollection& measures = cols[kMeasures];
    // Drops what the start, the login and the choice have raised, so that the Updates() below list
    // the save alone.
    host.TakeEvents();

    const auto first = Persist(host, kMeasures,
                               Form(measures)
                                   .Set("_globalId", "m-1")
                                   .Set("_parentGlobalId", "job-1")
                                   .Set("plants_per_da", 2000)
                                   .Set("start", 1.8e9)
                                   .Shape(Rectangle(kStandCorner, 50, 15))
                                   .Bytes());
    ASSERT_EQ(first.failure(), "");
    const auto saved = wire::Decode<pb::PBSlimFeature>(first.updatedpbslimfeature()).value();
    EXPECT_THAT(saved.geometry().geom(), StartsWith("{\"rings\""));
    EXPECT_EQ(Stored(host, measures, "m-1", "_job_nr"), std::to_string(JobNr(17)));
    EXPECT_EQ(Stored(host, measures, "m-1", "_number"), "1");
    // The shape is 50 by 15 metres, 750 square metres, and a decare is 1000: 2000 plants per
    // decare * 0.75 = 1500.
    EXPECT_EQ(Stored(host, measures, "m-1", "_plants_total"), "1500");  // 0.75 daa.
    // The form did not set the work team; it comes from job-1.
    EXPECT_EQ(Stored(host, measures, "m-1", "_workTeamOrgNumPL"), kContractorOrgNum);
    EXPECT_THAT(Updates(host), ElementsAre(std::string(kMeasures) + "/+m-1"));

    // The answer saved again is no change: there is nothing more to push. (Events may come of the
    // sync server's echo of the first save, so the pushes tell.)
    ASSERT_TRUE(Eventually([&] { return host.Ask("pushes m-1") != "0"; }));
    // Taken once the first save has arrived. Read any earlier, that save's own push could come
    // later and look like one made by the second save.
    const std::string pushed = host.Ask("pushes m-1");
    EXPECT_EQ(Persist(host, kMeasures, first.updatedpbslimfeature()).failure(), "");
    // That nothing is pushed can be seen only by letting the time pass in which it would have
    // been.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // Two passes that push.
    EXPECT_EQ(host.Ask("pushes m-1"), pushed);

    // The second measure copies the number and takes its start date to the first.
    const auto second =
        Persist(host, kMeasures,
                Form(measures)
                    .Set("_globalId", "m-2")
                    .Set("_parentGlobalId", "job-1")
                    .Set("start", 1.9e9)
                    .Shape(Rectangle({kStandCorner.x + 200, kStandCorner.y}, 10, 10))
                    .Bytes());
    ASSERT_EQ(second.failure(), "");
    // Copied from m-1 and not drawn: a draw would have given 18 here.
    EXPECT_EQ(Stored(host, measures, "m-2", "_job_nr"), std::to_string(JobNr(17)));
    EXPECT_EQ(Stored(host, measures, "m-2", "_number"), "2");
    EXPECT_EQ(Stored(host, measures, "m-1", "start"), Sprint(1.9e9));

    // The parent's save pushes its work team and lists its measures' job numbers.
    const pb::PBCollection& parents = cols[kParents];
    const auto parent = Persist(host, kParents,
                                Form(parents)
                                    .Set("_globalId", "job-1")
                                    .Set("_workTeamOrgNumPL", "999888777")
                                    .Set("forestOwnerName", "Per Skogeier")
                                    .Bytes());
    ASSERT_EQ(parent.failure(), "");
    // Both measures carry the same job number, and the list names it once.
    EXPECT_EQ(Stored(host, parents, "job-1", "_job_nrs"),
              std::to_string(JobNr(17)) + " (Planting)");
    // m-1 had the contractor from its own save, so the parent's save overwrites a work team that
    // is already set.
    EXPECT_EQ(Stored(host, measures, "m-1", "_workTeamOrgNumPL"), "999888777");
    EXPECT_EQ(Stored(host, measures, "m-2", "_workTeamOrgNumPL"), "999888777");

    svc::TableRequest table;
    table.set_pagetype(svc::SilviCultureJobs);
    const auto jobs = host.Call<svc::TableResponse>("GetTable", table);
    ASSERT_OK(jobs);
    // The cells of all rows run together, since the checks ask only whether the table shows the
    // texts at all. The bar keeps the texts of two neighbouring cells from forming a match between
    // them.
    std::string shown;
    for (const auto& row : jobs->rows()) {
      for (const auto& cell : row.cells()) shown += cell.pretty() + "|";
    }
    EXPECT_THAT(shown, HasSubstr(std::to_string(JobNr(17))));
    EXPECT_THAT(shown, HasSubstr("Per Skogeier"));

    // With the counter failing the save goes through without a job number; the next draws one.
    host.Ask("fail-counter");
    // job-2 has no other measure to copy a number from, so this save has to draw one. The same
    // bytes are saved twice, before and after the counter heals.
    const std::string third = Form(measures)
                                  .Set("_globalId", "m-3")
                                  .Set("_parentGlobalId", "job-2")
                                  .Shape(Rectangle({kStandCorner.x + 400, kStandCorner.y}, 10, 10))
                                  .Bytes();
    EXPECT_EQ(Persist(host, kMeasures, third).failure(), "");
    // The number is stored as 0 and not left blank, which would read as "".
    EXPECT_EQ(Stored(host, measures, "m-3", "_job_nr"), "0");
    host.Ask("heal-counter");
    EXPECT_EQ(Persist(host, kMeasures, third).failure(), "");
    // The second save of the same measure still draws, because 0 does not count as a number. It
    // gets 18, so the failed attempt used up none.
    EXPECT_EQ(Stored(host, measures, "m-3", "_job_nr"), std::to_string(JobNr(18)));
  }));
}

// The jobs page's rows by job and measure collection, each as its cells' texts; with a search text,
// only the rows that the search finds.
std::map<std::string, std::string> JobRows(Host& host, const std::string& search = "") {
  svc::TableRequest request;
  request.set_pagetype(svc::SilviCultureJobs);
  request.set_searchquery(search);
  const auto table = host.Call<svc::TableResponse>("GetTable", request);
  EXPECT_OK(table);
  std::map<std::string, std::string> rows;
  // The error has already failed the test; the empty map lets the caller go on.
  if (!table) return rows;
  for (const auto& row : table->rows()) {
    // The key is the job's id and the measure collection, such as "job-1/UMPPlantingGeom". Several
    // rows with one key would have their texts joined.
    std::string& shown = rows[row.jobid().globalid() + "/" + row.jobid().subcollection()];
    for (const auto& cell : row.cells()) shown += cell.pretty() + "|";
  }
  return rows;
}

// What the planner writes beside a save, and the saved parent itself, show at once in the table and
// the search that were built before, not only once sync brings them back.
TEST_F(PlannerSave, WritesBesideASaveShowInTheBuiltTableAndSearch) {
  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_OK(host.Start());
    LogIn(host);
    ASSERT_TRUE(Choose(host, kOwnerOrgNum).success());
    auto cols = Collections(host);
    const pb::PBCollection& measures = cols[kMeasures];
    for (const auto& [id, x] :
         std::vector<std::pair<std::string, double>>{{"m-1", 0}, {"m-2", 200}}) {
      ASSERT_EQ(Persist(host, kMeasures,
                        Form(measures)
                            .Set("_globalId", id)
                            .Set("_parentGlobalId", "job-1")
                            .Shape(Rectangle({kStandCorner.x + x, kStandCorner.y}, 10, 10))
                            .Bytes())
                    .failure(),
                "");
    }
    // This call and the search below build the table and the search before the parent is saved.
    // Without them the later reads might build both afresh and prove nothing about updating them.
    const auto before = JobRows(host);
    const std::string row = std::string("job-1/") + kMeasures;
    ASSERT_TRUE(before.contains(row)) << ::testing::PrintToString(before);
    EXPECT_THAT(before.at(row), Not(HasSubstr("Per Skogeier"))) << before.at(row);
    EXPECT_THAT(JobRows(host, "skogeier"), IsEmpty());

    // The parent's save writes its work team into both measures silently.
    ASSERT_EQ(Persist(host, kParents,
                      Form(cols[kParents])
                          .Set("_globalId", "job-1")
                          .Set("_workTeamOrgNumPL", kOwnerOrgNum)
                          .Set("forestOwnerName", "Per Skogeier")
                          .Bytes())
                  .failure(),
              "");
    const auto after = JobRows(host);
    ASSERT_TRUE(after.contains(row));
    EXPECT_THAT(after.at(row), HasSubstr("Per Skogeier"));
    // The owner's number can come only from the parent's save: job-1 was put on the server with
    // the contractor's.
    EXPECT_THAT(after.at(row), HasSubstr(kOwnerOrgNum)) << after.at(row);
    // The table above is read once, straight after the save, while the search is given time to
    // catch up.
    EXPECT_TRUE(Eventually([&] { return JobRows(host, "skogeier").contains(row); }));
  }));
}

TEST_F(PlannerSave, RefusesASiblingsGeometryAndDeletesJobs) {
  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_OK(host.Start());
    LogIn(host);
    ASSERT_TRUE(Choose(host, kOwnerOrgNum).success());
    auto cols = Collections(host);
    const pb::PBCollection& measures = cols[kMeasures];
    // The same corner and sides as m-1 gets below, so a measure with this shape equals it exactly.
    const auto square = Rectangle(kStandCorner, 100, 100);
    // The squares are 100 wide and start 300 apart, so neither touches the other and both saves go
    // through.
    for (const auto& [id, corner] : std::vector<std::pair<std::string, geometry::Point>>{
             {"m-1", kStandCorner}, {"m-2", {kStandCorner.x + 300, kStandCorner.y}}}) {
      ASSERT_EQ(Persist(host, kMeasures,
                        Form(measures)
                            .Set("_globalId", id)
                            .Set("_parentGlobalId", "job-1")
                            .Shape(Rectangle(corner, 100, 100))
                            .Bytes())
                    .failure(),
                "");
    }
    // Clears the events of the two saves, so that any update seen after the refusal would be the
    // refused save's.
    host.TakeEvents();
    // m-2 is stored already; this save would move it on top of m-1.
    const auto refused = Persist(host, kMeasures,
                                 Form(measures)
                                     .Set("_globalId", "m-2")
                                     .Set("_parentGlobalId", "job-1")
                                     .Shape(square)
                                     .Bytes());
    EXPECT_THAT(refused.failure(),
                StartsWith("Unable to validate skogkultur sibling geometry. geometrien er lik et "
                           "annet tiltak på samme ordre. Lagring stoppet for m-2"));
    EXPECT_EQ(refused.updatedpbslimfeature(), "");
    // No event tells that the refused save changed no stored feature that the host would have to
    // redraw.
    EXPECT_THAT(Updates(host), IsEmpty());

    svc::JobId job;
    // The job id here names a measure and its collection, not the parent job-1.
    job.set_globalid("m-2");
    job.set_collection(kMeasures);
    const auto deleted = host.Call<svc::EmptyResponse>("DeleteJob", job);
    ASSERT_OK(deleted);
    EXPECT_TRUE(deleted->success());
    EXPECT_THAT(Updates(host), ElementsAre(std::string(kMeasures) + "/-m-2"));
    // "none" means that the whole feature is gone; a blank field would read as "".
    EXPECT_EQ(Stored(host, measures, "m-2", "_parentGlobalId"), "none");
    // The feature is gone locally at once, but the delete reaches the server with a later push, so
    // this waits.
    EXPECT_TRUE(Eventually([&] { return host.Ask("deleted m-2") == "yes"; }))
        << "the delete did not reach the sync server";
  }));
}

TEST_F(PlannerSave, TwoNewMeasuresOfOneJobAtOnce) {
  // Whichever save comes first draws 40 and the other must copy it. If both looked for a sibling
  // before either was stored, one would get 41, or both would be numbered 1.
  servers_.sync().SetNextAtomicInt(kParents, 40);
  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_OK(host.Start());
    LogIn(host);
    ASSERT_TRUE(Choose(host, kOwnerOrgNum).success());
    auto cols = Collections(host);
    const pb::PBCollection& measures = cols[kMeasures];
    // The features are built before the threads start, so that the threads do nothing but save.
    // The x values lie 100 apart with shapes 10 wide, which keeps the sibling check out of the
    // race.
    const auto bytes = [&](const std::string& id, double x) {
      return Form(measures)
          .Set("_globalId", id)
          .Set("_parentGlobalId", "job-1")
          .Shape(Rectangle({x, kStandCorner.y}, 10, 10))
          .Bytes();
    };
    const std::string a = bytes("m-a", kStandCorner.x);
    const std::string b = bytes("m-b", kStandCorner.x + 100);
    {
      // The threads join at the end of this block, so both saves have answered before anything is
      // read below.
      std::jthread first([&] { EXPECT_EQ(Persist(host, kMeasures, a).failure(), ""); });
      std::jthread second([&] { EXPECT_EQ(Persist(host, kMeasures, b).failure(), ""); });
    }
    EXPECT_EQ(Stored(host, measures, "m-a", "_job_nr"), std::to_string(JobNr(40)));
    EXPECT_EQ(Stored(host, measures, "m-b", "_job_nr"), std::to_string(JobNr(40)));
    // Either save may win, so the numbers are sorted and compared as a pair.
    std::vector<std::string> numbers = {Stored(host, measures, "m-a", "_number"),
                                        Stored(host, measures, "m-b", "_number")};
    std::ranges::sort(numbers);
    EXPECT_THAT(numbers, ElementsAre("1", "2"));
  }));
}

// Neither operation may store anything or fail to answer for bytes that are no request.
void SendBadFeatures(Host& host) {
  // The length is given because the bytes are no text; it takes the first ten bytes of the
  // literal.
  for (const std::string& bytes : {std::string(), std::string("\x9c\xff\x01\x80 random", 10)}) {
    for (const char* method : {"PersistFeature", "DeleteJob"}) {
      const auto answer = host.CallBytes(method, bytes);
      // Two answers will do: an error reply with a text, or an ordinary reply that reports the
      // failure itself.
      if (!answer) {
        EXPECT_THAT(answer.error().text(), Not(IsEmpty())) << method;
        continue;
      }
      // The view makes this compare the characters; two char pointers would compare their
      // addresses.
      if (std::string_view(method) == "PersistFeature") {
        const auto reply = wire::Decode<svc::PersistFeatureResponse>(*answer);
        ASSERT_OK(reply);
        EXPECT_THAT(reply->failure(), Not(IsEmpty()));
        EXPECT_EQ(reply->updatedpbslimfeature(), "");
      } else {
        const auto reply = wire::Decode<svc::EmptyResponse>(*answer);
        ASSERT_OK(reply);
        EXPECT_FALSE(reply->success());
      }
    }
  }
}

// A well-formed request whose feature is empty or no feature at all.
void SendBadFeatureBytes(Host& host) {
  for (const std::string& bytes : {std::string(), std::string("\x9c\xff\x01\x80 random", 10)}) {
    // The request around the bytes is sound, so it is the feature that gets refused. Persist()
    // takes an error reply as a failed test, so the refusal has to come in the response's
    // failure().
    const auto reply = Persist(host, kMeasures, bytes);
    // The size tells which of the two inputs failed, as the bytes themselves may not print.
    EXPECT_THAT(reply.failure(), Not(IsEmpty())) << Sprint(bytes.size());
    EXPECT_EQ(reply.updatedpbslimfeature(), "");
  }
}

TEST_F(PlannerSave, BadBytesAreRefusedLoggedInAndOut) {
  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_OK(host.Start());
    // Logged out, any refusal will do. The same calls are repeated after the login, where an
    // organisation is chosen and the planner is set up.
    SendBadFeatures(host);
    SendBadFeatureBytes(host);
    LogIn(host);
    ASSERT_TRUE(Choose(host, kOwnerOrgNum).success());
    SendBadFeatures(host);
    SendBadFeatureBytes(host);
    // The exact message is checked only now, with the planner in place to decode the feature.
    EXPECT_THAT(Persist(host, kMeasures, std::string("\x9c\xff\x01\x80 random", 10)).failure(),
                StartsWith("Unable to unmarshal incoming dbFeatures:  "));
    // An encoded feature without an id is refused as well.
    auto cols = Collections(host);
    EXPECT_THAT(
        Persist(host, kMeasures, Form(cols[kMeasures]).Set("_globalId", "").Bytes()).failure(),
        StartsWith("Unable to fetch globalId:  "));
  }));
  // Asked of the server after the run has ended: no measure was put there beforehand, so a row
  // would be one of the refused features.
  EXPECT_THAT(servers_.sync().Rows(kMeasures), IsEmpty());
}

// A measure names its purchase order by head id, and the save looks the order up among the
// stored ones to give the measure its trade-system ids. The admin's collections hold no orders,
// so every lookup fails: that is logged, and the measure is saved without ids.
TEST_F(PlannerSave, AMeasureNamingAPurchaseOrderIsSavedWithoutItsIds) {
  // The extra fields must be in the layer before the run: Form::Set() throws for an unknown
  // "_headId", and Stored() answers "" for an unknown "_orderId" just as for a blank one, so the
  // check below would pass without testing anything.
  std::vector<FieldSpec> fields = PlannerFields(kMeasures);
  for (const char* name : {"_headId", "_orderId", "_serviceOrderId"}) fields.push_back({name});
  servers_.PublishLayer(kMeasures, fields);

  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_OK(host.Start());
    LogIn(host);
    ASSERT_TRUE(Choose(host, kOwnerOrgNum).success());
    auto cols = Collections(host);
    const pb::PBCollection& measures = cols[kMeasures];
    // Emptied here and again by each TakeLog() in the loop, so that each save is matched against
    // its own lines.
    std::ignore = host.TakeLog();
    // Two orders, to show that the failed lookup is logged for each and not just the first time.
    for (const char* head : {"ph-1", "ph-2"}) {
      const std::string id = Sprintf("m-%s", head);
      const auto saved = Persist(host, kMeasures,
                                 Form(measures)
                                     .Set("_globalId", id)
                                     .Set("_parentGlobalId", "job-1")
                                     .Set("_headId", head)
                                     .Shape(Rectangle(kStandCorner, 50, 15))
                                     .Bytes());
      EXPECT_EQ(saved.failure(), "") << head;
      // The measure keeps the name of its order although the order was not found.
      EXPECT_EQ(Stored(host, measures, id, "_headId"), head);
      EXPECT_EQ(Stored(host, measures, id, "_orderId"), "") << head;
      EXPECT_THAT(host.TakeLog(), HasSubstr(Sprintf("INFO Unable to get purchase order for %s: "
                                                    "the organisation has no orders collection",
                                                    head)));
    }
  }));
}

}  // namespace
}  // namespace ovra::fixture
