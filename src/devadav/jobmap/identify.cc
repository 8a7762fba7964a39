/*
 * Finds the features at a point of the map. Identify decides which map the layer names belong to,
 * narrows and orders the names by it, brings the point to EPSG:25833 and gives it all to an
 * IdentifyHandler, with the sources that the handler may ask. Answers leave through
 * IdentifyCallback as encoded events to the app's sink; the return value has what the handler's Do
 * gives, or a failure. The sources hold copies of the snapshot, so they stay with the login that
 * the identify began in.
 */
#include "devadav/jobmap/identify.h"

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

#include "base/crypto/random.h"
#include "base/log/log.h"
#include "base/text/strings.h"
#include "devadav/client/app_client.h"
#include "devadav/joblayer/feature_symbols.h"
#include "devadav/jobmap/overview_map.h"
#include "devadav/jobs/edit_config.h"
#include "devadav/texts/translate.h"
#include "geo/reproj/reproj.h"
#include "map/identify/handler.h"
#include "map/viewmodel/layers.h"
#include "org/orgconfig/sync_collections.h"
#include "schema/wire/wire.h"

namespace ovra::jobmap {
namespace {

// The collections of the login that the identify began in.
class LocalCollections final : public identify::LocalIdentifySource {
 public:
  explicit LocalCollections(appstate::Snapshot app) : app_(std::move(app)) {}

  std::string AliasForCollection(std::string_view collection) const override {
    // Qualified because the member hides the namespace's function of the same name.
    return jobmap::AliasForCollection(app_, collection);
  }

  Result<pb::PBEditConfig> EditConfig(
      std::string_view /*org_num*/, std::string_view collection,
      const featurelayer::FeatureAttributes& attributes) const override {
    return jobs::EditConfig(app_, collection, &attributes);
  }

  Result<identify::FeaturesAtPoint> GetFeaturesForPoint(
      const geometry::PointGeometry& point, const std::optional<model::DBQueryWhere>& where,
      std::string_view collection, double tolerance) const override {
    ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, app_.RequireSyncDbs());
    ASSIGN_OR_RETURN(identify::FeaturesAtPoint found,
                     identify::GetFeaturesForPoint(*dbs, point, where, collection, tolerance));
    // Done before the features are handed on, so that a job is listed with the symbol it has on
    // the map.
    joblayer::applyRaravadadedIdentifySymbols(app_, collection, found.features);
    return found;
  }

  // A collection without a database is a null inside a successful Result, so both are tested. No
  // databases at all and a failed lookup also give false.
  bool HasCollection(std::string_view collection) const override {
    const syncdbs::SyncDbs* dbs = app_.SyncDbs();
    if (dbs == nullptr) return false;
    const Result<syncdbs::SyncClientDatabasePtr> db = dbs->GetSyncDbMaybe(collection);
    return db && *db;
  }

 private:
  const appstate::Snapshot app_;
};

// A record can be there with a null map, so both are tested before PBMap is read.
bool HasMap(const std::optional<appstate::CurrentJob>& record) { return record && record->PBMap; }

// The lambdas take `app` by value, as they are stored in the sources and must not lean on the
// caller's reference. Without a map the configuration is made from null.
identify::IdentifySources Sources(const appstate::Snapshot& app,
                                  const std::optional<appstate::CurrentJob>& record,
                                  std::shared_ptr<const mapservices::Serverjson> services) {
  return {.map = mapmodel::MapConfigOf(HasMap(record) ? record->PBMap : nullptr, ""),
          .services = std::move(services),
          .http = std::make_shared<appclient::AppClient>(app.shared_env()),
          .callbacks = [app](pb::PBIdentifyCallback answer) { IdentifyCallback(app, answer); },
          .local = std::make_shared<LocalCollections>(app),
          .collections = [app](std::string_view name) -> Result<model::CollectionPtr> {
            ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, app.RequireSyncDbs());
            return dbs->CollectionNamed(name);
          },
          .token_server_url = app.config().ArcGisTokens};
}

}  // namespace

