#include "native_bridge/entry/library.h"

#include "base/error/kinds.h"
#include "base/file/environment.h"
#include "base/file/file.h"
#include "base/file/path.h"
#include "base/file/user_folders.h"
#include "base/log/log.h"
#include "base/logsink/sinks.h"
#include "base/oqenv/oqenv.h"
#include "base/settings/settings.h"
#include "base/version/version.h"
#include "devadav/core/devadav.h"
#include "devadav/core/process.h"
#include "native_bridge/boundary/c_text.h"
#include "native_bridge/boundary/host_callbacks.h"
#include "native_bridge/entry/operations.h"
#include "zedavudav/adminconfig/config.h"

namespace ovra::native_bridge {
namespace {

// Where the library keeps its data when the host names no folder. Never the current folder: that
// may be one that every user can write, such as /tmp, where another user could make it first.
constexpr std::string_view kOwnDataFolder = "zedavudav";

Error NotTheUsersOwn(std::string_view folder) {
  return NewLocalizedErrf(
      "Datamappen %s kan ikke brukes: den må tilhøre brukeren og ikke være skrivbar for alle",
      "The data folder %s cannot be used: it must belong to the user and not be writable by all",
      folder);
}

// Makes what is missing of the folder, and refuses one that another user could have planted.
Status CheckFolder(std::string_view folder) {
  ASSIGN_OR_RETURN(const bool own, file::MakeOwnDir(folder), "failed to make the data folder");
  if (!own) return NotTheUsersOwn(folder);
  return {};
}

Result<std::string> OwnDataFolder() {
  const std::optional<std::string> data_home = file::UserDataDir();
  if (!data_home) {
    return NewLocalizedErrf("Fant ingen mappe å ha dataene i: oppgi en datamappe",
                            "Found no folder to keep the data in: name a data folder");
  }
  std::string folder = file::JoinPath(*data_home, kOwnDataFolder);
  RETURN_IF_ERROR(CheckFolder(folder));
  // The folder is the library's own: access that was given to others is taken back.
  RETURN_IF_ERROR(file::MakeOwnerOnly(folder), "failed to make the data folder owner-only");
  return folder;
}

// The host's folder, or the library's own; a test build works in its subfolder "beta".
Result<std::string> DataFolder(const StartArguments& arguments) {
  ASSIGN_OR_RETURN(const std::string given, DecodeCStringBase64(arguments.data_folder_base64),
                   "error decoding Base64 go dir");
  std::string folder;
  if (given.empty()) {
    ASSIGN_OR_RETURN(folder, OwnDataFolder());
  } else {
    folder = file::CleanPath(given);
    RETURN_IF_ERROR(CheckFolder(folder));
  }
  if (!arguments.is_test_build) return folder;
  folder = file::JoinPath(folder, "beta");
  RETURN_IF_ERROR(CheckFolder(folder));
  return folder;
}

// A log file that cannot be used safely, as one that another user made first in /tmp, is refused,
// and the host is told.
void ChooseLogSink(const StartArguments& arguments) {
  Status file_log;
  if (file::GetEnv("goLog") == "true") {
    file_log = log::SetupRotatingFileLoggerCfg({
        .filename = arguments.is_test_build ? "/tmp/gobeta.log" : "/tmp/go.log",
        .max_bytes = 10 * 1024 * 1024,
        .max_backups = 3,
        .max_age = std::chrono::days(28),
    });
    if (file_log) return;
  }
  if (arguments.log_callback != nullptr) {
    log::SetupCallbackLogger(std::make_shared<LogCallbackAdapter>(arguments.log_callback));
  }
  if (!file_log) log::Warnf("Keeping no log file: %v", file_log.error());
}

// The admin application's configuration, with the overrides for this build.
Result<adminconfig::ZedaVudavConfig> BuildConfig(bool is_test_build,
                                                 const http::Url& config_server) {
  ASSIGN_OR_RETURN(adminconfig::ZedaVudavConfig config,
                   adminconfig::zedaVudavConfig(is_test_build, config_server.String()));
  config.DevaDavConfig.ApplyOverrides(version::DevavuzBuild());
  return config;
}

}  // namespace

Library& Library::Get() {
  static auto* const library = new Library;
  return *library;
}

Status Library::Start(const StartArguments& arguments) {
  ASSIGN_OR_RETURN(const std::string folder, DataFolder(arguments));
  RETURN_IF_ERROR(LoadSettings(), "failed to load settings");
  ASSIGN_OR_RETURN(const http::Url config_server,
                   oqenv::ResolveConfigServerURL(arguments.config_server),
                   "failed to resolve config server");
  ASSIGN_OR_RETURN(auto config_client, appcore::NewConfigClient(config_server),
                   "failed to build config client");
  RETURN_IF_ERROR(oqenv::ReadLocalPorts(), "failed to resolve local ports");

  if (crash_log() == nullptr) OpenCrashLog(folder, arguments.app_version);
  ChooseLogSink(arguments);
  if (arguments.event_callback != nullptr) {
    events_ = std::make_shared<EventCallbackAdapter>(arguments.event_callback);
  }

  RETURN_IF_ERROR(StartService(arguments, folder, config_server, std::move(config_client)));
  log::Info("Startup ok!");
  return {};
}

void Library::OpenCrashLog(const std::string& folder, std::string_view app_version) {
  auto [opened, error] = crashlog::OpenAppendOnly(folder, app_version);
  if (error) log::Errorf("Unable to set up the crash log: %v", *error);
  crash_log_owner_ = std::move(opened);
  crash_log_ = crash_log_owner_.get();
}

Status Library::StartService(const StartArguments& arguments, const std::string& folder,
                             const http::Url& config_server,
                             std::shared_ptr<configserver::Client> config_client) {
  ASSIGN_OR_RETURN(adminconfig::ZedaVudavConfig config,
                   BuildConfig(arguments.is_test_build, config_server),
                   "failed to build the admin configuration");
  log::Info("Event callbacks configured during initialization");
  // The core would start again after a logout, but the service it belongs to stays.
  if (service_) return Errorf("already started");

  Result<std::unique_ptr<appcore::Devadav>> core =
      appcore::InitAndStart({.DataFolder = folder,
                             .Config = config.DevaDavConfig,
                             .isTestBuild = arguments.is_test_build,
                             .isAndroid = arguments.is_android,
                             .syncFilter = adminconfig::zedaVudavSyncFilter,
                             .configClient = config_client,
                             .crash_log = crash_log()});
  if (!core) {
    log::Warnf("Failed to initialize ovraapp(Core) because of '%v'", core.error());
    return core.error();
  }
  service_ = std::make_shared<zedavudav::Zedavudav>(
      zedavudav::Parts{.core = *std::move(core),
                       .config = std::move(config),
                       .configClient = std::move(config_client),
                       .events = events_,
                       .initFolder = folder,
                       .isTestBuild = arguments.is_test_build,
                       .isAndroid = arguments.is_android});
  if (events_) service_->core().SetCallbacks(service_->events());
  dispatcher_ = new Dispatcher(MakeDispatcher(service_));
  if (const Status set_up = service_->setupPlanner(); !set_up) {
    log::Warnf("Failed to setup Planer because of '%v'", set_up.error());
    return set_up.error();
  }
  return {};
}

Result<std::optional<Reply>> Library::Do(const Context& ctx, std::string_view method,
                                         std::string_view request) const {
  const Dispatcher* dispatcher = dispatcher_;
  if (dispatcher == nullptr) return Errorf("the library has not been started");
  return dispatcher->Do(ctx, method, request);
}

}  // namespace ovra::native_bridge
