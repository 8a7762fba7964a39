// How a save on a job's details page grows with the jobs that the cached jobs table holds: the
// save patches that table, and should cost about the same over 100 jobs as over 10,000 jobs with
// 30,000 measures. The floor is the store of the same job without the page.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "bench/details/save.h"
#include "devadav/features/features.h"
#include "schema/wire/wire.h"
#include "testing/app/app.h"
#include "testing/bench/timing.h"
#include "testing/company/company.h"
#include "zedavudav/adminconfig/built_in.h"
#include "zedavudav/details/details.h"
#include "zedavudav/jobpages/pages.h"
#include "zedavudav/lists/list_pages.h"

namespace ovra::details {
namespace {

constexpr int kSaves = 30;

// The admin app's list pages and details pages over the company's core; the planner's rules are
// left out, and the core stores what a page saves.
class Pages {
 public:
  explicit Pages(const appcore::Devadav& core)
      : core_(core), lists_(core.snapshot().shared_env(), adminconfig::BuiltInTables()) {
    config_.EditConfigs = adminconfig::BuiltInEditConfigs();
    DetailsTables tables;
    jobpages::AddJobPages(tables);
    engine_ = std::make_unique<Details>(state_, std::move(tables));
  }

  PageEnv Env() {
    const appstate::Snapshot app = core_.snapshot();
    return {.app = app,
            .config = config_,
            .tables = lists_.tables(),
            .contractors = lists_.contractors(),
            .language = "nb_NO",
            .store = [app](std::string_view encoded, const std::string& collection) {
              return appfeatures::SavePBSlimFeature_PBSlimFeature(app, encoded, collection).Failure;
            }};
  }

  // Fills the cache of all jobs, as the jobs page does.
  size_t CacheJobs() {
    return lists_.tables().getFullJobsTable(core_.snapshot()).value()->features.size();
  }

  // The best of the saves of one job's page, each after a change of its status.
  double SaveSeconds(int job) {
    svc::DetailsPageRequest page;
    page.set_tabletype(svc::SilviCultureJobs);
    page.mutable_jobid()->set_globalid(fixture::Company::JobId(job));
    page.mutable_jobid()->set_collection(fixture::kJobs);
    page.mutable_jobid()->set_subcollection(fixture::kStands);
    const svc::EditModelPage shown = engine_->DetailsPage(Env(), page).value();
    const svc::EditModelField* status = nullptr;
    for (const auto& section : shown.sections()) {
      for (const auto& row : section.fields()) {
        if (row.title() == "Status ordre") status = &row;
      }
    }
    if (status == nullptr) std::abort();
    double best = std::numeric_limits<double>::infinity();
    for (int save = 0; save < kSaves; ++save) {
      svc::DetailsValueChangeRequest change;
      *change.mutable_source() = status->source();
      *change.mutable_pagerequest() = page;
      change.mutable_dropdown()->set_chosenvalue(
          std::string(save % 2 == 0 ? "Kladd" : "Ordre opprettet"));
      engine_->DetailsValueChanged(Env(), change).value();
      best =
          std::min(best, fixture::Seconds([&] { engine_->DetailsValueDone(Env(), page).value(); }));
    }
    return best;
  }

  // The same job stored by the core alone.
  double FloorSeconds(int job) {
    const appstate::Snapshot app = core_.snapshot();
    const auto found =
        appfeatures::FeatureForGlobalID(app, fixture::Company::JobId(job), fixture::kJobs);
    const auto feature = wire::Decode<pb::PBSlimFeature>(found.Bytes).value();
    const auto col = app.GetSyncDb(fixture::kJobs).value()->db().GetTheCollection().value();
    const int32_t status = col->IdForAttributeName("_UMPPlantingGeom_status").value();
    double best = std::numeric_limits<double>::infinity();
    for (int save = 0; save < kSaves; ++save) {
      pb::PBSlimFeature changed = feature;
      for (pb::PBValue& entry : *changed.mutable_values()->mutable_values()) {
        if (entry.fieldid() == status)
          entry.set_stringval(std::string(save % 2 == 0 ? "Kladd" : "Arkivert"));
      }
      const std::string bytes = wire::Encode(changed).value();
      best = std::min(best, fixture::Seconds([&] {
                        appfeatures::SavePBSlimFeature_PBSlimFeature(app, bytes, fixture::kJobs);
                      }));
    }
    return best;
  }

 private:
  const appcore::Devadav& core_;
  lists::ListPages lists_;
  adminconfig::ZedaVudavConfig config_;
  editstate::EditState state_;
  std::unique_ptr<Details> engine_;
};

}  // namespace

void MeasureDetailsSave() {
  fixture::SilenceLog();
  fixture::Company company;
  company.GrowTo(100);
  Pages small(company.core());
  if (small.CacheJobs() != 100) std::abort();
  const double small_save = small.SaveSeconds(50);

  company.GrowTo(10'000);
  Pages large(company.core());
  if (large.CacheJobs() != 10'000) std::abort();
  const double large_save = large.SaveSeconds(5'000);
  const double floor = large.FloorSeconds(5'001);

  std::printf("save over 100 jobs %.2f ms, over 10,000 jobs %.2f ms; store alone %.2f ms\n",
              small_save * 1e3, large_save * 1e3, floor * 1e3);
  std::printf("details.save_growth %.2f\n", large_save / small_save);
  std::printf("details.save_floor_ratio %.2f\n", large_save / floor);
}

}  // namespace ovra::details
