/*
 * Builds the map model that the admin application shows and keeps the newest one as the current
 * map for identify. GetMapModel makes a base from background maps, the customer's layers and the
 * synced collections, and publishes it. It then adds the planner's layers, offers collections to
 * add features to, narrows the feature layers to the job, encodes the result and publishes again.
 * The planner's part must come before the offers, because it replaces the list they write to.
 * Trouble with the organisation, an offer or a job's status is logged, and the map is still sent.
 */
#include "zedavudav/adminmap/admin_map.h"

#include <utility>

#include "base/log/log.h"
#include "base/settings/settings.h"
#include "base/text/strings.h"
#include "base/value/json_util.h"
#include "devadav/maplayers/local_layers.h"
#include "map/viewmodel/layers.h"
#include "model/presentation/descriptions.h"
#include "org/companies/registry.h"
#include "org/orgconfig/sync_collections.h"
#include "planner/mapmodels/skogkultur_map.h"
#include "proxy/tiles/tile_urls.h"
#include "schema/json/message_json.h"
#include "schema/wire/wire.h"
#include "store/ags/include_fields.h"
#include "sync/features/lookup.h"
#include "zedavudav/organisation/organisation.h"

namespace ovra::adminmap {
namespace {

constexpr char kPlantStorageFeature[] = "Plantelager";
constexpr char kMeasuresFeature[] = "SkogkulturGeom";
// This name and the next are also written out in the filter texts of addJobFilter, so a renamed
// field has to be changed in both places.
constexpr char kParentField[] = "_parentGlobalId";
constexpr char kSubCollectionField[] = "_subCollection";

// The statuses of a job to which measures may still be added; none counts as a draft.
constexpr std::string_view kOpenStatuses[] = {"Kladd", "Ordre opprettet", ""};

// The caching proxy answers the host's requests for these remote layers.
std::string ViaCache(const appstate::Snapshot& app, const std::string& url) {
  // Holding the pointer keeps the cache server alive during the call. Without a cache server the
  // address is used as it is.
  const std::shared_ptr<proxy::CacheServer> cache = app.CacheServer();
  return cache ? tiles::urlViaCache(url, *cache) : url;
}

// The path is appended directly to the service address, so it has to begin with a slash. Clicks do
// not identify on these background layers.
pb::PBMapViewModelLayer BaseLayer(const appstate::Snapshot& app, std::string name,
                                  std::string_view path, int64_t sort_index) {
  pb::PBMapViewModelLayer layer;
  layer.set_name(std::move(name));
  layer.set_url(ViaCache(app, GetSettings().Maps.BaseMapService.value() + std::string(path)));
  layer.set_sortindex(sort_index);
  layer.set_identifydisabled(true);
  return layer;
}

pb::PBMapViewModelLayer geocacheNamesLayer(const appstate::Snapshot& app,
                                           const std::string& vt_front) {
  pb::PBMapViewModelLayer layer;
  layer.set_name("geocachenames");
  layer.set_alias("Elementer fra basiskart");
  layer.set_url(ViaCache(app, vt_front + "/geocachenames"));
  // Scales are denominators, so the larger number is the far end: the layer shows from
  // 1:40,960,000 in to 1:19.53125, which is 21 halvings.
  layer.set_minscale(40'960'000);
  layer.set_maxscale(19.53125);
  layer.set_defaultopacity(1.0);
  layer.set_sortindex(3);
  layer.set_identifydisabled(true);
  layer.set_hidefromlayerlist(false);
  return layer;
}

// Added for Ulvmark alone by getMapViewModel. It does not turn identify off, unlike the background
// maps and the names layer. It has an outer scale limit of 1:20,000 and sets no inner one.
pb::PBMapViewModelLayer umCompoundLayer(const appstate::Snapshot& app,
                                        const std::string& vt_front) {
  pb::PBMapViewModelLayer layer;
  layer.set_name("planner");
  layer.set_alias("Plan, miljø og hensyn");
  layer.set_url(ViaCache(app, vt_front + "/compound/planner-ulvmark"));
  layer.set_minscale(20'000);
  layer.set_defaultopacity(0.8);
  layer.set_sortindex(2);
  layer.set_hidefromlayerlist(false);
  return layer;
}

pb::PBMapViewModelLayer umDataLayer(const appstate::Snapshot& app) {
  pb::PBMapViewModelLayer layer;
  layer.set_name("umdata");
  layer.set_alias("Produksjonsdata");
  // The production host, in test builds too.
  layer.set_url(
      ViaCache(app, "https://" + GetSettings().Maps.MapCacheHost.value() + "/umdata/MapServer"));
  return layer;
}

// The test for empty comes first because both numbers may be blank: GetMapModel passes "" when the
// organisation is unknown, and a blank Ulvmark number would otherwise compare equal and give
// everyone its layers.
bool IsUM(std::string_view org_num) {
  return !org_num.empty() && org_num == companies::Ulvmark().orgnum();
}

// The part of the model that needs neither planner nor job, so it can be published before those
// are looked at. The feature layers that addJobFilter narrows later are added here.
pb::PBMapViewModel getMapViewModel(const appstate::Snapshot& app, const std::string& org_num,
                                   const std::string& vt_front) {
  pb::PBMapViewModel map;
  *map.add_baselayers() = BaseLayer(
      app, "Foto", "/arcgis/rest/services/Geocache_UTM33_EUREF89/GeocacheBilder/MapServer", 0);
  *map.add_baselayers() = BaseLayer(
      app, "Topo", "/arcgis/rest/services/Geocache_UTM33_EUREF89/GeocacheBasis/MapServer", 1);
  map.mutable_rasterlayers();
  *map.add_vectorlayers() = geocacheNamesLayer(app, vt_front);
  if (IsUM(org_num)) {
    *map.add_vectorlayers() = umCompoundLayer(app, vt_front);
    *map.add_rasterlayers() = umDataLayer(app);
  }

  const orgconfig::ConfigSyncCollections& synced = app.login().SyncConfig;
  for (const pb::ConfigSyncCollection& collection : synced) {
    if (!collection.disablemap()) {
      maplayers::AddFeatureLayers(app, collection.name(), collection.alias(), map);
    }
  }
  // Without open databases this step is skipped. It does not touch the model: it registers
  // "_title" as an include field for the open measure collections on the feature server that the
  // login holds.
  if (const syncdbs::SyncDbs* dbs = app.SyncDbs()) {
    for (const std::string& name : dbs->CollectionNames()) {
      const auto measures = orgconfig::CollectionsForFeature(synced, kMeasuresFeature);
      if (std::ranges::any_of(measures, [&](const auto* c) { return c->name() == name; })) {
        ags::AddIncludeField(app.login().FeatureServer.get(), name, "_title");
      }
    }
  }
  return map;
}

// Appends the planner's WMTS, vector and raster layers behind those already there, but replaces
// the list of features to add. Run after OfferPlantStorages or considerAddingAddNewAction, it
// would wipe out their entries. The planner's model is taken by value so that its layers can be
// moved.
void AddPlannerLayers(pb::PBMapViewModel& map, pb::PBMapViewModel planner) {
  for (auto& layer : *planner.mutable_wmtslayers()) *map.add_wmtslayers() = std::move(layer);
  for (auto& layer : *planner.mutable_vectorlayers()) *map.add_vectorlayers() = std::move(layer);
  for (auto& layer : *planner.mutable_rasterlayers()) *map.add_rasterlayers() = std::move(layer);
  *map.mutable_addfeatures() = std::move(*planner.mutable_addfeatures());
}

// Ends with exactly one entry in the list, for the first plant storage collection. If a step
// fails, the planner's entries stay as they were, because the list is cleared only once the new
// entry exists.
void OfferPlantStorages(const appstate::Snapshot& app, pb::PBMapViewModel& map) {
  const auto storages =
      orgconfig::CollectionsForFeature(app.login().SyncConfig, kPlantStorageFeature);
  if (storages.empty()) {
    log::Errorf("Bad config, missing %v", kPlantStorageFeature);
    return;
  }
  // An error about missing databases is passed on as the collection's error, so both failures end
  // in the one warning below.
  const Result<syncdbs::SyncDbsPtr> dbs = app.RequireSyncDbs();
  Result<model::CollectionPtr> col = dbs ? (*dbs)->CollectionNamed(storages.front()->name())
                                         : Result<model::CollectionPtr>(dbs.error());
  if (!col) {
    log::Warnf("Unable to get col %v: %v", storages.front()->name(), col.error());
    return;
  }
  Result<pb::PBMapAddFeatureCollection> entry = model::PBMapAddFeatureCollection(**col);
  if (!entry) {
    log::Warnf("Unable to get add features: %v", entry.error());
    return;
  }
  map.clear_addfeatures();
  *map.add_addfeatures() = *std::move(entry);
}

// Appends the job's measure collection to the planner's entries, where OfferPlantStorages replaces
// them. A request without a job, or a failed lookup, leaves the list alone.
void considerAddingAddNewAction(const appstate::Snapshot& app, const svc::MapModelRequest& request,
                                pb::PBMapViewModel& map) {
  if (!request.has_jobid()) return;
  const svc::JobId& job = request.jobid();
  const Result<syncdbs::SyncDbsPtr> dbs = app.RequireSyncDbs();
  // The status field is named after the measure: subcollection UMPPlantingGeom gives
  // "_UMPPlantingGeom_status", read from the row of the job itself.
  const Result<std::string> status =
      dbs ? syncfeatures::StringValue(**dbs, job.globalid(), job.collection(),
                                      "_" + job.subcollection() + "_status")
          : Result<std::string>(dbs.error());
  if (!status) {
    log::Warnf("Unable to get job status: %v", status.error());
    return;
  }
  // The comparison is exact: "Kladd" counts 1 and goes on, while "kladd" would count 0 and end
  // here.
  if (std::ranges::count(kOpenStatuses, *status) == 0) {
    log::Debugf("This job has status '%v', no longer possible to add new actions", *status);
    return;
  }
  // The databases can be used without another check, since a status was obtained and that is
  // possible only when they were present.
  const Result<model::CollectionPtr> col = (*dbs)->CollectionNamed(job.subcollection());
  if (!col) {
    log::Errorf("Unable to get sync col: %v: %v", job.subcollection(), col.error());
    return;
  }
  Result<pb::PBMapAddFeatureCollection> entry = model::PBMapAddFeatureCollection(**col);
  if (!entry) {
    log::Errorf("Unable to get sync col add feature col: %v: %v", job.subcollection(),
                entry.error());
    return;
  }
  *map.add_addfeatures() = *std::move(entry);
}

// The job's ids come from the host and from stored rows, so a quote in one must not end its
// literal.
std::string QuotedLiteral(std::string_view value) {
  // Inside a literal a doubled quote stands for one quote: a'b becomes 'a''b'.
  return "'" + text::ReplaceAll(value, "'", "''") + "'";
}

// A failed lookup counts as no index.
bool HasIndex(const store::Reader& db, std::string_view field) {
  const Result<bool> exists = db.AttributeIndexExistsForName(field, store::IndexKind::kPlain);
  return exists && *exists;
}

// Only the job's own features, and of its measures only those of the job id's collection.
void addJobFilter(const appstate::Snapshot& app, pb::PBMapViewModel& map, const svc::JobId& job) {
  // GetMapModel calls this for requests without a job too; their job id is then the default
  // message with an empty globalid, and all layers stay.
  if (job.globalid().empty() || app.SyncDbs() == nullptr) return;
  const syncdbs::SyncDbs& dbs = *app.SyncDbs();
  ags::FeatureServer* server = app.login().FeatureServer.get();
  // Kept layers are moved to a new list that replaces the old one at the end, so nothing is
  // removed from the list being walked and the order stays the same.
  google::protobuf::RepeatedPtrField<pb::PBMapViewModelLayer> kept;
  for (pb::PBMapViewModelLayer& layer : *map.mutable_featurelayers()) {
    // The lookup can fail or succeed with a null pointer; either way the layer is dropped from the
    // job's map.
    const Result<syncdbs::SyncClientDatabasePtr> client = dbs.GetSyncDbMaybe(layer.name());
    if (!client || !*client) continue;
    // For a job with subcollection UMPPlantingGeom, a layer UMOtherGeom is dropped here, while a
    // layer whose name does not end in "Geom" goes on. A job without a subcollection skips this
    // test.
    if (!job.subcollection().empty() && layer.name().ends_with("Geom") &&
        layer.name() != job.subcollection()) {
      continue;
    }
    const store::Database& db = (*client)->db();
    const Result<model::CollectionPtr> col = db.GetTheCollection();
    const bool has_parent = col && *col && (*col)->FieldForName(kParentField) != nullptr;
    // The expression uses only indexed fields. With both indexes it reads _parentGlobalId='job-1'
    // AND _subCollection='UMPPlantingGeom', with the first alone just the part before AND. The
    // fields it names are also registered as include fields.
    if (has_parent && HasIndex(db, kParentField)) {
      if (HasIndex(db, kSubCollectionField)) {
        layer.set_definitionexpression(Sprintf("_parentGlobalId=%v AND _subCollection=%v",
                                               QuotedLiteral(job.globalid()),
                                               QuotedLiteral(job.subcollection())));
        ags::AddIncludeField(server, layer.name(), kParentField);
        ags::AddIncludeField(server, layer.name(), kSubCollectionField);
      } else {
        layer.set_definitionexpression(
            Sprintf("_parentGlobalId=%v", QuotedLiteral(job.globalid())));
        ags::AddIncludeField(server, layer.name(), kParentField);
      }
    }
    *kept.Add() = std::move(layer);
  }
  *map.mutable_featurelayers() = std::move(kept);
}

}  // namespace

std::string vtFrontURL(bool is_test_build) {
  const settings::Maps& maps = GetSettings().Maps;
  const Setting& host = is_test_build ? maps.VectorTilesTestHost : maps.VectorTilesHost;
  return "https://" + host.value() + "/vtfront";
}

void AdminMap::Publish(pb::PBMapViewModel model, const std::string& org_num) {
  auto shared = std::make_shared<const pb::PBMapViewModel>(std::move(model));
  // The config is made before the pointer is moved away on the next lines. Model, organisation and
  // config go into one object that is stored in a single step, so a reader cannot see the config
  // of one model beside another.
  auto config = mapmodel::MapConfigOf(shared, org_num);
  current_.Store(std::make_shared<const CurrentMap>(
      CurrentMap{.model = std::move(shared), .orgNum = org_num, .config = std::move(config)}));
}

Result<svc::MapModelResponse> AdminMap::GetMapModel(const appstate::Snapshot& app,
                                                    planner::Planner* planner, bool is_test_build,
                                                    const svc::MapModelRequest& request) {
  JSONDump(request, "GetMapModel");
  std::string org_num;
  if (const Result<std::optional<std::string>> stored = adminorg::getCurrentZedaVudavOrgNum(app);
      !stored) {
    // Not fatal: the number stays empty, and the map is built without the customer's own layers.
    log::Errorf("Unable to get orgNum for map model: %v", stored.error());
  } else {
    org_num = stored->value_or("");
  }

  pb::PBMapViewModel map = getMapViewModel(app, org_num, vtFrontURL(is_test_build));
  // Identify works on this until the finished model replaces it; neither changes once published.
  Publish(map, org_num);

  // Checked after the first Publish, so a call without a planner fails but still leaves its base
  // as the current map.
  if (planner == nullptr) return Errorf("configClient is required");
  ASSIGN_OR_RETURN(pb::PBMapViewModel planned,
                   planner::SkogkulturMapViewModel(planner->env(), planner->state()));
  AddPlannerLayers(map, std::move(planned));
  // The plant storage page offers its storages and skips the job's measure; other map types do the
  // reverse.
  if (request.maptype() == svc::SilviCulturePlantStorages) {
    OfferPlantStorages(app, map);
  } else {
    considerAddingAddNewAction(app, request, map);
  }
  addJobFilter(app, map, request.jobid());

  JSONDump(map, "GetMapModel");
  // Encoding must come first, because Publish takes the model away by move. If it fails, the base
  // published earlier remains current.
  ASSIGN_OR_RETURN(std::string bytes, wire::Encode(map));
  Publish(std::move(map), org_num);
  svc::MapModelResponse response;
  response.set_mapviewmodelprotobufbytes(std::move(bytes));
  return response;
}

}  // namespace ovra::adminmap
