#include "native_bridge/entry/library.h"

#include "base/file/environment.h"
#include "base/file/file.h"
#include "base/file/path.h"
#include "base/log/log.h"
#include "base/logsink/sinks.h"
#include "base/oqenv/oqenv.h"
#include "base/settings/settings.h"
#include "native_bridge/boundary/c_text.h"
#include "native_bridge/boundary/host_callbacks.h"
#include "native_bridge/entry/operations.h"

namespace ovra::native_bridge {
namespace {

Result<std::string> DataFolder(const StartArguments& arguments) {
  ASSIGN_OR_RETURN(std::string folder, DecodeCStringBase64(arguments.data_folder_base64),
                   "error decoding Base64 go dir");
  return arguments.is_test_build ? file::JoinPath(folder, "beta") : folder;
}

void ChooseLogSink(const StartArguments& arguments) {
  if (file::GetEnv("goLog") == "true") {
    log::SetupRotatingFileLoggerCfg({
        .filename = arguments.is_test_build ? "/tmp/gobeta.log" : "/tmp/go.log",
        .max_bytes = 10 * 1024 * 1024,
        .max_backups = 3,
        .max_age = std::chrono::days(28),
    });
  } else if (arguments.log_callback != nullptr) {
    log::SetupCallbackLogger(std::make_shared<LogCallbackAdapter>(arguments.log_callback));
  }
}

}  // namespace

Library& Library::Get() {
  static auto* const library = new Library;
  return *library;
}

Status Library::Start(const StartArguments& arguments) {
  ASSIGN_OR_RETURN(const std::string folder, DataFolder(arguments));
  RETURN_IF_ERROR(LoadSettings(), "failed to load settings");
  RETURN_IF_ERROR(oqenv::ResolveConfigServerURL(arguments.config_server),
                  "failed to resolve config server");
  RETURN_IF_ERROR(oqenv::ReadLocalPorts(), "failed to resolve local ports");

  if (crash_log() == nullptr) OpenCrashLog(folder, arguments.app_version);
  ChooseLogSink(arguments);
  if (arguments.event_callback != nullptr) {
    events_ = std::make_shared<EventCallbackAdapter>(arguments.event_callback);
  }
  log::Info("Event callbacks configured during initialization");

  if (const Status started = StartService(); !started) {
    log::Warnf("Failed to initialize ovraapp(Core) because of '%v'", started.error());
    return started;
  }
  log::Info("Startup ok!");
  return {};
}

void Library::OpenCrashLog(const std::string& folder, std::string_view app_version) {
  // On a first start nothing has made the folder yet. If this fails, opening the log says so.
  std::ignore = file::MakeDirs(folder);
  auto [opened, error] = crashlog::OpenAppendOnly(folder, app_version);
  if (error) log::Errorf("Unable to set up the crash log: %v", *error);
  crash_log_owner_ = std::move(opened);
  crash_log_ = crash_log_owner_.get();
}

Status Library::StartService() {
  if (dispatcher_.load() != nullptr) return Errorf("already started");
  dispatcher_ = new Dispatcher(MakeDispatcher());
  return {};
}

Result<std::optional<std::string>> Library::Do(const Context& ctx, std::string_view method,
                                               std::string_view request) const {
  const Dispatcher* dispatcher = dispatcher_;
  if (dispatcher == nullptr) return Errorf("the library has not been started");
  return dispatcher->Do(ctx, method, request);
}

}  // namespace ovra::native_bridge
