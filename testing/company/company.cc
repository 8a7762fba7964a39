#include "testing/company/company.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <vector>

#include "devadav/core/process.h"
#include "org/syncconfig/built_in.h"
#include "sync/jobs/sync_filter.h"
#include "testing/app/app.h"

namespace ovra::fixture {
namespace {

// Bounds how many rows, with their geometries, are held in memory for one save.
constexpr int kJobsPerSave = 500;
constexpr int kStandVertices = 24;
constexpr char kServerClientId[] = "s";  // Its rows are not pushed.

// A 24-sided ring with a radius of 80, rounded to one decimal. Each job's stand lies 10 further
// along the first axis, so neighbours overlap.
geometry::Geometry Stand(int job) {
  geometry::Ring ring;
  for (int i = 0; i <= kStandVertices; ++i) {
    // The remainder makes the 25th point repeat the first exactly, which closes the ring.
    const double angle = 2 * std::numbers::pi * (i % kStandVertices) / kStandVertices;
    ring.push_back({300'000 + 10 * job + std::round(800 * std::cos(angle)) / 10,
                    6'700'000 + std::round(800 * std::sin(angle)) / 10});
  }
  return geometry::MultiPolygon{{geometry::Polygon{{ring}}}};
}

// Every name here and in StandAttributes must be an attribute of its collection, since ValuesOf
// ends the process on an unknown one.
ValueMap JobAttributes(int job) {
  ValueMap attributes = {{"_globalId", Company::JobId(job)},
                         {"forestOwnerName", Sprintf("Bjørn Sæther %d", job)},
                         {"nickName", Sprintf("Åslia %d", job)},
                         {"muniName", "Ringerike"},
                         {"_created_Date", 1.6e9 + job},
                         {"_modified_Date", 1.7e9 + job * 7919 % 100'000},
                         {"_workTeamOrgNumPL", fixture::kContractorOrgNum}};
  for (const char* measure : kMeasures) attributes[Sprintf("_%s_status", measure)] = "Bestilt";
  return attributes;
}

ValueMap StandAttributes(int job) {
  return {{"_globalId", Company::StandId(job)},
          {"_parentGlobalId", Company::JobId(job)},
          {"_type", "Planting"},
          {"_job_nr", Sprintf("%d", 10'000 + job)},
          {"start", "Våren 2099"}};
}

// Writes the jobs from `from` up to but not including `to`, as one bulk save. Only stands get a
// geometry.
void Save(const appstate::Snapshot& app, const std::string& collection, int from, int to) {
  const auto client = app.GetSyncDb(collection).value();
  const auto col = client->db().GetTheCollection().value();
  const bool is_job = collection == fixture::kJobs;
  std::vector<store::InsertOrUpdateItem> items;
  for (int job = from; job < to; ++job) {
    const ValueMap attributes = is_job ? JobAttributes(job) : StandAttributes(job);
    items.push_back({attributes.at("_globalId").AsText(), fixture::ValuesOf(*col, attributes),
                     is_job ? std::nullopt : std::optional(Stand(job)), kServerClientId});
  }
  client->db().BulkSave({}, items).status.value();
}

}  // namespace

// The number is written in hexadecimal: job 10 is 0000000a-0000-4000-8000-000000000000.
std::string Company::JobId(int job) { return Sprintf("%08x-0000-4000-8000-000000000000", job); }
// Depends on the job alone, so a job's stands have the same id in all the collections of
// kMeasures.
std::string Company::StandId(int job) { return JobId(job) + "-stand"; }

Company::Company() {
  servers_.storage();
  std::vector<fixture::FieldSpec> statuses;
  for (const char* measure : kMeasures) {
    // These fields must match the status names that JobAttributes fills in; both are made from
    // kMeasures.
    statuses.push_back({Sprintf("_%s_status", measure)});
    servers_.PublishLayer(measure, {{"_job_nr"}, {"start"}});
  }
  servers_.PublishLayer(fixture::kJobs, statuses);
  const std::vector<std::string> org_nums = {fixture::kOwnerOrgNum};
  servers_.PublishLayers(syncconfig::HardCodedSyncConfig(syncconfig::kAdminAppName, true, org_nums)
                             ->Build(std::vector<std::string>{"UM"})
                             .collections);

  appcore::StartOptions options;
  options.DataFolder = dir_.path();
  options.Config = servers_.AppConfig(syncconfig::kAdminAppName);
  options.isTestBuild = true;
  options.syncFilter = [](auto&, const auto&) {
    return std::make_shared<jobsync::SyncFilter>(std::set<std::string>(), jobsync::AllowAll);
  };
  options.configClient = appcore::NewConfigClient(http::SplitUrl(servers_.config().url())).value();
  core_ = appcore::InitAndStart(std::move(options)).value();
  core_->SetAuthToken(servers_.auth().IssueToken(fixture::kOwner)).value();
}

void Company::GrowTo(int jobs) {
  // One snapshot serves all batches. Growing from 0 to 1200 saves jobs 0 to 499, 500 to 999 and
  // 1000 to 1199; asking for no more than there are does nothing.
  const appstate::Snapshot app = core_->snapshot();
  while (jobs_ < jobs) {
    const int end = std::min(jobs, jobs_ + kJobsPerSave);
    Save(app, fixture::kJobs, jobs_, end);
    for (const char* measure : kMeasures) Save(app, measure, jobs_, end);
    // Moved on only after the jobs and their stands are saved, so the next batch or call continues
    // from there.
    jobs_ = end;
  }
}

}  // namespace ovra::fixture
