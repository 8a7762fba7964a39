/*
 * Fetches a ready-made SQLite database of species observations into the working folder and draws
 * it as a map layer once a look-up finds it dated. A download is streamed to a file of its own,
 * checked, swapped in for the data file and then stamped with the time in the cache. The look-up
 * reads that stamp, and the map code goes on when the answer is above zero. A look-up that finds a
 * stamp also starts a rebuild request in the background, where a ticket from the environment keeps
 * requests to one at a time.
 */
#include "planner/sensitivespecies/sensitivespecies.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "base/cache/values.h"
#include "base/crypto/random.h"
#include "base/error/kinds.h"
#include "base/file/file.h"
#include "base/file/path.h"
#include "base/file/stream.h"
#include "base/http/named_client.h"
#include "base/log/log.h"
#include "base/settings/settings.h"
#include "base/task/task.h"
#include "base/version/version.h"
#include "map/tokens/request_decorators.h"
#include "map/viewmodel/layers.h"
#include "org/orgconfig/app_settings.h"
#include "org/orgconfig/map_layers.h"

namespace ovra::planner {
namespace {

using namespace std::chrono_literals;

constexpr char kFeatureSwitch[] = "sensitivearter";
constexpr char kNotDownloaded[] = "Ikke lastet ned";

// The service takes long to build a user's database.
const std::shared_ptr<http::NamedClient>& SensitiveArterClient() {
  // Made on the first call, once even when several threads arrive together, and never destroyed,
  // so a background request that is still running at process exit does not lose its client.
  static const auto* const client = new std::shared_ptr<http::NamedClient>(http::NewNamedClient(
      "OvraPlan/" + std::string(version::kVersionText), http::WithTimeout(1800s)));
  return *client;
}

// Gives SensitiveArter.sync.db in the working folder. Callers rule out an empty folder first.
std::string DataFile(const PlannerState& state) {
  return file::JoinPath(state.workingDir, std::string(kSensitiveArterCollection) + ".sync.db");
}

// Without an app configuration the address is empty. AuthorizedGet turns that into an error, while
// the rebuild trigger returns without a word.
std::string AppConfigUrl(const PlannerState& state, bool refresh) {
  if (!state.appConfig) return "";
  return refresh ? state.appConfig->SensitiveArterRefresh : state.appConfig->SensitiveArter;
}

Result<http::Request> AuthorizedGet(const std::string& url, const std::string& user,
                                    const std::string& password) {
  // Stops before any credentials are put on a request.
  if (url.empty()) return Errorf("no address");
  http::Request request{.url = url};
  request.headers.SetBasicAuth(user, password);
  RETURN_IF_ERROR(maptokens::AddOqAuthKey(request));
  return request;
}

// Runs on a background task with no caller waiting for a result, so each outcome ends in the log.
void SendRebuildRequest(const std::string& url, const std::string& user,
                        const std::string& password) {
  Result<http::Request> request = AuthorizedGet(url, user, password);
  if (!request) {
    log::Errorf("Unable to trigger sensitive arter recreation: %v", request.error());
    return;
  }
  const Result<http::Response> response = SensitiveArterClient()->Do(*std::move(request));
  // An error here means that no response came. A response of any status, a 500 too, counts as an
  // answer and reaches the debug line below.
  if (!response) {
    log::Warnf("Unable to %v: %v", url, response.error());
    return;
  }
  log::Debugf("Sensitive arter recreation trigger response was %v: %v", response->status,
              response->body);
}

// The service answers a whole SQLite database. Anything else, an empty answer or a proxy's or a
// login page's, must not take the place of the data the user has.
Status CheckIsDatabase(const std::string& path) {
  // The length is spelled out because the sixteenth byte is a zero: measured as a plain C string,
  // the header would end after fifteen.
  static constexpr std::string_view kHeader("SQLite format 3\0", 16);
  ASSIGN_OR_RETURN(file::Reader reader, file::Reader::Open(path));
  std::string head;
  // A piece may be shorter than the header. With pieces of 10 and 4096 bytes, the first gives 10
  // and the second its first 6. An empty piece means the end, and a head that is too short fails
  // the comparison.
  while (head.size() < kHeader.size()) {
    ASSIGN_OR_RETURN(const std::string_view piece, reader.Next());
    if (piece.empty()) break;
    head.append(piece.substr(0, kHeader.size() - head.size()));
  }
  if (head != kHeader) {
    return NewLocalizedError({"svaret er ingen database", "the answer is no database"});
  }
  return {};
}

// The mode in which the data file has always been written.
Status SetPermissions(const std::string& path) {
  // With an error code passed in, a failure comes back as a value instead of an exception.
  std::error_code error;
  std::filesystem::permissions(path, static_cast<std::filesystem::perms>(0755), error);
  if (error) return Errorf("chmod %v: %v", path, error.message());
  return {};
}

pb::PBMapViewModelLayer SensitiveArterLayer(int port) {
  pb::PBMapViewModelLayer layer;
  layer.set_name(kSensitiveArterCollection);
  // The feature server admits only addresses that carry its capability.
  layer.set_url(mapmodel::LocalFeatureLayerUrl(port, kSensitiveArterCollection));
  // Levels and scales describe the same range: the seven steps from 10 to 17 each halve the scale,
  // and 80000 / 128 = 625. Change one pair and the other must follow.
  layer.set_minlevel(10);
  layer.set_minscale(80000);
  layer.set_maxlevel(17);
  layer.set_maxscale(625);
  layer.set_hidefromlayerlist(true);
  layer.set_defaultopacity(1);
  layer.set_alias("Sensitive arter");
  layer.set_sortindex(10000);
  layer.set_minopacity(1);
  layer.set_preview(GetSettings().Maps.MapThumbnails.value() + "/map-thumbs/sensitivearter.png");
  return layer;
}

// The organisation's map learns of the layer, in a changed copy of the configuration that
// replaces the one in the state only while that is still the one copied.
void AddToConfiguredMap(PlannerEnv& env, const orgconfig::ConfigPtr& copied,
                        const pb::PBMapViewModelLayer& layer) {
  // Readers may still hold the shared configuration, so the changes go into a copy.
  auto changed = std::make_shared<pb::Config>(*copied);
  pb::ConfigMapLayer configured;
  // Starting from an existing layer keeps the fields that are not set below.
  if (const pb::ConfigMapLayer* existing = orgconfig::GetLayer(changed->map(), layer.name())) {
    configured = *existing;
  }
  configured.set_name(layer.name());
  configured.set_alias(layer.alias());
  configured.set_hidefromlayerlist(layer.hidefromlayerlist());
  configured.set_type("point");
  configured.set_url(layer.url());
  orgconfig::ReplaceLayer(*changed->mutable_map(), std::move(configured));
  orgconfig::ConfigPtr replacement = std::move(changed);
  env.Update([&](PlannerState& state) {
    // Compares pointers, not contents. If another configuration has come in meanwhile, this change
    // is dropped instead of overwriting the newer one with a copy of the old.
    if (state.orgConfig == copied) state.orgConfig = replacement;
  });
}

}  // namespace

FloatResult WhenWasSensitiveArterDownloaded(PlannerEnv& env, const PlannerStatePtr& state,
                                            const std::string& user, const std::string& password,
                                            const Clock& clock) {
  // Answers before the file or the cache is looked at. The time is above zero, so
  // considerAddingSensitiveArter adds the layer in this case too.
  if (state->orgConfig &&
      orgconfig::IsFeatureDisabled(*state->orgConfig, kFeatureSwitch, state->email)) {
    return {.Success = oqtime::EpochD(clock)};
  }
  // The order matters: the folder is checked before a path is built from it, and the cache pointer
  // before it is used. A missing file counts as not downloaded whatever the stamp says.
  if (state->workingDir.empty() || !file::FileExists(DataFile(*state)) || !state->cacheServer ||
      !state->cacheServer->IsRunning()) {
    return {.Failure = kNotDownloaded};
  }
  const Result<std::optional<int64_t>> stamp =
      cache::IntFromCache(*state->cacheServer, kSensitiveArterStampKey);
  // The outer result tells whether the cache could be read, the inner optional whether a stamp is
  // there. A missing stamp gives zero with an empty Failure.
  if (!stamp) {
    log::Debugf("Unable to get sensitive arter stamp: %v", stamp.error());
    return {.Failure = stamp.error().text()};
  }
  if (!*stamp) {
    log::Debug("Sensitive arter has not been downloaded yet");
    return {};
  }
  // Comes after the checks, so a look-up asks for a rebuild only when there is a dated download.
  triggerServerSensitiveArterRecreation(env, state, user, password);
  log::Debugf("Sensitive arter was downloaded at %v", **stamp);
  return {.Success = static_cast<double>(**stamp)};
}

void triggerServerSensitiveArterRecreation(PlannerEnv& env, const PlannerStatePtr& state,
                                           const std::string& user, const std::string& password) {
  const std::string url = AppConfigUrl(*state, /*refresh=*/true);
  // Leaves before taking a ticket, so a call that sends nothing cannot hold back one that would.
  if (user.empty() || url.empty()) return;
  std::optional<OneFlight::Ticket> ticket = env.sensitiveSpeciesRebuild().TryTakeOff();
  if (!ticket) {
    log::Debug("Sensitive arter recreation is already under way");
    return;
  }
  log::Debugf("Triggering sensitive arter refresh at %v", url);
  // The ticket moves into the task, so the rebuild counts as under way until the task is done with
  // it, not just until this function returns. The strings are copied because the caller's may be
  // gone by then.
  task::Spawn([ticket = *std::move(ticket), url, user, password] {
    SendRebuildRequest(url, user, password);
  });
}

BoolResult DownloadSensitiveArter(PlannerEnv& env, const PlannerStatePtr& state,
                                  const std::string& user, const std::string& password,
                                  const Clock& clock) {
  // The user's name is stored first, so it is kept even when the download fails. A failure to
  // store it is ignored.
  if (state->cacheServer) {
    (void)cache::BytesToCache(*state->cacheServer, kSensitiveArterUserKey, user);
  }
  log::Debug("Downloading sensitive arter");
  if (state->workingDir.empty()) {
    return NewBoolResultErr(Errorf("no working folder"), "Feil ved lagring av datasett");
  }
  Result<http::Request> request =
      AuthorizedGet(AppConfigUrl(*state, /*refresh=*/false), user, password);
  if (!request) return NewBoolResultErr(request.error(), "Rar feil");

  // Streamed beside the data file, which the registry keeps open: only a whole body is kept, and
  // swapped in by the registry. Each download has a file of its own, so that one under way at the
  // same time can neither remove nor replace the answer that this one has checked.
  const std::string path = DataFile(*state);
  // Lies in the data file's folder, so the swap can be a rename within one file system.
  const std::string download = path + "." + crypto::NewUuid() + ".download";
  request->transfer.download_file = download;
  const Time started = clock.Now();
  const Result<http::Response> response = SensitiveArterClient()->Do(*std::move(request));
  log::Debugf("Sensitive arter request took %v", clock.Since(started));
  // A body that breaks off midway also ends here and may have left part of itself on disk.
  if (!response) {
    (void)file::RemoveIfExists(download);
    return NewBoolResultErr(response.error(), "Feil ved lasting av datasett fra nett");
  }
  // The service's explanation is read from the response body, not from the download file, and is
  // passed on to the user.
  if (response->status != 200) {
    (void)file::RemoveIfExists(download);
    return NewBoolResultMsg("Noe gikk feil ved lasting av sensitive arter: %v", response->body);
  }
  if (const Status read = CheckIsDatabase(download); !read) {
    (void)file::RemoveIfExists(download);
    return NewBoolResultErr(read, "Feil ved lesing av datasett");
  }
  log::Debugf("Writing sync db to %v", path);
  // Set before the swap, so the file goes into place with its permissions ready.
  Status placed = SetPermissions(download);
  if (placed) {
    // The registry has to do the swap when there is one, since it holds the old database open.
    // Without it a plain rename is enough.
    placed = state->syncDbs
                 ? state->syncDbs->ReplaceSyncDatabaseFile(kSensitiveArterCollection, download)
                 : file::Rename(download, path);
  }
  if (!placed) {
    (void)file::RemoveIfExists(download);
    return NewBoolResultErr(placed, "Feil ved lagring av datasett");
  }
  log::Debug("Sensitive arter downloaded");
  // Stamped after the swap, so a failure before this point leaves the old time beside the old
  // data. Without a running cache the stamp is skipped and the download still succeeds.
  if (state->cacheServer && state->cacheServer->IsRunning()) {
    if (const Status stamped = cache::IntToCache(*state->cacheServer, kSensitiveArterStampKey,
                                                 oqtime::ToUnix(clock.Now()));
        !stamped) {
      return NewBoolResultErr(stamped, "Unable to persist stamp");
    }
  }
  // Sent last, so a host that reacts at once finds the new data in place.
  env.events()->SyncCollectionUpdated(kSensitiveArterCollection, {}, {});
  return {.Success = true};
}

void considerAddingSensitiveArter(PlannerEnv& env, const PlannerStatePtr& state,
                                  pb::PBMapViewModel& map) {
  // The empty user name keeps this look-up from sending a rebuild request. A failure leaves
  // Success at zero and ends here as well.
  if (WhenWasSensitiveArterDownloaded(env, state, "", "").Success <= 0) {
    log::Debug("Sensitive arter has not been downloaded");
    return;
  }
  log::Debug("Adding sensitive arter to mapVM");
  const int port = state->featureServer ? state->featureServer->Port() : 0;
  // A map built from the configuration that learnt of the layer has it already, as a plain
  // feature layer: this one takes its place.
  auto& layers = *map.mutable_featurelayers();
  layers.erase(std::remove_if(layers.begin(), layers.end(),
                              [](const pb::PBMapViewModelLayer& layer) {
                                return layer.name() == kSensitiveArterCollection;
                              }),
               layers.end());
  pb::PBMapViewModelLayer& layer = *map.add_featurelayers();
  layer = SensitiveArterLayer(port);
  // Passes the very pointer that the later comparison needs.
  if (state->orgConfig) AddToConfiguredMap(env, state->orgConfig, layer);
}

}  // namespace ovra::planner
