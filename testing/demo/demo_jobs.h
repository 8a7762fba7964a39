// The silviculture jobs of the demo's invented forest owner: who owns the forest, where it lies,
// which measures are ordered and how far the contractor has got. They are made from tables of
// names, so that a number always gives the same job.
//
//   for (int n = 0; n < 300; ++n) {
//     const fixture::DemoJob job = fixture::MakeDemoJob(n);
//     server.Put(fixture::kJobs, job.global_id, job.attributes, job.where);
//   }
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/value/value.h"
#include "geo/geometry/geometry.h"

namespace ovra::fixture {

// One measure of a job: a stand in one of the measure collections.
struct DemoMeasure {
  std::string collection;  // "UMPPlantingGeom"
  std::string global_id;
  ValueMap attributes;
  geometry::Geometry stand;
};

// The contractor's report on a measure, in "UMSluttrapport".
struct DemoReport {
  std::string global_id;  // The job's global id, "_" and the measure's collection.
  ValueMap attributes;
};

struct DemoJob {
  std::string global_id;
  ValueMap attributes;  // For the job collection, fixture::kJobs.
  geometry::Point where;
  std::vector<DemoMeasure> measures;  // One to three.
  std::vector<DemoReport> reports;
};

// The measure collections that the jobs use, and the attributes that the job collection and they
// need beyond those of AppLayer().
const std::vector<std::string>& DemoMeasureCollections();
std::vector<std::string> DemoJobFields();
std::vector<std::string> DemoMeasureFields();
// What the "_type" of the measures in one of those collections says: "Planting".
std::string DemoMeasureType(std::string_view collection);

// Job `number`, counted from 0. Its times lie in the years before `now_seconds`.
DemoJob MakeDemoJob(int number, double now_seconds);

// The order statuses in the sequence that a measure goes through.
const std::vector<std::string>& DemoOrderStatuses();

}  // namespace ovra::fixture
