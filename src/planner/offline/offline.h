// The planner's map areas prepared for offline use, whose tiles are kept in the caching proxy's
// map cache under the area's id, and whose list is the key/value item "offline_areas". Threads may
// call at once.
#pragma once

#include <atomic>
#include <string>
#include <utility>

#include "base/error/error.h"
#include "planner/planner/env.h"
#include "planner/planner/results.h"
#include "proxy/tiles/prep_manager.h"
#include "schema/messages/messages.h"

namespace ovra::planner {

inline constexpr char kOfflineAreasKey[] = "offline_areas";

// Starts fetching the raster and vector tiles of the organisation's map layers over the rectangle
// (EPSG:25833) into the map cache, tagged with the area id, and answers at once. Fails only with
// "Mangler server konfig" when the map-services document cannot be had. Every progress report
// reaches the host; the complete one, or the end of a preparation without tiles, records the area
// (see persistPreparedOfflineArea).
// Preparations may run at once: each is recorded when it completes.
BoolResult PrepareOffline(PlannerEnv& env, const PlannerStatePtr& state, const std::string& area_id,
                          double xmin, double ymin, double xmax, double ymax);

// What a preparation reports to: passes each report to the host, and records the area once the
// report says that every tile is handled. It owns what it needs and is called from the
// preparation's workers, one at a time.
class OfflineProgress final : public tiles::IPrepareProgress {
 public:
  // For the preparation of `area_id`, begun now.
  OfflineProgress(PlannerEnv& env, PlannerStatePtr state, const std::string& area_id);
  void Progress(const pb::PBPrepareOffline& report) override;

  // Whether a complete report was recorded.
  bool Recorded() const { return recorded_; }

 private:
  PlannerEnv& env_;
  const PlannerStatePtr state_;
  std::atomic<bool> recorded_ = false;
  const int64_t deletions_;  // Of the area, when its preparation began.
};

// The stored list, empty when nothing was prepared.
Result<pb::PBPrepareOfflineList> preparedOfflineAreas(PlannerEnv& env,
                                                      const PlannerStatePtr& state);

// Records a finished area: it replaces the entry of the same id in its place, or is appended.
// An area is ready when its entry's Progress equals its Total. One with failed tiles is recorded
// unfinished: its Progress counts the tiles that came and its Failures those that did not, and
// preparing it again replaces the entry. Recordings at once are serialized by the env's
// offline-areas lock, so none is lost.
Status persistPreparedOfflineArea(PlannerEnv& env, const PlannerStatePtr& state,
                                  const pb::PBPrepareOffline& area);

// The stored list's bytes as they are, unfinished areas among them; empty when nothing was
// prepared.
ByteResult PreparedOfflineAreas_PBPrepareOfflineList(PlannerEnv& env, const PlannerStatePtr& state);

// Deletes the area's map tiles, then its entry. Only rows of the map cache with that tag are
// deleted, and an empty id deletes no tiles: every untagged row of the store has the empty tag.
// When the list cannot be changed, the tiles are gone and the entry stays.
BoolResult DeleteFromPreparedOffline(PlannerEnv& env, const PlannerStatePtr& state,
                                     const std::string& area_id);

// Deletes every cached map tile, then the list of prepared areas. Fails with "sletting feilet";
// the list stays when the tiles could not be deleted. A preparation still running records nothing.
BoolResult DeleteAllCachedMapData(PlannerEnv& env, const PlannerStatePtr& state);

}  // namespace ovra::planner
