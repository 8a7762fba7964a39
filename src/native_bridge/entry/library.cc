#include "native_bridge/entry/library.h"

#include "base/file/environment.h"
#include "base/file/file.h"
#include "base/file/path.h"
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

Result<std::string> DataFolder(const StartArguments& arguments) {
  ASSIGN_OR_RETURN(std::string folder, DecodeCStringBase64(arguments.data_folder_base64),
                   "error decoding Base64 go dir");
  return arguments.is_test_build ? file::JoinPath(folder, "beta") : folder;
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
  // On a first start nothing has made the folder yet. If this fails, opening the log says so.
  std::ignore = file::MakeDirs(folder, file::Access::kOwnerOnly);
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
