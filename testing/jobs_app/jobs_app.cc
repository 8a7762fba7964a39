/*
 * Sets up the admin application's list pages over a test application, and supplies the features of
 * two jobs to fill them. The constructor opens the job collection and its children, builds the
 * pages from a snapshot and registers them as the environment's observer. Tests then bring in
 * features through Pull(), one by one or with AddTwoJobs().
 */
#include "testing/jobs_app/jobs_app.h"

#include <utility>

#include "devadav/hooks/reporter.h"
#include "zedavudav/adminconfig/built_in.h"

namespace ovra::fixture {

std::vector<tables::TableConfig> ListColumns() { return adminconfig::BuiltInTables(); }

namespace {

// The callback is made inside a function because the options are put together before the App base,
// and so its environment, exists.
AppOptions AdminApp() {
  return {.app_name = "Zedavudav",
          .registry = [](const appstate::EnvironmentPtr& env, appstate::Login&,
                         syncdbs::SyncDbsOptions& registry) {
            registry.Callback = std::make_shared<apphooks::Reporter>(env);
          }};
}

}  // namespace

JobsApp::JobsApp() : App(AdminApp()) {
  Open(kJobs, JobFields());
  // The children are taken from the login's configuration, so the collections opened here follow
  // what it lists under the job collection.
  for (const auto& child : orgconfig::Children(env().login()->SyncConfig, kJobs)) {
    Open(child.collectionname(), MeasureFields());
  }
  pages_ = std::make_shared<lists::ListPages>(snapshot().shared_env(), ListColumns());
  // Comes last, so that the observer is complete when the first change reaches it.
  env().observer.Store(pages_);
}

// This body runs before pages_ and the App base are destroyed, so the observer is withdrawn while
// the environment still exists.
JobsApp::~JobsApp() { env().observer.Store(nullptr); }

void JobsApp::Pull(const std::string& collection, const std::string& global_id, ValueMap attributes,
                   const std::optional<geometry::Geometry>& geom) {
  Put(collection, global_id, std::move(attributes), geom);
}

void JobsApp::AddTwoJobs() {
  // Each call of TwoJobs() builds a new list, so the attributes can be moved out of it.
  for (ServerFeature& feature : TwoJobs()) {
    Pull(feature.collection, feature.global_id, std::move(feature.attributes), feature.geom);
  }
}

std::vector<FieldSpec> JobFields() {
  return {{"_UMPUngskogpleieGeom_status"},
          {"_UMPPlantingGeom_coord"},
          {"_UMPPlantingGeom_invoice_comment"},
          {"_verifiedSent_Date", "Double"},
          {"_verifiedSigned_Boolean", "Integer"}};
}

std::vector<FieldSpec> MeasureFields() { return {{"_job_nr"}, {"start"}}; }

std::vector<ServerFeature> TwoJobs() {
  // Measures point to their job by "_parentGlobalId", so the ids must agree. "stand-2" has no
  // geometry and only "stand-1" has a job number, which gives tests both cases.
  return {
      {kJobs,
       "job-1",
       {{"forestOwnerName", "Bjørn Sæther"},
        {"_modified_Date", 1'700'000'000.0},
        {"_UMPPlantingGeom_status", "Bestilt"},
        {"_UMPPlantingGeom_coord", "Kari"},
        {"_UMPPlantingGeom_invoice_comment", "Halv pris"},
        {"_UMPUngskogpleieGeom_status", "Oppdrag ferdig"},
        {"_verifiedSigned_Boolean", 1},
        {"_workTeamOrgNumPL", kContractorOrgNum}}},
      {kJobs,
       "job-2",
       {{"forestOwnerName", "Åse Lien"},
        {"_modified_Date", 1'710'000'000.0},
        {"_workTeamOrgNumPL", kContractorOrgNum}}},
      {kStands,
       "stand-1",
       {{"_parentGlobalId", "job-1"},
        {"_type", "Planting"},
        {"_job_nr", "1001"},
        {"start", "Våren 2025"}},
       Rectangle(kStandCorner, 100, 100)},
      {kClearings,
       "stand-2",
       {{"_parentGlobalId", "job-1"}, {"_type", "Ungskogpleie"}, {"start", "Høsten 2024"}}},
      {kStands,
       "stand-3",
       {{"_parentGlobalId", "job-2"}, {"_type", "Planting"}, {"start", "Våren 2024"}},
       Rectangle({301'000, 6'700'000}, 100, 100)},
  };
}

std::vector<std::string> RowIds(const svc::TableResponse& table) {
  std::vector<std::string> ids;
  for (const svc::TableRow& row : table.rows()) {
    // Keeps the order of the rows, so that a test can check sorting too. A row without a
    // sub-collection ends in the slash, as in "job-1/".
    ids.push_back(row.jobid().globalid() + "/" + row.jobid().subcollection());
  }
  return ids;
}

}  // namespace ovra::fixture
