#include "planner/identify/identify.h"

#include <algorithm>
#include <utility>

#include "base/crypto/random.h"
#include "base/log/log.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/value/json.h"
#include "geo/reproj/reproj.h"
#include "geo/tiling/map_server_info.h"
#include "map/identify/features_at_point.h"
#include "org/orgconfig/map_layers.h"
#include "planner/authhttp/authhttp.h"
#include "planner/permissions/permissions.h"
#include "planner/planner/http_client.h"
#include "planner/registers/matrikkel.h"
#include "services/sr16volumes/client.h"

namespace ovra::planner {
namespace {

// Its stands come only through the stand identify.
constexpr char kDedicatedLayer[] = "Hogstklasser (UM)";

// The layers that the stand identify answers.
bool IsStandLayer(const PlannerState& state, std::string_view layer) {
  const std::string prefix = state.orgConfig ? state.orgConfig->sync().orgprefix() : "";
  return layer == prefix + "Stand" || text::ToLower(layer).contains("bestand") ||
         layer == "SR16OQ" || layer == "Aldersklasseriskog";
}

// The map's identify as the stand identify asks it.
class StandHandler final : public stand::IdentifyHandler {
 public:
  explicit StandHandler(const identify::IdentifyHandler& handler) : handler_(handler) {}

  Result<agsidentify::AgsIdentifyResponse> PerformFeatureDatabaseIdentify(
      std::string_view layer) const override {
    return handler_.PerformFeatureDatabaseIdentify(layer);
  }
  Result<agsidentify::AgsIdentifyResponse> PerformSingleOvraGisVectorLayerIdentify(
      std::string_view layer) const override {
    return handler_.PerformSingleOvraGisVectorLayerIdentify(layer);
  }
  const geometry::PointGeometry& Point() const override { return handler_.Point(); }

