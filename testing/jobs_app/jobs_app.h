// The admin application's list pages over a logged-in core, with Ulvmark's job collections open.
// What a sync brings in is announced to the core, as it is after a real login.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testing/app/app.h"
#include "zedavudav/lists/list_pages.h"

namespace ovra::fixture {

inline constexpr char kClearings[] = "UMPUngskogpleieGeom";

// The admin application's built-in tables.
std::vector<tables::TableConfig> ListColumns();

// The fields beyond AppLayer()'s that the two jobs fill: of the job collection, and of each of
// its child collections.
std::vector<FieldSpec> JobFields();
std::vector<FieldSpec> MeasureFields();

// One feature as the sync server has it.
struct ServerFeature {
  std::string collection;
  std::string global_id;
  ValueMap attributes;
  std::optional<geometry::Geometry> geom;
};

// Bjørn's "job-1" has a planting and a clearing, and the newer "job-2" of Åse has a planting. The
// jobs come before their measures.
std::vector<ServerFeature> TwoJobs();

class JobsApp : public App {
 public:
  JobsApp();
  ~JobsApp();

  lists::ListPages& pages() const { return *pages_; }

  // As Put(): the feature arrives through a sync, which the core announces.
  void Pull(const std::string& collection, const std::string& global_id, ValueMap attributes,
            const std::optional<geometry::Geometry>& geom = std::nullopt);

  // Pulls TwoJobs().
  void AddTwoJobs();

 private:
  std::shared_ptr<lists::ListPages> pages_;
};

// Each row as "GLOBAL_ID/SUB_COLLECTION".
std::vector<std::string> RowIds(const svc::TableResponse& table);

}  // namespace ovra::fixture
