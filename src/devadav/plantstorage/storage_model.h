// The plant store that a planting job draws from: what it holds, what has been taken out and put
// back, and what the job needs. The records are plain values.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/value/json_writer.h"
#include "base/value/record.h"
#include "devadav/state/snapshot.h"
#include "model/collection/collection.h"
#include "schema/messages/messages.h"

namespace ovra::plantstorage {

struct StoragePlantType {
  std::string Title;           // Tree kind, provenance and plant type.
  std::string PlantsGlobalID;  // Of the store's feature for these plants.

  auto operator<=>(const StoragePlantType&) const = default;
};
RECORD(StoragePlantType) = {FIELD(Title, "title"), FIELD(PlantsGlobalID, "plantsGlobalId")};

struct PlantStorageDelta {
  std::string Title;     // Who registered it.
  std::string SubTitle;  // The date and the comment.
  double When = 0;       // Seconds since 1970.
  int64_t Count = 0;     // See delta_sign.h.
};
RECORD(PlantStorageDelta) = {
    FIELD(Title, "title"),
    FIELD(SubTitle, "subTitle"),
    FIELD(When, "when"),
    FIELD(Count, "count"),
};

struct RequiredPlants {
  std::string Title;
  int64_t Count = 0;
};
RECORD(RequiredPlants) = {FIELD(Title, "title", kOmitEmpty), FIELD(Count, "count")};

using StorageDeltas = std::map<StoragePlantType, std::vector<PlantStorageDelta>>;
using RequiredPlantsByTitle = std::map<std::string, RequiredPlants>;

struct PlantStorageModel {
  std::string GlobalID;    // The job's.
  std::string Collection;  // The job's.
  std::vector<StoragePlantType> Types;
  StorageDeltas Deltas;  // For each of `Types`, newest first.
  RequiredPlantsByTitle Required;
  std::string CompanyPrefix;
  std::string LocationGlobalID;  // The store's.
  std::string ParentGlobalID;    // The same as `GlobalID`.
  std::string UserName;          // For the caller to fill.
  model::CollectionPtr PlantCol;
  std::optional<pb::PBFeature> PlantFeat;  // The store; none when it is not on this device.
};
// For the log. "deltas" is keyed by the plants' global id, and "plantCol" is the collection's name.
void MarshalJSON(JsonWriter& writer, const PlantStorageModel& storage);

// None when there is no such job or it has no store. It also gives each of the store's plant types
// one of the four slots of the job's end report, and only logs when it cannot. Any thread may call
// this.
Result<std::optional<PlantStorageModel>> getPlantStorageModel(const appstate::Snapshot& app,
                                                              std::string_view job_global_id,
                                                              std::string_view job_collection);

}  // namespace ovra::plantstorage
