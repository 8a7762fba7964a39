// The picker's list with its cap lifted, built cold (the candidate caches emptied before each
// round) over jobs that each have an end report, against the floor of reading and decoding those
// rows once; and its growth from a tenth of the jobs.
#include "bench/jobslist/list_build.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/value/json.h"
#include "devadav/jobslist/view_model.h"
#include "testing/app/app.h"
#include "testing/bench/timing.h"
#include "testing/list_floor/list_floor.h"

namespace ovra::benchjobslist {
namespace {

constexpr int kRounds = 5;
constexpr char kEndReports[] = "UMSluttrapport";

// Replaces the view models with a single list. Its name must match the one that Cells() looks up,
// and its prototype cell is filled from the attributes that Jobs stores, such as _job_nrs and
// muniName.
void Configure(appdoc::Config& config) {
  config.ViewModels = ParseJson<std::vector<appdoc::ViewModel>>(R"([
    {"name": "addNewJobList", "title": "", "mode": "addNewJobPicker",
     "dataSource": {"collection": "RAravadaded", "skipJobStatusFilter": true, "valueFilter": null},
     "query": {"state": {"showCompleted": true},
               "controls": [{"id": "jobTypes", "type": "m"}, {"id": "municipalities", "type": "m"}]},
     "jobsList": {"cells": [], "protoTypeCells": {"cellId": "{{_globalId}} {{subCollection}}",
         "title": "{{_job_nrs}}", "detailsList": [{"key": "Kommune", "value": "{{muniName}}"},
                                                 {"key": "Oppdragstype", "value": "{{jobTypeTitle}}"}],
         "childDetails": []}}}])")
                          .value();
}

// `count` jobs given to the contractor, each with its planting's end report.
struct Jobs {
  // Opens both collections, puts all rows on the server and then syncs each collection once. The
  // app's user is the contractor whose organisation number the jobs carry.
  explicit Jobs(int count) : app({.user = fixture::kContractor, .config = Configure}) {
    const auto jobs = app.Open(fixture::kJobs);
    const auto reports = app.Open(kEndReports);
    for (int i = 0; i < count; ++i) {
      const std::string id = "job-" + std::to_string(i);
      // The order number falls as the id rises: with 300 jobs, job-0 gets 300 and job-299 gets 1.
      // Sorting upwards by it therefore has to reverse the order in which the jobs were put.
      app.servers().sync().Put(fixture::kJobs, id,
                               {{"_job_nrs", Sprintf("%d (Planting)", 10000 + i)},
                                {"muniName", i % 2 ? "Nes" : "Åmot"},
                                {"orderPrioNumPL", count - i},
                                {"_workTeamOrgNumPL", fixture::kContractorOrgNum}},
                               geometry::Point{300'000.0 + 10 * i, 6'700'000});
      // The report's id joins the job's id and the stands collection with an underscore, and
      // _parentGlobalId points back to the job, so each job has exactly one report.
      app.servers().sync().Put(kEndReports, id + "_" + fixture::kStands,
                               {{"_parentGlobalId", id}, {"workStatus", "Started"}});
    }
    // Aborts if either sync fails, since a list over missing rows would be timed as a fast one.
    if (!jobs->TriggerSync({}) || !reports->TriggerSync({})) std::abort();
  }

  // Builds the list and returns its number of cells. A failed build, or one without a list or
  // cells, aborts and does not count as zero.
  size_t Cells() const {
    const auto built = jobslist::jobsListViewModel(
        app, {.ViewModel = app.env().Config.GetViewModel("addNewJobList").value()}, "");
    if (!built || !built->JobsList || !built->JobsList->Cells) std::abort();
    return built->JobsList->Cells->size();
  }

  double Build() const {
    return fixture::BestSeconds(kRounds, [&] {
      // Emptied inside every round: otherwise the later rounds would find the candidates cached,
      // and the best time would be that of a warm build. The clearing itself is part of the time.
      app.env().jobsListCaches.clearJobsListCandidateCache();
      benchmark::DoNotOptimize(Cells());
    });
  }

  // Every job and end report, decoded to its texts and geometry.
  double ReadOnce() const {
    // Reads the same two collections that the list draws on, so the ratio shows what building adds
    // to reading.
    return fixture::BestSeconds(kRounds, [&] {
      benchmark::DoNotOptimize(
          fixture::DecodeEveryRow(app.snapshot(), {fixture::kJobs, kEndReports}));
    });
  }

  fixture::App app;
};

}  // namespace

void MeasureListBuild() {
  fixture::SilenceLog();
  const Jobs small(300);
  // The count shows that every job got a cell, so no cap or filter shortened the list. This call
  // also runs one build before the timing, so cold refers to the candidate caches alone.
  if (small.Cells() != 300) std::abort();
  const double small_build = small.Build();
  const Jobs large(3000);
  if (large.Cells() != 3000) std::abort();
  const double large_build = large.Build();
  const double read = large.ReadOnce();
  std::printf("3000 jobs: first build %.4f s, reading %.4f s; 300 jobs: first build %.4f s\n",
              large_build, read, small_build);
  std::printf("jobslist.cold_ratio %.2f\n", large_build / read);
  // Ten times the jobs, so a build that is linear in them gives about 10.
  std::printf("jobslist.growth %.2f\n", large_build / small_build);
}

}  // namespace ovra::benchjobslist