 private:
  const identify::IdentifyHandler& handler_;
};

}  // namespace

std::string PlannerLocalIdentifySource::AliasForCollection(std::string_view collection) const {
  if (state_->orgConfig) {
    const pb::ConfigMapLayer* layer = orgconfig::GetLayer(state_->orgConfig->map(), collection);
    if (layer != nullptr && !layer->alias().empty()) return layer->alias();
  }
  return std::string(collection);
}

Result<pb::PBEditConfig> PlannerLocalIdentifySource::EditConfig(
    std::string_view org_num, std::string_view collection,
    const featurelayer::FeatureAttributes& attributes) const {
  return planner::EditConfig(env_, state_, org_num, collection, attributes);
}

Result<identify::FeaturesAtPoint> PlannerLocalIdentifySource::GetFeaturesForPoint(
    const geometry::PointGeometry& point, const std::optional<model::DBQueryWhere>& where,
    std::string_view collection, double map_width) const {
  if (collection == kDedicatedLayer) {
    return Errorf("use dedicated api for identify %v", collection);
  }
  if (!state_->syncDbs) return Errorf("no sync databases");
  return identify::GetFeaturesForPoint(*state_->syncDbs, point, where, collection, map_width);
}

bool PlannerLocalIdentifySource::HasCollection(std::string_view collection) const {
  if (!state_->syncDbs) return false;
  const Result<syncdbs::SyncClientDatabasePtr> db = state_->syncDbs->GetSyncDbMaybe(collection);
  if (!db || !*db) return false;
  const Result<model::CollectionPtr> col = (*db)->db().GetTheCollection();
  return col && *col;
}

Result<std::unique_ptr<identify::IdentifyHandler>> identifyHandler(PlannerEnv& env,
                                                                   const PlannerStatePtr& state,
                                                                   std::vector<std::string> layers,
                                                                   double x, double y, int64_t wkid,
                                                                   double extent_size) {
  log::Debugf("Identify %v, x: %v, y: %v, wkid: %v", text::Join(layers, ","), x, y, wkid);
  geometry::PointGeometry point{.X = x, .Y = y, .SpatialReference = {geometry::kWkid25833}};
  if (wkid == geometry::kWkid4326) {
    const reproj::XY projected = reproj::Project4326To25833(x, y);
    point.X = projected.x;
    point.Y = projected.y;
  } else if (wkid != geometry::kWkid25833) {
    return Errorf("ugyldig WKID %v", wkid);
  }
  if (!state->cacheServer) return Errorf("mangler server konfig %v", "no caching proxy");
  const Result<mapservices::ServerDocument> services = state->cacheServer->ServerJSON();
  if (!services) return Errorf("mangler server konfig %v", services.error());
  if (!state->orgConfig) return Errorf("missing org config");

  auto client = std::make_shared<AuthedHttpClient>(
      PlannerHttpClient(), state->sdClient,
      state->appConfig
          ? state->appConfig->RequestHeaders.value_or(appconfig::OvraloggCustomHeadersServices())
          : appconfig::OvraloggCustomHeadersServices());
  return std::make_unique<identify::IdentifyHandler>(
      std::move(layers), point, extent_size,
      identify::IdentifySources{
          .map = orgconfig::MapConfigOf(state->orgConfig),
          .services = services->parsed,
          .http = std::move(client),
          .callbacks = env.events()->IdentifyCallbacks(),
          .local = std::make_shared<PlannerLocalIdentifySource>(env, state),
          .collections =
              [dbs = state->syncDbs](std::string_view name) -> Result<model::CollectionPtr> {
            if (!dbs) return Errorf("no sync databases");
            return dbs->CollectionNamed(name);
          },
          .token_server_url = state->appConfig ? state->appConfig->ArcGisTokenUrl : ""});
}

StringResult Identify(PlannerEnv& env, const PlannerStatePtr& state,
                      std::vector<std::string>& layers, double x, double y, double extent_size,
                      int64_t wkid, bool wait) {
  std::erase_if(layers, [&](const std::string& layer) { return IsStandLayer(*state, layer); });
  Result<std::unique_ptr<identify::IdentifyHandler>> handler =
      identifyHandler(env, state, layers, x, y, wkid, extent_size);
  if (!handler) return NewStringResultErr(handler.error(), "Kartoppslag feilet");
  return {.Success = (*handler)->Do(wait, crypto::NewUuid())};
}

Result<std::vector<stand::StandResult>> doIdentifyStand(PlannerEnv& env,
                                                        const PlannerStatePtr& state, double x,
                                                        double y, int64_t wkid, bool online) {
  std::shared_ptr<sr16volumes::Client> volumes;
  if (state->appConfig && state->appConfig->Sr16volsURL) {
    volumes = std::make_shared<sr16volumes::Client>(*state->appConfig->Sr16volsURL);
  }
  ASSIGN_OR_RETURN(const std::unique_ptr<identify::IdentifyHandler> handler,
                   identifyHandler(env, state, {}, x, y, wkid, 1), "oppslag mot bestand feilet");
  const StandHandler asked(*handler);
  std::vector<pb::ConfigMapIdentifyConfig> configured;
  if (state->orgConfig) {
    configured.assign(state->orgConfig->map().identifyconfig().begin(),
                      state->orgConfig->map().identifyconfig().end());
  }
  ASSIGN_OR_RETURN(const std::unique_ptr<stand::Identify> stands,
                   stand::NewStandIdentify(state->orgNum, PlannerHttpClient(),
                                           std::move(configured), asked, std::move(volumes)),
                   "klarte ikke opprette bestandsidentifisering");
  return stands->Do(online);
}

ByteResult IdentifyStand(PlannerEnv& env, const PlannerStatePtr& state, double x, double y,
                         int64_t wkid, bool online) {
  Result<std::vector<stand::StandResult>> found = doIdentifyStand(env, state, x, y, wkid, online);
  if (!found) return NewByteResultJustErr(found.error());
  if (found->empty()) return NewEmptyByteErrJSON();
  return NewByteResult(ToJson(*found));
}

Result<std::vector<pb::PBAgsIdentifyFeature>> IdentifyMatrikkelQuery(
    PlannerEnv& env, const PlannerStatePtr& state, std::string_view /*layer*/,
    const geometry::PointGeometry& point) {
  ASSIGN_OR_RETURN(
      const std::vector<MatrikkelQueryResult> units,
      Matrikkel(env, state, {.ClientId = state->clientId, .X = point.X, .Y = point.Y}));
  std::vector<pb::PBAgsIdentifyFeature> features;
  for (const MatrikkelQueryResult& unit : units) {
    pb::PBAgsIdentifyFeature& feature = features.emplace_back();
    feature.set_title(unit.Title);
    for (const MatrikkelAttribute& attribute : unit.Attributes) {
      pb::PBStringValuePair& pair = *feature.add_attributes();
      pair.set_key(attribute.Key);
      pair.set_value(attribute.Value);
    }
    feature.set_geom(unit.Geometry);
    feature.set_globalid(
        Sprintf("matrikkel-%s-%d-%d-%d-%s", unit.Knr, unit.Gnr, unit.Bnr, unit.Fnr, unit.Title));
  }
  return features;
}

int64_t LevelForScale(double scale, bool vector) {
  return tiling::ReadMapServerInfoForWKID(geometry::kWkid25833, vector).LevelForScale(scale);
}

}  // namespace ovra::planner
