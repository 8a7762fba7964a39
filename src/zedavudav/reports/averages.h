// The end report's table of control-count averages per stand, for planting and young-stand care
// jobs: one row per stand, each plant column the average of its counts in plants per decare and
// its share of the stand's total.
//
// A planting count belongs to the planting geometry it names, to the stand it names, or to the
// planting geometry that holds its position; a young-stand care count to the stand it names only.
// Everything here is pure apart from the read of the counts and its log lines; threads may call
// these at once, each with its own report builder.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/value/record.h"
#include "devadav/jobs/job_feature.h"
#include "documents/reports/builder.h"
#include "geo/geometry/records.h"
#include "model/collection/collection.h"
#include "schema/messages/messages.h"
#include "sync/features/search.h"

namespace ovra::reports {

// One counted value and the method it was counted by ("3-99" counts a smaller plot).
struct Count {
  std::string Type;
  double Value = 0;
};
RECORD(Count) = {FIELD(Type), FIELD(Value)};

// Plants per decare: each value times 20 for the method "3-99", else times 10, averaged; 0 for no
// values.
double perDecareAverage(const std::vector<Count>& counts);

struct PlantingCountAggregates {
  std::vector<reports::Count> Count;
  std::vector<reports::Count> Natural;
  std::vector<reports::Count> NumPlantedF;
  std::vector<reports::Count> NumPlantedG;
};
RECORD(PlantingCountAggregates) = {FIELD(Count), FIELD(Natural), FIELD(NumPlantedF),
                                   FIELD(NumPlantedG)};

// Keys are "geom:" and a planting geometry's global id, "stand:" and a stand's name or number, or
// "unknown".
struct PlantingCountAggregatesAllStands {
  std::vector<std::string> StandKeys;  // In the order the counts first named them.
  std::map<std::string, std::string> StandTitles;
  std::map<std::string, PlantingCountAggregates> Counts;
};
RECORD(PlantingCountAggregatesAllStands) = {FIELD(StandKeys), FIELD(StandTitles), FIELD(Counts)};

// The planting geometries of a job, to find the stand of a count by its position.
struct plantingStandResolver {
  std::vector<std::string> standKeys;  // Global ids, in the order of the child features.
  std::map<std::string, std::string> standTitles;
  std::map<std::string, geometry::PolygonGeometry> standPolygons;  // Multipolygons only.

  // The first stand in order whose outline holds the count's point: its key and title.
  std::optional<std::pair<std::string, std::string>> resolvePoint(
      const pb::PBSlimFeature& record) const;
};

// None without children or child collection.
std::optional<plantingStandResolver> newPlantingStandResolver(
    const pb::PBFeatures* children, const model::CollectionPtr& child_col);

// Key and title of one count; both empty when the count names no stand and lies in none.
std::pair<std::string, std::string> plantingStandKeyAndTitle(const pb::PBSlimFeature& record,
                                                             const model::Collection& col,
                                                             const plantingStandResolver* resolver);

PlantingCountAggregatesAllStands extractBestandAveragesForPlanting(
    const std::vector<pb::PBSlimFeature>& records, const pb::PBFields& fields,
    const model::Collection& col, const plantingStandResolver* resolver);

ReportTableSectionBuilder addAverageTablePlanting(ReportBuilder& builder,
                                                  const PlantingCountAggregatesAllStands& counts);

struct UnskogpleieCountAggregates {
  std::vector<Count> CountBefore;
  std::vector<Count> CountG;
  std::vector<Count> CountF;
  std::vector<Count> CountL;
  std::vector<double> HeightBeforeDecimal2;
  std::vector<double> HeightAfterDecimal2;
};
RECORD(UnskogpleieCountAggregates) = {FIELD(CountBefore),
                                      FIELD(CountG),
                                      FIELD(CountF),
                                      FIELD(CountL),
                                      FIELD(HeightBeforeDecimal2),
                                      FIELD(HeightAfterDecimal2)};

// Keys are the stands' names or numbers, as shown.
struct UnskogpleieCountAggregatesAllStands {
  std::vector<std::string> StandKeys;
  std::map<std::string, UnskogpleieCountAggregates> Counts;
};
RECORD(UnskogpleieCountAggregatesAllStands) = {FIELD(StandKeys), FIELD(Counts)};

UnskogpleieCountAggregatesAllStands extractBestandAveragesForUngskogpleie(
    const std::vector<pb::PBSlimFeature>& records, const pb::PBFields& fields,
    const model::Collection& col);

ReportTableSectionBuilder addAverageTableUngskogpleie(
    ReportBuilder& builder, const UnskogpleieCountAggregatesAllStands& counts);

// Reads the counts of `prefix` + `job_type` + "Telling" whose `parent_attribute` is the job's
// global id and adds the averages table for "Planting" and "Ungskogpleie"; nothing for other job
// types or when there are no counts. `job` gives the planting geometries; it may be null.
void createAverageControlCountsTable(const syncfeatures::SyncDbs& dbs,
                                     std::string_view job_global_id,
                                     std::string_view parent_attribute, std::string_view prefix,
                                     std::string_view job_type, ReportBuilder& builder,
                                     const jobs::JobFeature* job);

}  // namespace ovra::reports
