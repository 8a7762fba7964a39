// The planner's save of a changed measure, over an organisation with many jobs, against the floor
// of one write of the same feature into its database.
//
//   plannersave.measure_ratio  the save through the pipeline over the bare write, at 10,000 jobs
//   plannersave.growth         the save at 10,000 jobs over the save at 1,000
#include "bench/plannersave/plannersave.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/oqtime/clock.h"
#include "geo/geometry/encoding.h"
#include "planner/featuresave/featuresave.h"
#include "schema/wire/wire.h"
#include "testing/app/layers.h"
#include "testing/bench/timing.h"
#include "testing/collection/collection.h"
#include "testing/planner/planner.h"

namespace ovra {
namespace {

// Every job has one measure in each.
constexpr const char* kMeasures[] = {"UMPPlantingGeom", "UMPUngskogpleieGeom",
                                     "UMPMarkberedningGeom"};
// Rows are saved in batches of at most this many jobs for each collection.
constexpr int kJobsPerSave = 500;
// Saves in a round; three rounds make 600 saves for each printed time.
constexpr int kSaves = 200;
constexpr int kRounds = 3;
constexpr char kServerClientId[] = "s";  // Its rows are not pushed.

// The job's number in eight hex digits, which keeps the ids distinct: job 500 becomes
// 000001f4-0000-4000-8000-000000000000, and its first measure has the same id with "-0" at the
// end.
std::string JobId(int job) { return Sprintf("%08x-0000-4000-8000-000000000000", job); }
std::string MeasureId(int job, int measure) { return Sprintf("%s-%d", JobId(job), measure); }

// Jobs are 10 apart but stands 80 wide, so a stand overlaps those of nearby jobs. The three
// measures lie 200 apart and are 60 high, so they stay clear of each other.
geometry::Geometry Stand(int job, int measure) {
  return fixture::Rectangle({300'000.0 + 10 * job, 6'700'000.0 + 200 * measure}, 80, 60);
}

// An organisation that grows in place between measurements. Both timings change one measure of an
// existing job, so GrowTo must have passed that job's number first.
class Company {
 public:
  Company() {
    for (const char* measure : kMeasures) app_.Open(measure);
    app_.Open(fixture::kJobs);
  }

  // Adds jobs jobs_ to jobs - 1, and does nothing if there are that many already. Going from 0 to
  // 1,000 takes two batches. Save starts at jobs_, so jobs_ may move on only when all four
  // collections have the batch.
  void GrowTo(int jobs) {
    while (jobs_ < jobs) {
      const int end = std::min(jobs, jobs_ + kJobsPerSave);
      // A measure of -1 stands for the job itself, in Save and in Attributes.
      Save(fixture::kJobs, -1, end);
      for (int m = 0; m < 3; ++m) Save(kMeasures[m], m, end);
      jobs_ = end;
    }
  }

  // The median of the best of a few rounds, in seconds per save.
  double PipelineSeconds(int job) {
    return Saves([&](int n) {
      // Encoded before the clock starts, since making the message is the caller's work and not the
      // save's.
      const std::string bytes = Encoded(job, n);
      const Duration start = SystemClock().Monotonic();
      const planner::ByteResult saved =
          planner::SavePBSlimFeature_PBSlimFeature(app_.env(), app_.state(), bytes, kMeasures[0]);
      const Duration took = SystemClock().Monotonic() - start;
      if (!saved.Failure.empty()) std::fprintf(stderr, "%s\n", saved.Failure.c_str());
      return took;
    });
  }

  // Writes the same measure with the same kind of change straight into its database. The values
  // and the stand are made outside the clock, so only the write is timed.
  double FloorSeconds(int job) {
    const auto client = app_.Open(kMeasures[0]);
    const auto col = client->db().GetTheCollection().value();
    const geometry::Geometry stand = Stand(job, 0);
    return Saves([&](int n) {
      const pb::PBValues values = fixture::ValuesOf(*col, Attributes(job, 0, n));
      const Duration start = SystemClock().Monotonic();
      client->db()
          .InsertOrUpdateGeometry({}, MeasureId(job, 0), values, &stand, app_.state()->clientId)
          .value();
      return SystemClock().Monotonic() - start;
    });
  }

 private:
  // Only `comment` depends on `change`, so two saves of a measure differ in that one text. A job's
  // own row ignores `change`.
  ValueMap Attributes(int job, int measure, int change) const {
    if (measure < 0) {
      return {{"_globalId", JobId(job)},
              {"forestOwnerName", Sprintf("Bjørn Sæther %d", job)},
              {"_workTeamOrgNumPL", fixture::kContractorOrgNum},
              {"_job_nrs", Sprintf("%d (Planting)", 20250000 + job)}};
    }
    return {{"_globalId", MeasureId(job, measure)},
            {"_parentGlobalId", JobId(job)},
            {"_type", "Standard"},
            {"_job_nr", 20250000 + job},
            {"_number", measure + 1},
            {"_title", Sprintf("Standard %d", measure + 1)},
            {"_workTeamOrgNumPL", fixture::kContractorOrgNum},
            {"plants_per_da", 200},
            {"start", 1.8e9},
            {"comment", Sprintf("Endring %d", change)}};
  }

  // Writes one batch, jobs jobs_ up to but not including `end`, to one collection. Jobs go in
  // without a geometry, measures with their stand.
  void Save(const char* collection, int measure, int end) {
    const auto client = app_.Open(collection);
    const auto col = client->db().GetTheCollection().value();
    std::vector<store::InsertOrUpdateItem> items;
    for (int job = jobs_; job < end; ++job) {
      items.push_back({measure < 0 ? JobId(job) : MeasureId(job, measure),
                       fixture::ValuesOf(*col, Attributes(job, measure, 0)),
                       measure < 0 ? std::nullopt : std::optional(Stand(job, measure)),
                       kServerClientId});
    }
    client->db().BulkSave({}, items).status.value();
  }

  // The feature as SavePBSlimFeature_PBSlimFeature takes it, with its geometry as JSON text.
  // Decoding both is therefore part of the pipeline's time, while the floor gets its values and
  // geometry ready made.
  std::string Encoded(int job, int change) {
    const auto col = app_.Open(kMeasures[0])->db().GetTheCollection().value();
    pb::PBSlimFeature feature;
    *feature.mutable_values() = fixture::ValuesOf(*col, Attributes(job, 0, change));
    feature.mutable_geometry()->set_geom(geometry::GeomToAgsJson(Stand(job, 0)).value());
    return wire::Encode(feature).value();
  }

  // Each save changes the measure: `save(n)` makes change n and answers how long its save took.
  // The events are let go of as they come.
  template <class Save>
  double Saves(const Save& save) {
    // The count runs on across rounds and calls, so no save repeats the comment of an earlier one
    // and each has a real change to store.
    return fixture::BestMedianSeconds(kRounds, kSaves, [&] {
      const Duration took = save(++changes_);
      // Done after `took` is measured, so emptying the events every 50 saves does not count
      // towards the time returned.
      if (changes_ % 50 == 0) app_.events().Take();
      return took;
    });
  }

  fixture::PlannerApp app_;
  int jobs_ = 0;
  int changes_ = 0;
};

}  // namespace

// Jobs 500 and 5,000 lie in the middle of what is stored at each size. The floor is taken last, at
// 10,000 jobs, to match the larger of the two saves.
void MeasurePlannerSave() {
  fixture::SilenceLog();
  Company company;
  company.GrowTo(1'000);
  const double small = company.PipelineSeconds(500);
  company.GrowTo(10'000);
  const double large = company.PipelineSeconds(5'000);
  const double floor = company.FloorSeconds(5'000);
  std::printf("plannersave.save_ms_1000_jobs %.3f\n", small * 1e3);
  std::printf("plannersave.save_ms_10000_jobs %.3f\n", large * 1e3);
  std::printf("plannersave.write_ms %.3f\n", floor * 1e3);
  std::printf("plannersave.measure_ratio %.2f\n", large / floor);
  // There are ten times as many jobs, so about 1 means that a save does not depend on their
  // number, and about 10 that it goes through them all.
  std::printf("plannersave.growth %.2f\n", large / small);
}

}  // namespace ovra
