// Identify at a point of the map that the host was sent last.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/log/log.h"
#include "base/text/strings.h"
#include "devadav/jobs/edit_config.h"
#include "geo/reproj/reproj.h"
#include "map/identify/handler.h"
#include "map/viewmodel/layers.h"
#include "org/orgconfig/sync_collections.h"
#include "zedavudav/adminmap/admin_map.h"
#include "zedavudav/answers/answers.h"

namespace ovra::adminmap {
namespace {

// The collections of the login that the identify began in.
class CoreCollections final : public identify::LocalIdentifySource {
 public:
  // The source keeps a snapshot of its own, because the identify is started without waiting and
  // may still ask it things after the caller's reference has gone.
  explicit CoreCollections(appstate::Snapshot app) : app_(std::move(app)) {}

  std::string AliasForCollection(std::string_view collection) const override {
    return orgconfig::AliasForColl(app_.login().SyncConfig, collection);
  }

  // The organisation number is ignored: the snapshot, the collection and the attributes alone
  // decide the configuration.
  Result<pb::PBEditConfig> EditConfig(
      std::string_view /*org_num*/, std::string_view collection,
      const featurelayer::FeatureAttributes& attributes) const override {
    return jobs::EditConfig(app_, collection, &attributes);
  }

  // Without sync databases this returns the error of RequireSyncDbs, while HasCollection answers
  // the same state with a plain false.
  Result<identify::FeaturesAtPoint> GetFeaturesForPoint(
      const geometry::PointGeometry& point, const std::optional<model::DBQueryWhere>& where,
      std::string_view collection, double map_width) const override {
    ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, app_.RequireSyncDbs());
    return identify::GetFeaturesForPoint(*dbs, point, where, collection, map_width);
  }

  bool HasCollection(std::string_view collection) const override {
    const syncdbs::SyncDbs* dbs = app_.SyncDbs();
    if (dbs == nullptr) return false;
    const Result<syncdbs::SyncClientDatabasePtr> db = dbs->GetSyncDbMaybe(collection);
    // The first test is for a failed lookup, the second for one that succeeded with a null
    // database. Both count as not having the collection, and `*db` may be read only after the
    // first.
    return db && *db;
  }

 private:
  const appstate::Snapshot app_;
};

// Gathers what the handler needs from the login and the map. The lambdas capture the snapshot by
// value, since they may be called after IdentifyMap has returned.
identify::IdentifySources Sources(const appstate::Snapshot& app, const CurrentMap& map,
                                  std::shared_ptr<const mapservices::Serverjson> services,
                                  const std::string& token_url) {
  return {.map = map.config,
          .services = std::move(services),
          .http = app.CacheServer(),
          .callbacks =
              [app](pb::PBIdentifyCallback answer) {
                // Answers reach the host as events. The reply of IdentifyMap tells only whether
                // the identify was started.
                pb::PBCallback event;
                *event.mutable_identifyresult() = std::move(answer);
                app.env().events.passCallback(event);
              },
          .local = std::make_shared<CoreCollections>(app),
          .collections = [app](std::string_view name) -> Result<model::CollectionPtr> {
            ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, app.RequireSyncDbs());
            return dbs->CollectionNamed(name);
          },
          .token_server_url = token_url};
}

}  // namespace

Status AdminMap::identify(const appstate::Snapshot& app, const std::string& token_url,
                          const svc::MapIdentifyRequest& request) const {
  // The local pointer keeps one map for the whole call, so that the layer names, the sources and
  // the where filters all come from the same map, even if the current one is replaced meanwhile.
  const std::shared_ptr<const CurrentMap> map = Current();
  if (!map) return Errorf("current map instance missing");

  std::vector<std::string> names;
  // Names that the map lacks, or for which identify is disabled, are dropped without an error. Of
  // three names, one unknown and one disabled, a single name is left.
  for (const std::string& name : request.layernames()) {
    if (map->config->GetLayer(name) && !mapmodel::IsIdentifyDisabled(*map->model, name)) {
      names.push_back(name);
    }
  }
  log::Debugf("Identify %v, x: %v, y: %v, wkid: %v", text::Join(names, ","), request.x(),
              request.y(), request.wkid());

  geometry::PointGeometry point{.X = request.x(), .Y = request.y()};
  if (request.wkid() == geometry::kWkid4326) {
    const reproj::XY projected = reproj::Project4326To25833(request.x(), request.y());
    // This replaces the whole point, so the spatial reference is set after the branches; set
    // earlier, it would be lost here.
    point = {.X = projected.x, .Y = projected.y};
  } else if (request.wkid() != geometry::kWkid25833) {
    return Errorf("ugyldig WKID %v", request.wkid());
  }
  point.SpatialReference.Wkid = geometry::kWkid25833;

  const std::shared_ptr<proxy::CacheServer> cache = app.CacheServer();
  if (!cache) return Errorf("the caching proxy is not running");
  ASSIGN_OR_RETURN(const mapservices::ServerDocument services, cache->ServerJSON());
  // `names` is moved from here, so the log line that joins them has to come first.
  identify::IdentifyHandler handler(std::move(names), point, request.mapwidthmeters(),
                                    Sources(app, *map, services.parsed, token_url));
  // A job's map shows only that job's features, and a click finds only what the map shows.
  handler.AddWhereFilters(map->model->featurelayers());
  // The filters must be in place before this call, which starts the work. As it does not wait, the
  // status returned below means started, not that something was found.
  handler.Do(/*wait=*/false, request.sessionid());
  return {};
}

svc::EmptyResponse AdminMap::IdentifyMap(const appstate::Snapshot& app,
                                         const std::string& token_url,
                                         const svc::MapIdentifyRequest& request) const {
  log::Debugf("IdentifyMap %v %v %v %v", request.x(), request.y(), request.mapwidthmeters(),
              request.wkid());
  // A failure to start becomes an alert instead of an error reply. A request with WKID 3857, for
  // instance, shows the user "ugyldig WKID 3857".
  if (const Status started = identify(app, token_url, request); !started) {
    return answers::Alert(app, started.error());
  }
  log::Infof("IdentifyMap started for sessionID %v", request.sessionid());
  return {};
}

}  // namespace ovra::adminmap
