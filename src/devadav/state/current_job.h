// The job that the user has open.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/task/guarded.h"
#include "base/value/record.h"
#include "schema/json/message_json.h"
#include "schema/messages/messages.h"

namespace ovra::appstate {

struct CurrentJob {
  std::shared_ptr<const pb::PBMapViewModel> PBMap;  // The map that was built for it, if any.
  std::string Collection;                           // "UMRAravadaded".
  std::string SubCollection;                        // Of the job type on show: "UMPPlantingGeom".
  std::string GlobalID;
  std::string GeomGlobalID;  // The stand that the user was last found in.
};
RECORD(CurrentJob) = {
    FIELD(PBMap, "pbMap", kOmitEmpty),
    FIELD(Collection, "collection"),
    FIELD(SubCollection, "subCollection"),
    FIELD(GlobalID, "_parentGlobalId"),
    FIELD(GeomGlobalID, "_geomGlobalId", kOmitEmpty),
};

// Holds a job, or none. Threads may share it; read it once per operation.
class CurrentJobSlot {
 public:
  std::optional<CurrentJob> Get() const { return job_.Load(); }
  void Set(CurrentJob job) { job_.Store(std::move(job)); }
  void Clear() { job_.Store(std::nullopt); }

  // These change the job that is there, if one is.
  void SetGlobalID(std::string global_id) {
    if (auto job = job_.Lock(); *job) (*job)->GlobalID = std::move(global_id);
  }
  void SetGeomGlobalID(std::string global_id) {
    if (auto job = job_.Lock(); *job) (*job)->GeomGlobalID = std::move(global_id);
  }

 private:
  task::Guarded<std::optional<CurrentJob>> job_;
};

}  // namespace ovra::appstate
