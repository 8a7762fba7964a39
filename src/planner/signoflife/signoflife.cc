#include "planner/signoflife/signoflife.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "auth/user/user.h"
#include "base/cache/request_handler.h"
#include "base/cache/values.h"
#include "base/file/path.h"
#include "base/file/stream.h"
#include "base/log/log.h"
#include "base/task/timer.h"
#include "org/syncconfig/built_in.h"
#include "planner/planner/planner.h"
#include "planner/sensitivespecies/sensitivespecies.h"
#include "rireroro/tradeclient/planner_client.h"
#include "services/cloudstorage/bucket_object.h"

namespace ovra::planner {
namespace {

constexpr std::string_view kFailedSuffix = ".sync.db.corrupted";
constexpr char kSupportAppName[] = "OvraPlan";
constexpr char kStandFeature[] = "Stand";
constexpr char kStandUnsent[] =
    "Bestandsdatabasen har endringer som ikke er sendt ennå. Synkroniser og prøv igjen";

std::string TradeLogin(const PlannerState& state) {
  if (!state.sdClient) return {};
  const tradeclient::CredentialPtr credential = state.sdClient->GetCredential();
  return credential ? credential->GetUsername() : "";
}

std::string SensitiveSpeciesLogin(const PlannerState& state) {
  if (!state.cacheServer) return {};
  const auto stored = cache::BytesFromCache(*state.cacheServer, kSensitiveArterUserKey);
  return stored && *stored ? **stored : "";
}

std::string OwnLogin(const PlannerState& state) {
  if (!state.Auth) return {};
  const Result<pb::PBUser> user = auth::GetMe(*state.Auth, cache::kCacheOnly);
  return user ? user->mobilenumber() : "";
}

const Clock& DocumentClock(const PlannerState& state) {
  return state.syncDbs != nullptr ? state.syncDbs->clock() : SystemClock();
}

std::string GlobalId(const model::PointFeature& feature) {
  const auto found = feature.Attributes.find("_globalId");
  return found != feature.Attributes.end() ? found->second.AsText() : "";
}

bool IsTestBuild(const PlannerState& state) { return !state.release.UseProdSyncServer(); }

// The organisation's entry, else the field app's built-in one: the admin's configuration has none.
pb::ConfigSyncCollection SessionCollection(const PlannerState& state,
                                           const std::string& collection) {
  if (state.orgConfig) {
    for (const pb::ConfigSyncCollection& entry : state.orgConfig->sync().collections()) {
      if (entry.name() == collection) return entry;
    }
  }
  return syncconfig::FieldSessionCollection(collection, IsTestBuild(state));
}

void Push(const PlannerState& state, const appsession::SessionFeature& session,
          const model::Attachments& attachments = {}) {
  const pb::ConfigSyncCollection collection = SessionCollection(state, session.Collection);
  appsession::PushAppSessionFeature(&session.Feature, state.syncDbs.get(), &collection,
                                    attachments);
}

// Only a set-aside collection file right in the working folder, never a link. One that is gone
// meanwhile is let through, so that opening it fails as such.
bool IsFailedDatabaseOfWorkingFolder(const PlannerState& state, const std::string& path) {
  namespace fs = std::filesystem;
  const std::string name = file::BaseName(path);
  if (state.workingDir.empty() || !file::IsPlainFileName(name) || !name.ends_with(kFailedSuffix) ||
      name.size() == kFailedSuffix.size()) {
    return false;
  }
  std::error_code error;
  const fs::path file(path);
  const fs::file_type type = fs::symlink_status(file, error).type();
  return (type == fs::file_type::regular || type == fs::file_type::not_found) &&
         fs::equivalent(file.parent_path(), fs::path(state.workingDir), error);
}

// The whole file, or what could be read of it.
std::optional<std::string> ReadFailedDatabase(const std::string& path) {
  Result<file::Reader> reader = file::Reader::Open(path);
  if (!reader) {
    log::Errorf("UploadFailedSyncDatabase Failed to open file: %v", reader.error());
    return std::nullopt;
  }
  std::string content;
  while (true) {
    const Result<std::string_view> piece = reader->Next();
    if (!piece) {
      log::Errorf("UploadFailedSyncDatabase Failed to read file: %v", piece.error());
      return content;
    }
    if (piece->empty()) return content;
    content.append(*piece);
  }
}

}  // namespace

Result<appsession::SessionFeature> createSessionFeature(
    const PlannerState& state, std::string_view head_id,
    const std::vector<std::string>& investigation_messages) {
  const rireroro::BuildRelease& release = state.release;
  Result<appsession::SessionFeature> session = appsession::BuildAppSessionFeature(
      {.OrgNum = state.orgNum,
       .HeadId = std::string(head_id),
       .Release =
           Sprintf("App %v, flavour %v, sdEnv %v", release.App, release.Flavour, release.SdEnv),
       .DeviceModel = DeviceModel(),
       .TradeLogin = TradeLogin(state),
       .OwnLogin = OwnLogin(state),
       .SensitiveSpeciesLogin = SensitiveSpeciesLogin(state),
       .Creator = state.clientId,
       .InvestigationMessages = investigation_messages},
      DocumentClock(state));
  if (!session) log::Warnf("Unable to create session for '%v': %v", state.orgNum, session.error());
  return session;
}

void CreateAndUploadSessionFeature(PlannerEnv& /*env*/, const PlannerStatePtr& state,
                                   std::string_view head_id,
                                   const std::vector<std::string>& investigation_messages) {
  if (!state) return;
  const auto session = createSessionFeature(*state, head_id, investigation_messages);
  if (session) Push(*state, *session);
}

void UploadFailedSyncDatabase(PlannerEnv& /*env*/, const PlannerStatePtr& state, const Error& cause,
                              const std::string& path) {
  if (!state || !IsFailedDatabaseOfWorkingFolder(*state, path)) {
    return log::Errorf(
        "UploadFailedSyncDatabase refuses %v: not a set-aside collection file of "
        "the working folder",
        path);
  }
  const std::optional<std::string> content = ReadFailedDatabase(path);
  if (!content) return;
  const std::string name = file::BaseName(path);
  const auto session = createSessionFeature(
      *state, "", {Sprintf("sync database %v failed with err: %v", name, cause.text())});
  if (!session) return;
  Push(*state, *session);

  auto attachment = std::make_shared<cloudstorage::BucketObject>();
  attachment->GlobalID = GlobalId(session->Feature);
  attachment->Filename = name;
  attachment->Data = *content;
  const Clock& clock = DocumentClock(*state);
  attachment->Created = clock.Now();
  attachment->Updated = clock.Now();
  Push(*state, *session, {std::move(attachment)});
}

StringResult DumpSyncDbs(PlannerEnv& /*env*/, const PlannerStatePtr& state) {
  const task::Timer timer("Uploading Sync DBS");
  if (!state || !state->syncDbs) return {.Failure = "no sync databases"};
  const Result<std::string> uploaded = state->syncDbs->Uploads().UploadSyncDbsToBucket(
      kSupportAppName, state->release.UseProdSyncServer());
  timer.Inform();
  if (!uploaded) return {.Failure = uploaded.error().text()};
  return {.Success = *uploaded};
}

std::string ReloadStandDatabase(PlannerEnv& /*env*/, const PlannerStatePtr& state) {
  std::optional<std::string> stand;
  if (state && state->orgConfig) {
    for (const pb::ConfigSyncCollection& entry : state->orgConfig->sync().collections()) {
      if (entry.appfeature() == kStandFeature) {
        stand = entry.name();
        break;
      }
    }
  }
  if (!stand) return "Fant ikke bestandsdatabasen";
  if (!state->syncDbs) return "no sync databases";
  // Opened first, so that what it holds is checked: the user's unsent stand edits are never
  // thrown away with it.
  if (const auto open = state->syncDbs->GetSyncDbMaybe(*stand); !open) return open.error().text();
  const Result<bool> removed = state->syncDbs->RemoveSyncDatabaseUnlessPending(*stand);
  if (!removed) return removed.error().text();
  if (!*removed) return kStandUnsent;
  return "OK! Start appen på nytt";
}

void FailedDatabaseUpload::UploadFailedSyncDatabase(const Error& cause, const std::string& path) {
  const std::shared_ptr<PlannerEnv> env = env_.lock();
  if (!env) return log::Warnf("No planner to upload failed sync database %v", path);
  planner::UploadFailedSyncDatabase(*env, env->state(), cause, path);
}

}  // namespace ovra::planner