results::StringResult Identify(const appstate::Snapshot& app, const results::Strings& layers,
                               double x, double y, double map_width, int64_t wkid, bool wait) {
  std::vector<std::string> names = layers.Values;
  const std::optional<appstate::CurrentJob> record = currentForIdentify(app, names);
  // Without a record the names go on as they were asked for.
  if (record) names = FilterIdentifyLayers(*record, names);
  log::Debugf("Identify %v, x: %v, y: %v, wkid: %v", text::Join(names, ","), x, y, wkid);

  geometry::PointGeometry point{.X = x, .Y = y};
  // Below this the point is in EPSG:25833, whichever of the two systems it came in. Another wkid
  // fails here, before the last identify point is replaced.
  if (wkid == geometry::kWkid4326) {
    const reproj::XY projected = reproj::Project4326To25833(x, y);
    point.X = projected.x;
    point.Y = projected.y;
  } else if (wkid != geometry::kWkid25833) {
    return {.Failure = Sprintf("Ugyldig WKID %v", wkid)};
  }
  point.SpatialReference.Wkid = geometry::kWkid25833;
  // Stored ahead of the check of the services, so the new point stays even if that fails.
  app.env().lastIdentifyPoint.Store({point.X, point.Y});

  const std::shared_ptr<proxy::CacheServer> cache = app.CacheServer();
  // A proxy that is not running is turned into an error Result, so one check covers it and a
  // failed ServerJSON().
  const Result<mapservices::ServerDocument> services =
      cache ? cache->ServerJSON()
            : Result<mapservices::ServerDocument>(Errorf("the caching proxy is not running"));
  if (!services) return results::NewStringResultErr(services.error(), "Mangler server konfig");

  // `names` is moved away here and must not be read further down.
  identify::IdentifyHandler handler(std::move(names), point, map_width,
                                    Sources(app, record, services->parsed));
  // The filters come from the same record that the names were filtered by. Without a map there are
  // none to add.
  if (HasMap(record)) handler.AddWhereFilters(record->PBMap->featurelayers());
  handler.SetOverviewMapButtonProvider([app](std::string_view collection,
                                             std::string_view global_id,
                                             const featurelayer::FeatureAttributes& attributes) {
    return OverviewMapButtonsForFeature(app, collection, global_id, attributes);
  });
  return {.Success = handler.Do(wait, crypto::NewUuid())};
}

// Takes the answer by value to move it into the event. An answer that cannot be encoded is logged
// and dropped, and without a sink nothing is sent.
void IdentifyCallback(const appstate::Snapshot& app, pb::PBIdentifyCallback result) {
  pb::PBCallback event;
  *event.mutable_identifyresult() = std::move(result);
  const Result<std::string> bytes = wire::Encode(event);
  if (!bytes) {
    log::Errorf("Unable to marshal sync collection callback: %v", bytes.error());
    return;
  }
  // The shared pointer keeps the sink alive for the length of the call.
  if (const std::shared_ptr<Callbacks> sink = app.env().events.callbacks()) sink->Message(*bytes);
}

// Prefers the current job if its map has at least one of the names, then the overview map on the
// same terms. If neither has, it gives the current job after all, which may be empty or lack a
// map. With A and B on the job's map and C on the overview, the name C gives the overview and an
// unknown D the job.
std::optional<appstate::CurrentJob> currentForIdentify(const appstate::Snapshot& app,
                                                       const std::vector<std::string>& names) {
  std::optional<appstate::CurrentJob> current = app.env().currentJob.Get();
  if (HasMap(current) && identifyLayerOverlap(current, names) > 0) return current;
  std::optional<appstate::CurrentJob> overview = app.env().overviewMapContext.Get();
  if (HasMap(overview) && identifyLayerOverlap(overview, names) > 0) {
    log::Debug("Identify layer list no longer matches current job map; using overview map context");
    return overview;
  }
  return current;
}

// The result follows the order of the map, not of the request, with layers whose url contains
// "DoneWork" last. For the map layers A, B (DoneWork) and C, a request for B, C, A gives A, C, B.
// Names that the map lacks and layers with identify disabled fall out, so the result can be empty.
// Without a map the names come back unchanged.
std::vector<std::string> FilterIdentifyLayers(const appstate::CurrentJob& record,
                                              const std::vector<std::string>& names) {
  if (!record.PBMap) return names;
  mapmodel::Layers layers = mapmodel::AllLayers(*record.PBMap);
  // Stable, so that the map's order holds within both groups.
  std::ranges::stable_partition(layers, [](const pb::PBMapViewModelLayer* layer) {
    return !layer->url().contains("DoneWork");
  });
  const std::set<std::string, std::less<>> requested(names.begin(), names.end());
  std::vector<std::string> chosen;
  for (const pb::PBMapViewModelLayer* layer : layers) {
    if (!layer->identifydisabled() && requested.contains(layer->name())) {
      chosen.push_back(layer->name());
    }
  }
  return chosen;
}

// Counts layers of the map and not names, so two layers with one requested name make 2. Layers
// with identify disabled count here, unlike in FilterIdentifyLayers.
int identifyLayerOverlap(const std::optional<appstate::CurrentJob>& record,
                         const std::vector<std::string>& names) {
  if (!HasMap(record) || names.empty()) return 0;
  const std::set<std::string, std::less<>> requested(names.begin(), names.end());
  return static_cast<int>(
      std::ranges::count_if(mapmodel::AllLayers(*record->PBMap),
                            [&](const auto* layer) { return requested.contains(layer->name()); }));
}

// A collection that is not listed gives an empty text. A listed one without an alias falls back on
// its name, and whichever is used gets translated.
std::string AliasForCollection(const appstate::Snapshot& app, std::string_view collection) {
  const pb::ConfigSyncCollection* listed =
      orgconfig::GetCollection(app.login().SyncConfig, collection);
  if (listed == nullptr) return "";
  return apptexts::Translate(listed->alias().empty() ? listed->name() : listed->alias());
}

}  // namespace ovra::jobmap
