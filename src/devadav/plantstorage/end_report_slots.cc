/*
 * Enters a store's plant types in the job's end report, where a slot is a pair of attributes: the
 * plants' global id and a title. The end report is read once, GiveSlot changes its values in
 * memory type by type, and the feature is persisted after the loop if some slot was filled. A
 * lookup that fails ends the call with an error, whereas a failed write still gives success.
 */
#include "devadav/plantstorage/end_report_slots.h"

#include <optional>
#include <string>
#include <vector>

#include "base/log/log.h"
#include "model/collection/read_values.h"
#include "model/logic/write_values.h"
#include "org/orgconfig/sync_collections.h"
#include "sync/features/by_global_id.h"
#include "sync/features/persist.h"

namespace ovra::plantstorage {
namespace {

constexpr int kSlots = 4;

// Slots count from 1: slot 3 keeps its id in "_planttype3globalId" and its title in "planttype3".
std::string IdField(int slot) { return Sprintf("_planttype%dglobalId", slot); }
std::string TitleField(int slot) { return Sprintf("planttype%d", slot); }

// The first slot with that id, which is empty in a free one.
std::optional<int> SlotWith(const model::Collection& col, const pb::PBValues& end_report,
                            std::string_view plants_global_id) {
  for (int slot = 1; slot <= kSlots; ++slot) {
    if (model::StringValueForAttrNameNoErr(col, end_report, IdField(slot)) == plants_global_id) {
      return slot;
    }
  }
  return std::nullopt;
}

// Whether it changed the end report.
bool GiveSlot(const model::Collection& col, pb::PBValues& end_report,
              const StoragePlantType& type) {
  // Looking for the id first lets the call be repeated: a type that has a slot keeps it, along
  // with the title stored there, even if type.Title has changed since.
  if (const std::optional<int> slot = SlotWith(col, end_report, type.PlantsGlobalID)) {
    log::Debugf("Plant type %v found in end report (%v)", type, IdField(*slot));
    return false;
  }
  // Only the id decides what is free, so a title left in a slot without an id is overwritten.
  const std::optional<int> slot = SlotWith(col, end_report, "");
  if (!slot) {
    log::Warnf("No empty slots for plant type %v", type.Title);
    return false;
  }
  log::Debugf("Setting %v to slot %v", type, IdField(*slot));
  model::SetKeyValuesNoErr(
      col, end_report, {{IdField(*slot), type.PlantsGlobalID}, {TitleField(*slot), type.Title}});
  return true;
}

Result<std::string> EndReportCollection(const appstate::Snapshot& app, std::string_view prefix) {
  constexpr std::string_view kFeature = "SluttrapportPlanting";
  std::vector<std::string> names;
  for (const auto* entry :
       orgconfig::CollectionsForFeature(app.login().SyncConfig, kFeature, prefix)) {
    names.push_back(entry->name());
  }
  // Several matches fail just as none does, since nothing tells which collection holds the job's
  // end report.
  if (names.size() != 1) return Errorf("missing collection for %v: %v", kFeature, names);
  return names.front();
}

}  // namespace

Status ensureEndReportHasAllPlantTypes(const appstate::Snapshot& app,
                                       const PlantStorageModel& storage) {
  const std::string& job_id = storage.ParentGlobalID;
  ASSIGN_OR_RETURN(const auto dbs, app.RequireSyncDbs());
  ASSIGN_OR_RETURN(const std::string collection, EndReportCollection(app, storage.CompanyPrefix));
  // The end report is looked up by the job's own global id.
  ASSIGN_OR_RETURN(auto found, syncfeatures::PBFeatureForGlobalIDParams(*dbs, job_id, collection));
  if (!found.Feature) return Errorf("end report missing for %v in %v", job_id, collection);

  pb::PBValues& values = *found.Feature->mutable_values();
  bool changed = false;
  // `|=` evaluates GiveSlot for each type, where `changed || GiveSlot(...)` would stop after the
  // first slot filled.
  for (const StoragePlantType& type : storage.Types) changed |= GiveSlot(*found.Coll, values, type);
  if (!changed) return {};

  const auto stored = syncfeatures::PersistFeature(*dbs, values, &found.Feature->geometry(),
                                                   collection, app.login().ClientID);
  if (!stored) {
    log::Errorf("Unable to persist feature %v in %v: %v", job_id, collection, stored.error());
  }
  return {};
}

}  // namespace ovra::plantstorage
