/*
 * Runs the job details and invoice lines against a test app that holds one job with three measures
 * and their done work. Each test opens the further collections it needs, since the absence of a
 * collection is itself a case under test. Records usually go in through the app's Put; numbers
 * that are not finite are written straight into the local database afterwards. Events are taken
 * from the app before a step whose own events are to be counted.
 */
#include "zedavudav/jobdetail/jobdetail.h"

#include <gmock/gmock.h>

#include <limits>

#include "model/logic/write_values.h"
#include "testing/app/layers.h"
#include "testing/check/check.h"
#include "testing/jobs_app/jobs_app.h"

namespace ovra::jobdetail {
namespace {

using fixture::kJobs;
using fixture::kStands;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Spelled out with the prefix "UM" rather than derived, so that the tests also check how the code
// puts collection names together.
constexpr char kDoneWork[] = "UMDoneWork";
constexpr char kInvoiceLines[] = "UMFakturalinje";
constexpr char kJob[] = "job-9";

// In the order in which JobDetail is to list them: the first is expected at index 4 and the last
// at index 12.
const char* const kForestFund[] = {"UMSkogfond",
                                   "UMSkogfondNyplanting",
                                   "UMSkogfondSuppleringsplanting",
                                   "UMSkogfondMarkberedning",
                                   "UMSkogfondForhandsryddTynning",
                                   "UMSkogfondGrofteBekkerensk",
                                   "UMSkogfondSaaing",
                                   "UMSkogfondSkogskade",
                                   "UMSkogfondUngskogpleie"};

// Another measure collection for the same job gives another view of it, which the tests use to ask
// for measures that the job does not have.
svc::JobId JobOf(std::string global_id, std::string measures = kStands) {
  svc::JobId job;
  job.set_globalid(std::move(global_id));
  job.set_collection(kJobs);
  job.set_subcollection(std::move(measures));
  return job;
}

std::vector<std::string> Titles(const svc::JobDetailsReponse& detail) {
  std::vector<std::string> titles;
  for (const svc::ChildFeature& child : detail.childfeatures()) titles.push_back(child.title());
  return titles;
}

// Job 9 has three plantings, titled so that their stored order is not their order of bytes.
class JobDetailTest : public ::testing::Test {
 protected:
  JobDetailTest() {
    featurelayer::FeatureLayerInfo stands = fixture::AppLayer(kStands, fixture::MeasureFields());
    // Makes the titles of the measures come from this field, which the sorting test relies on.
    stands.DisplayField = "_title";
    app_.servers().sync().SetLayer(kStands, stands);
    // The number is followed by a measure type in brackets; the order number in the details must
    // be the bare "4711".
    app_.Put(kJobs, kJob, {{"forestOwnerName", "Kari Nordmann"}, {"_job_nrs", "4711 (Planting)"}});
    // The only measure with a type, and the first one stored, so it decides the job's type. Its
    // rectangle of 123.45 by 100 metres covers 12,345 square metres.
    app_.Put(kStands, "m-1",
             {{"_parentGlobalId", kJob}, {"_type", "Planting"}, {"_title", "planting"}},
             fixture::Rectangle({300'000, 6'700'000}, 123.45, 100));
    app_.Put(kStands, "m-2", {{"_parentGlobalId", kJob}, {"_title", "Planting"}},
             fixture::Rectangle({301'000, 6'700'000}, 50, 100));
    // Has neither a geometry nor a done-work record, to cover a child with an empty shape that
    // counts as not done.
    app_.Put(kStands, "m-3", {{"_parentGlobalId", kJob}, {"_title", "Markberedning"}});
    app_.Open(kDoneWork, {{"contractor_done_Boolean", "Integer"}});
    app_.Put(kDoneWork, "m-1", {{"contractor_done_Boolean", 1}});
    // A record that says 0, as opposed to the missing record of m-3; both must read as not done.
    app_.Put(kDoneWork, "m-2", {{"contractor_done_Boolean", 0}});
    // Discards what the setup announced, so that later counts begin at nothing.
    app_.events().Take();
  }

  // Gives a stored feature a number as an edit on this device does: the sync's JSON could not
  // carry one that is not finite.
  void SetLocally(std::string_view collection, std::string_view global_id, std::string_view name,
                  double number) {
    // Reads the stored feature, changes one value and writes everything back with its geometry.
    // The feature must exist already, so Put it first.
    const auto client = app_.dbs().GetSyncDb(collection).value();
    model::DBFeature feature = client->db().GetFeatureForGlobalId(global_id).value().value();
    const auto col = client->db().GetTheCollection().value();
    // A failed assertion here ends only this helper, not the test that called it.
    ASSERT_OK(model::SetValueForAttrName(*col, feature.Values, name, Value(number)));
    ASSERT_OK(client->db().InsertOrUpdateGeometry({}, global_id, feature.Values,
                                                  feature.Geometry.Geometry(),
                                                  app_.snapshot().login().ClientID));
  }

  void OpenForestFund() {
    // Opens every one of them, empty, because the cost stays blank if even one cannot be read.
    for (const char* collection : kForestFund) app_.Open(collection, {{"kostnad", "Double"}});
  }

  fixture::JobsApp app_;
};

TEST_F(JobDetailTest, SumsUpTheJobWithItsMeasuresInByteOrder) {
  OpenForestFund();
  // Forest-fund records name their parent as the job id, an underscore and the measure collection.
  const std::string key = std::string(kJob) + "_" + kStands;
  app_.Put("UMSkogfond", "f-1", {{"_parentGlobalId", key}, {"kostnad", 1000.0}});
  app_.Put("UMSkogfondNyplanting", "f-2", {{"_parentGlobalId", key}, {"kostnad", 250.5}});
  // Belongs to another job; if it were counted, the sum would be 1349.50 instead of 1250.50.
  app_.Put("UMSkogfondNyplanting", "f-3",
           {{"_parentGlobalId", "job-1_" + std::string(kStands)}, {"kostnad", 99.0}});

  ASSERT_OK_AND_ASSIGN(const svc::JobDetailsReponse detail, JobDetail(app_, JobOf(kJob)));
  EXPECT_EQ(detail.title(), "Kari Nordmann");
  EXPECT_EQ(detail.ordernum(), "4711");
  EXPECT_EQ(detail.type(), "Planting");
  EXPECT_EQ(detail.icon(), svc::PLANTING);
  EXPECT_EQ(detail.area(), 17);  // 12,345 and 5,000 square metres
  EXPECT_EQ(detail.skogfondsum(), "1250.50,-");
  // Stored as "planting", "Planting", "Markberedning", so this order can only come from sorting by
  // bytes.
  EXPECT_THAT(Titles(detail), ElementsAre("Markberedning", "Planting", "planting"));
  EXPECT_FALSE(detail.childfeatures(0).done());  // No done work at all.
  EXPECT_FALSE(detail.childfeatures(1).done());
  EXPECT_TRUE(detail.childfeatures(2).done());
  EXPECT_EQ(detail.childfeatures(2).globalid(), "m-1");
  EXPECT_EQ(detail.childfeatures(2).jobid().globalid(), kJob);
  // The measure without a geometry: its own shape is empty, and the job's list of shapes starts
  // with another measure's.
  EXPECT_THAT(detail.childfeatures(0).anygeometryjson(), IsEmpty());
  EXPECT_THAT(detail.childfeatures(2).anygeometryjson(), StartsWith(R"({"rings":[[[300000,)"));
  EXPECT_THAT(detail.anygeometryjson(), StartsWith(R"([{"rings":[[[300000,)"));
  // Job, measures, done work and invoice lines make four, and the forest-fund collections nine
  // more.
  ASSERT_EQ(detail.collections_size(), 13);
  EXPECT_THAT(
      std::vector<std::string>(detail.collections().begin(), detail.collections().begin() + 5),
      ElementsAre(kJobs, kStands, kDoneWork, kInvoiceLines, "UMSkogfond"));
  EXPECT_EQ(detail.collections(12), "UMSkogfondUngskogpleie");
}

TEST_F(JobDetailTest, ForestFundCostIsEmptyWithoutCostsOrWithoutEveryCollection) {
  // The company's forest-fund collections are not there.
  ASSERT_OK_AND_ASSIGN(svc::JobDetailsReponse detail, JobDetail(app_, JobOf(kJob)));
  // Blank because reading fails, while the rest of the details still arrive.
  EXPECT_EQ(detail.skogfondsum(), "");
  OpenForestFund();
  ASSERT_OK_AND_ASSIGN(detail, JobDetail(app_, JobOf(kJob)));
  // Blank for the other reason: all collections can be read, but the total is zero.
  EXPECT_EQ(detail.skogfondsum(), "");
}

TEST_F(JobDetailTest, ASumThatIsNoNumberCountsNothing) {
  OpenForestFund();
  app_.Open(kInvoiceLines, {{"description"}, {"sum", "Double"}});
  const std::string key = std::string(kJob) + "_" + kStands;
  app_.Put("UMSkogfond", "f-1", {{"_parentGlobalId", key}, {"kostnad", 1000.0}});
  // An ordinary number for now; the record has to exist before SetLocally can change it.
  app_.Put("UMSkogfondNyplanting", "f-2", {{"_parentGlobalId", key}, {"kostnad", 1.0}});
  app_.Put(kInvoiceLines, "l-1",
           {{"_parentGlobalId", kJob}, {"_subCollection", kStands}, {"sum", 1.0}});
  app_.Put(kInvoiceLines, "l-2",
           {{"_parentGlobalId", kJob}, {"_subCollection", kStands}, {"sum", 1.0}});
  // A count times a price beyond what a double holds, and what is left of it.
  const double infinite = std::numeric_limits<double>::infinity();
  // One infinite cost beside a finite one, to show that only the infinite one is dropped.
  SetLocally("UMSkogfondNyplanting", "f-2", "kostnad", infinite);
  SetLocally(kInvoiceLines, "l-1", "sum", infinite);
  SetLocally(kInvoiceLines, "l-2", "sum", std::numeric_limits<double>::quiet_NaN());

  ASSERT_OK_AND_ASSIGN(const svc::JobDetailsReponse detail, JobDetail(app_, JobOf(kJob)));
  // The 1000 of the first record survives; the infinite cost adds nothing.
  EXPECT_EQ(detail.skogfondsum(), "1000.00,-");
  ASSERT_OK_AND_ASSIGN(const svc::InvoiceLineResponse lines, InvoiceLines(app_, JobOf(kJob)));
  // Both lines remain in the list, each with a sum of zero.
  ASSERT_EQ(lines.lines_size(), 2);
  EXPECT_EQ(lines.lines(0).sum(), "0.00,-");
  EXPECT_EQ(lines.lines(1).sum(), "0.00,-");

  // Costs that each fit but whose total does not.
  SetLocally("UMSkogfond", "f-1", "kostnad", 1e308);
  // Together 2e308, more than a double can hold (about 1.8e308), so the total is infinite although
  // neither cost is.
  SetLocally("UMSkogfondNyplanting", "f-2", "kostnad", 1e308);
  ASSERT_OK_AND_ASSIGN(const svc::JobDetailsReponse summed, JobDetail(app_, JobOf(kJob)));
  EXPECT_EQ(summed.skogfondsum(), "");
}

TEST_F(JobDetailTest, FailsForAMissingJobAndOneWithoutMeasures) {
  EXPECT_THAT(JobDetail(app_, JobOf("nobody")), FailsWith("failed to find feature for job detail"));
  // The job is found, but it has no measures in this collection, so the failure is a different
  // one.
  EXPECT_THAT(JobDetail(app_, JobOf(kJob, fixture::kClearings)), FailsWith("no sub features"));
}

TEST_F(JobDetailTest, ListsTheInvoiceLinesOfTheMeasuresAndDeletesThem) {
  app_.Open(kInvoiceLines, {{"description"}, {"sum", "Double"}});
  app_.Put(kInvoiceLines, "l-1",
           {{"_parentGlobalId", kJob},
            {"_subCollection", kStands},
            {"description", "Ekstra"},
            {"sum", 37.5}});
  // Has no sum at all, which must show as "0.00,-" rather than hide the line.
  app_.Put(kInvoiceLines, "l-2",
           {{"_parentGlobalId", kJob}, {"_subCollection", kStands}, {"description", "Uten sum"}});
  // Same job, other measure collection: it must not be listed, though the lookup by job finds it.
  app_.Put(kInvoiceLines, "l-3",
           {{"_parentGlobalId", kJob}, {"_subCollection", fixture::kClearings}, {"sum", 5.0}});
  // A line with an empty parent, which a request with an empty job id could match by accident.
  app_.Put(kInvoiceLines, "of-none", {{"_parentGlobalId", ""}, {"_subCollection", kStands}});

  ASSERT_OK_AND_ASSIGN(svc::InvoiceLineResponse lines, InvoiceLines(app_, JobOf(kJob)));
  EXPECT_EQ(lines.title(), "Fakturatillegg");
  EXPECT_EQ(lines.collection(), kInvoiceLines);
  ASSERT_EQ(lines.lines_size(), 2);
  EXPECT_EQ(lines.lines(0).globalid(), "l-1");
  EXPECT_EQ(lines.lines(0).title(), "Ekstra");
  EXPECT_EQ(lines.lines(0).sum(), "37.50,-");
  EXPECT_EQ(lines.lines(1).sum(), "0.00,-");

  // A request that names no job, or no line, has none of the lines that belong to no job.
  ASSERT_OK_AND_ASSIGN(const svc::InvoiceLineResponse of_none, InvoiceLines(app_, JobOf("")));
  EXPECT_EQ(of_none.lines_size(), 0);
  // Clears the events of the Puts above, so that those counted at the end come from the two
  // deletions below.
  app_.events().Take();
  // A request without a line id fails and must announce nothing, which the single event at the end
  // confirms.
  EXPECT_THAT(DeleteInvoiceLine(app_, app_.pages(), {}), FailsWith("the feature has no global id"));
  svc::DeleteInvoiceLineRequest request;
  request.set_invoiceglobalid("l-1");
  ASSERT_OK_AND_ASSIGN(const svc::EmptyResponse deleted,
                       DeleteInvoiceLine(app_, app_.pages(), request));
  EXPECT_TRUE(deleted.success());
  // Reads the list again to show that the line is gone from the store and that the other one is
  // untouched.
  ASSERT_OK_AND_ASSIGN(lines, InvoiceLines(app_, JobOf(kJob)));
  ASSERT_EQ(lines.lines_size(), 1);
  EXPECT_EQ(lines.lines(0).globalid(), "l-2");

  const auto events = app_.events().Take();
  // Exactly one event for the deletion that succeeded and none for the one that failed.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].synccollectionupdate().collectionname(), kInvoiceLines);
  EXPECT_EQ(events[0].synccollectionupdate().numdeletes(), 1);
}

}  // namespace
}  // namespace ovra::jobdetail
