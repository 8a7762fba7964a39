#include "testing/demo/demo_company.h"

#include <algorithm>
#include <set>

#include "base/oqtime/time.h"
#include "model/featurelayer/layer_info.h"
#include "org/appconfig/client.h"
#include "org/companies/registry.h"
#include "org/orgconfig/client.h"
#include "org/syncconfig/built_in.h"
#include "planner/planner/setup.h"
#include "rireroro/release/release.h"
#include "testing/app/app.h"

namespace ovra::fixture {
namespace {

constexpr char kReports[] = "UMSluttrapport";

// The contractors to whom the jobs are given, besides Askdal.
constexpr std::pair<const char*, const char*> kContractors[] = {
    {"100000001", "Bjerkmo Maskin"},
    {"100000002", "Collsrud Skog"},
};

std::vector<FieldSpec> Specs(const std::vector<std::string>& names) {
  std::vector<FieldSpec> specs;
  for (const std::string& name : names) specs.push_back({name});
  return specs;
}

// The library's built-in sync configuration for the admin app decides which collections there are,
// so no second list has to be kept in step with it here.
orgconfig::ConfigSyncCollections AdminCollectionsOf(const std::string& org_num) {
  return syncconfig::HardCodedSyncConfig(syncconfig::kAdminAppName, true, std::vector{org_num})
      ->Build(std::vector{companies::PrefixForOrgNum(org_num)})
      .collections;
}

// The names of the planner's files that a test build reads when it sets up an organisation.
std::string PlannerOrgFile(const std::string& org_num) {
  return orgconfig::PlannerConfigFileForOrgNum(org_num, /*beta=*/true, /*staging=*/false).value() +
         ".json";
}
std::string PlannerAppFile() {
  const rireroro::BuildRelease release =
      rireroro::BuildReleaseFor(false, planner::PlannerSdEnv(std::nullopt), planner::kPlannerApp);
  return appconfig::GetAppConfigFilename(release.ConfigRelease()).value();
}

// The measures' "_type" is their kind, where the usual layer knows only "Standard": the map draws
// each kind with a style of its own.
void DrawTheMeasureType(standin::SyncServer& sync, const std::string& collection) {
  // The collection must have been published before this runs, as the lookup is dereferenced at
  // once. `layer` is a copy, so the new style counts only when SetLayer() has stored it.
  featurelayer::FeatureLayerInfo layer = *sync.Collection(collection)->Info().value();
  const std::string type = DemoMeasureType(collection);
  layer.DrawingInfo.Renderer.UniqueValueInfos.push_back({.Label = type, .Value = type});
  sync.SetLayer(collection, layer);
}

double UnixSeconds(const Clock& clock) { return static_cast<double>(oqtime::ToUnix(clock.Now())); }

}  // namespace

DemoCompany::DemoCompany(DemoOptions options, const Clock& clock) : clock_(clock), servers_(clock) {
  standin::AuthServer& auth = servers_.auth();
  auth.AddOrganisation(kDemoSecondOrgNum, "Tarnvald");
  for (const auto& [org_num, name] : kContractors) auth.AddOrganisation(org_num, name);
  auth.AddUser({.mobile = kDemoAdmin,
                .email = "ingrid.bjornstad@ulvmark.invalid",
                .first_name = "Ingrid",
                .last_name = "Bjørnstad",
                .org_nums = {kOwnerOrgNum, kDemoSecondOrgNum, kContractorOrgNum},
                .admin_for = {kOwnerOrgNum, kDemoSecondOrgNum}});
  servers_.storage();
  // Nobody reads the logs of requests, which would only grow.
  servers_.sync().server().SetLogging(false);
  servers_.auth().http().SetLogging(false);
  servers_.config().http().SetLogging(false);
  servers_.storage().server().SetLogging(false);

  PublishConfiguration();
  // One reading of the clock serves all the jobs, so that their ages are counted from the same
  // moment.
  const double now = UnixSeconds(clock_);
  const std::lock_guard lock(mutex_);
  // A job's number is also its index in jobs_. With a count of 0 nothing is stored.
  for (int number = 0; number < options.jobs; ++number) {
    jobs_.push_back(MakeDemoJob(number, now));
    PutJob(jobs_.back());
  }
}

void DemoCompany::PublishConfiguration() {
  const auto measures = DemoMeasureCollections();
  std::set<std::string> published;
  // A collection that both organisations have is published in both rounds, but its name enters the
  // set once.
  for (const std::string org_num : {kOwnerOrgNum, kDemoSecondOrgNum}) {
    for (const pb::ConfigSyncCollection& collection : AdminCollectionsOf(org_num)) {
      std::vector<FieldSpec> more;
      // The rows of jobs and measures carry attributes beyond the usual layer's, so their layers
      // get these fields before a row is stored. Other collections get none.
      if (collection.name() == kJobs) more = Specs(DemoJobFields());
      if (std::ranges::count(measures, collection.name()) > 0) more = Specs(DemoMeasureFields());
      servers_.PublishLayer(collection, more);
      published.insert(collection.name());
    }
  }
  // Has to come before the definitions are copied below, so that they hold the added style too.
  for (const std::string& name : measures) DrawTheMeasureType(servers_.sync(), name);
  standin::ConfigServer& config = servers_.config();
  // A developer's configuration server is asked for every layer's definition, which then takes
  // the place of the stored one: it answers the same document.
  for (const std::string& name : published) {
    config.PutLayerDefinition(name, servers_.sync().Collection(name)->RawJSON());
  }
  config.Put(PlannerOrgFile(kOwnerOrgNum), R"({"name": "Ulvmark"})");
  config.Put(PlannerOrgFile(kDemoSecondOrgNum), R"({"name": "Tarnvald"})");
  config.Put(PlannerAppFile(), R"({"name": "Planner"})");
}

void DemoCompany::PutJob(const DemoJob& job) {
  standin::SyncServer& sync = servers_.sync();
  sync.Put(kJobs, job.global_id, job.attributes, job.where);
  for (const DemoMeasure& measure : job.measures) {
    sync.Put(measure.collection, measure.global_id, measure.attributes, measure.stand);
  }
  for (const DemoReport& report : job.reports) {
    sync.Put(kReports, report.global_id, report.attributes);
  }
}

// Steps through the jobs by 7 from index 1. With 300 jobs the indices are 1, 8, 15 and so on, and
// since 7 and 300 share no factor, each job has its turn before one comes again. The lock is held
// until the row is stored, so that jobs_ and the server see the changes in the same order.
DemoChange DemoCompany::ChangeAJob() {
  const std::lock_guard lock(mutex_);
  // The modulo below needs at least one job. Without any, the caller gets a DemoChange whose
  // fields are all empty.
  if (jobs_.empty()) return {};
  // Begins with a recent job, which the first page of a table sorted by change shows.
  DemoJob& job = jobs_[static_cast<size_t>(changes_++ * 7 + 1) % jobs_.size()];
  // There is a first measure, as MakeDemoJob() gives each job at least one. The key has the form
  // written there, such as "_UMPPlantingGeom_status".
  const std::string status = Sprintf("_%s_status", job.measures.front().collection);
  const std::vector<std::string>& statuses = DemoOrderStatuses();
  // Index 0 goes to 1, 1 to 2 and 2 to 3, while 3 and 4 start again at 0, so a change never
  // archives a job. A text that is not in the list becomes the first status; end() is tested
  // first, so that at + 1 is not formed from it. `after` thus differs from `before` in each case.
  const std::string before = job.attributes[status].AsText();
  const auto at = std::ranges::find(statuses, before);
  const std::string after =
      at == statuses.end() || at + 1 >= statuses.end() - 1 ? statuses.front() : *(at + 1);

  // `job` refers into jobs_, so this job's next turn goes on from the new status.
  job.attributes[status] = after;
  // The generated dates lie at least a day back, so a table sorted by change shows this job above
  // the untouched ones.
  job.attributes["_modified_Date"] = UnixSeconds(clock_);
  servers_.sync().Put(kJobs, job.global_id, job.attributes, job.where);
  return {.collection = kJobs,
          .global_id = job.global_id,
          .job = job.attributes["nickName"].AsText(),
          .attribute = status,
          .before = before,
          .after = after};
}

}  // namespace ovra::fixture
