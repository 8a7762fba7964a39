/*
 * Builds the model of a planting job's plant store from the synced databases, and writes it as
 * JSON. The job leads to the store's id, the id to the store's plants, and each plant type to its
 * changes, so these are read in that order; what the job needs is summed from its stands. Last,
 * the finished model is used to fill slots in the end report. Most failures end the call, but a
 * failed read of one type's changes, or trouble with the end report, is only logged.
 */
#include "devadav/plantstorage/storage_model.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "base/log/log.h"
#include "base/mustache/mustache.h"
#include "base/text/strings.h"
#include "base/value/number.h"
#include "devadav/jobs/job_feature.h"
#include "devadav/plantstorage/end_report_slots.h"
#include "model/collection/read_values.h"
#include "model/messages/report_values.h"
#include "org/orgconfig/sync_collections.h"
#include "schema/json/message_json.h"
#include "sync/features/by_global_id.h"
#include "sync/features/indexed.h"

namespace ovra::plantstorage {
namespace {

using appstate::Snapshot;
using syncfeatures::PBFeaturesForIndexedStringAttributeValue;

constexpr std::string_view kPlantTitle = "{{tree_kind}} {{proveniens}} {{plant_type}}";
constexpr std::string_view kNoTreeKind = "(Tretype mangler)";
constexpr std::string_view kNoPlantType = "(Plantetype mangler)";
constexpr std::string_view kNoProvenance = "(Proveniens mangler)";

// For the templates of this file, which all parse. What they make is text to show and to store in
// the end report, not to put in a page: escaped, "Gran & furu" would be "Gran &amp; furu".
std::string Render(std::string_view own_template, const ValueMap& shown) {
  return mustache::Render(own_template, shown, mustache::Mode::kRaw).value();
}

// The company's one collection for the app feature.
Result<std::string> StorageCollection(const Snapshot& app, std::string_view feature,
                                      std::string_view prefix) {
  // Several matches are refused as well as none. The error has the same text for each feature, so
  // the log line is what tells which feature and prefix it was.
  const auto found = orgconfig::CollectionsForFeature(app.login().SyncConfig, feature, prefix);
  if (found.size() == 1) return found.front()->name();
  log::Warnf("Unable to get collection for %v with prefix %v", feature, prefix);
  return Errorf("bad config for plantelager planter");
}

// The order of the result matters later: free slots in the end report are handed out in it, so
// when there are too few, the last types go without.
Result<std::vector<StoragePlantType>> storagePlants(const Snapshot& app, std::string_view prefix,
                                                    std::string_view store_global_id) {
  log::Debugf("Fetching storage plants for %v %v", prefix, store_global_id);
  ASSIGN_OR_RETURN(const auto collection, StorageCollection(app, "PlantelagerPlanter", prefix));
  ASSIGN_OR_RETURN(const auto plants,
                   PBFeaturesForIndexedStringAttributeValue(*app.SyncDbs(), "_locationGlobalId",
                                                            store_global_id, collection));
  log::Debugf("Found %v features", plants.Features.features_size());

  std::vector<StoragePlantType> types;
  for (const pb::PBSlimFeature& plant : plants.Features.features()) {
    ValueMap shown = model::ReportValues(plants.Coll->Fields, plant.values());
    // try_emplace fills in only a name that is absent, so a value that is present but blank stays
    // as it is. Provenance gets no placeholder: plants with none of the three fields become
    // "(Tretype mangler)  (Plantetype mangler)", with two spaces.
    shown.try_emplace("tree_kind", kNoTreeKind);
    shown.try_emplace("plant_type", kNoPlantType);
    // The id is what changes and slots are matched on, so one plant whose id cannot be read fails
    // the whole list.
    ASSIGN_OR_RETURN(std::string id, model::GlobalIdFromValues(*plants.Coll, plant.values()));
    types.push_back({.Title = Render(kPlantTitle, shown), .PlantsGlobalID = std::move(id)});
  }
  return types;
}

// The texts come from the values as shown to a reader, but the time and the count are read from
// the stored values, since the time is sorted on as a number. The parentheses belong to the
// template, so an empty comment leaves "()".
PlantStorageDelta ToDelta(const model::Collection& col, const pb::PBValues& count) {
  const ValueMap shown = model::ReportValues(col.Fields, count);
  return {.Title = Render("{{_modifiedByName}}", shown),
          .SubTitle = Render("{{_created_Date}} ({{{comment}}})", shown),
          .When = model::DoubleValueForAttrNameNoErr(col, count, "_created_Date"),
          .Count = model::IntValueForAttrNameNoErr(col, count, "delta")};
}

// A failed read gives an empty list, so one type's trouble does not cost the others their changes.
// To the caller it looks the same as a type without changes; only the log tells them apart.
std::vector<PlantStorageDelta> DeltasOf(const Snapshot& app, std::string_view collection,
                                        const StoragePlantType& type) {
  const auto counts = PBFeaturesForIndexedStringAttributeValue(*app.SyncDbs(), "_plantsGlobalId",
                                                               type.PlantsGlobalID, collection);
  if (!counts) {
    log::Errorf("Unable to get plants for %v: %v", type.Title, counts.error());
    return {};
  }
  log::Debugf("Found %v storage deltas for %v %v", counts->Features.features_size(),
              type.PlantsGlobalID, type.Title);
  std::vector<PlantStorageDelta> deltas;
  for (const pb::PBSlimFeature& count : counts->Features.features()) {
    deltas.push_back(ToDelta(*counts->Coll, count.values()));
  }
  // Newest first: times 10, 30, 20 become 30, 20, 10. Being stable, the sort leaves changes with
  // equal times in the order they were read.
  std::ranges::stable_sort(deltas, std::greater(), &PlantStorageDelta::When);
  return deltas;
}

Result<StorageDeltas> storageDeltas(const Snapshot& app, std::string_view prefix,
                                    const std::vector<StoragePlantType>& types) {
  log::Debugf("Fetching storage deltas for %v (%v plant types)", prefix, types.size());
  ASSIGN_OR_RETURN(const auto collection, StorageCollection(app, "PlantelagerTelling", prefix));
  StorageDeltas deltas;
  // A type without changes still gets an entry, with an empty list, so looking up any of `types`
  // in the result succeeds. The key holds both title and id, which keeps two types with the same
  // title apart.
  for (const StoragePlantType& type : types) deltas[type] = DeltasOf(app, collection, type);
  return deltas;
}

// Unlike a store's plants, a stand also gets a placeholder for what is there but blank.
std::string TitleOfStandsPlants(const model::Collection& col, const pb::PBValues& stand) {
  ValueMap shown = model::ReportValues(col.Fields, stand);
  // Absent, blank and "0" are treated alike; shown[name] first adds an absent name with an empty
  // value. "Gran", "0" and "M95" thus give "Gran (Proveniens mangler) M95".
  const auto fill_in = [&](const std::string& name, std::string_view placeholder) {
    const std::string& given = shown[name].AsText();
    if (text::IsBlank(given) || given == "0") shown[name] = placeholder;
  };
  fill_in("tree_kind", kNoTreeKind);
  fill_in("plant_type", kNoPlantType);
  fill_in("proveniens", kNoProvenance);
  return Render(kPlantTitle, shown);
}

// Reads GlobalID, Collection and CompanyPrefix from the model, so the caller must have set them;
// Types and Deltas are not used.
Result<RequiredPlantsByTitle> totalRequiredPlants(const Snapshot& app,
                                                  const PlantStorageModel& storage) {
  log::Debugf("Fetching required plants for %v %v", storage.Collection, storage.GlobalID);
  ASSIGN_OR_RETURN(const auto stands, jobs::FeaturesOfJob(app, storage.GlobalID,
                                                          storage.CompanyPrefix + "PPlantingGeom"));
  RequiredPlantsByTitle required;
  for (const pb::PBSlimFeature& stand : stands.Features.features()) {
    const std::string title = TitleOfStandsPlants(*stands.Coll, stand.values());
    // The first stand with a title creates its entry with a count of 0, and later ones add to it:
    // stands of 100 and 200 plants give 300.
    RequiredPlants& plants = required[title];
    plants.Title = title;
    // A sum out of range stays at the limit of int64_t, where plain signed addition would be
    // undefined.
    plants.Count = SaturatingAdd(plants.Count, model::IntValueForAttrNameNoErr(
                                                   *stands.Coll, stand.values(), "_plants_total"));
  }
  return required;
}

// Empty when there is no such job, or it has no store.
Result<std::string> StoreOfJob(const syncdbs::SyncDbs& dbs, std::string_view global_id,
                               std::string_view collection) {
  ASSIGN_OR_RETURN(const auto job,
                   syncfeatures::PBFeatureForGlobalIDParams(dbs, global_id, collection));
  if (!job.Feature) return "";
  ASSIGN_OR_RETURN(
      const auto store_id,
      model::StringValueForAttrName(*job.Coll, job.Feature->values(), "_plantelagerGlobalId"));
  // An unset attribute becomes the same empty string as a cleared one, so the caller has one case
  // to test.
  return store_id.value_or("");
}

}  // namespace

void MarshalJSON(JsonWriter& writer, const PlantStorageModel& storage) {
  const auto write = [&](std::string_view key, const auto& member) {
    writer.Key(key);
    writer.Write(member);
  };
  // Keys in a JSON object are strings, so the deltas are regrouped from whole plant types to their
  // ids.
  std::map<std::string, std::vector<PlantStorageDelta>> deltas;
  for (const auto& [type, changes] : storage.Deltas) deltas[type.PlantsGlobalID] = changes;

  writer.BeginObject();
  write("globalId", storage.GlobalID);
  write("collection", storage.Collection);
  write("types", storage.Types);
  write("deltas", deltas);
  write("required", storage.Required);
  write("companyPrefix", storage.CompanyPrefix);
  write("locationGlobalId", storage.LocationGlobalID);
  write("parentGlobalID", storage.ParentGlobalID);
  write("userName", storage.UserName);
  // Written as null when there is no collection.
  write("plantCol", storage.PlantCol ? Value(storage.PlantCol->Name) : Value());
  write("plantFeat", storage.PlantFeat);
  writer.EndObject();
}

Result<std::optional<PlantStorageModel>> getPlantStorageModel(const Snapshot& app,
                                                              std::string_view job_global_id,
                                                              std::string_view job_collection) {
  // substr would accept "U" and give a prefix of one letter, and the collection names built from
  // it would be wrong. From "UM" comes "UMPlantelager".
  if (job_collection.size() < 2) return Errorf("no company prefix in %q", job_collection);
  const std::string prefix(job_collection.substr(0, 2));
  // storagePlants and DeltasOf dereference app.SyncDbs() without a check of their own, and rely on
  // this having succeeded.
  ASSIGN_OR_RETURN(const auto dbs, app.RequireSyncDbs());
  ASSIGN_OR_RETURN(const std::string store_id, StoreOfJob(*dbs, job_global_id, job_collection));
  if (store_id.empty()) return std::nullopt;
  // A store feature that is not found is no error: PlantFeat stays empty, and the plants are still
  // looked up by store_id.
  ASSIGN_OR_RETURN(
      auto store, syncfeatures::PBFeatureForGlobalIDParams(*dbs, store_id, prefix + "Plantelager"));

  PlantStorageModel storage;
  // Both are read further down: totalRequiredPlants uses GlobalID, and the end report is found by
  // ParentGlobalID.
  storage.GlobalID = storage.ParentGlobalID = job_global_id;
  storage.Collection = job_collection;
  storage.CompanyPrefix = prefix;
  storage.LocationGlobalID = store_id;
  storage.PlantCol = std::move(store.Coll);
  storage.PlantFeat = std::move(store.Feature);
  ASSIGN_OR_RETURN(storage.Types, storagePlants(app, prefix, store_id));
  ASSIGN_OR_RETURN(storage.Deltas, storageDeltas(app, prefix, storage.Types));
  ASSIGN_OR_RETURN(storage.Required, totalRequiredPlants(app, storage));

  // Comes last, as it needs the types. The model is complete by now, so a job without an end
  // report still gets it.
  if (const Status slots = ensureEndReportHasAllPlantTypes(app, storage); !slots) {
    log::Warnf("Unable to ensure report has all plant types: %v", slots.error());
  }
  return storage;
}

}  // namespace ovra::plantstorage
