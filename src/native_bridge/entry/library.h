// What lies behind the C entry points: start-up, and the state that it leaves for requests.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/crashlog/crash_log.h"
#include "base/error/error.h"
#include "base/http/url.h"
#include "base/task/cancellation_registry.h"
#include "base/task/context.h"
#include "native_bridge/dispatch/dispatcher.h"
#include "org/configserver/client.h"
#include "schema/events/callbacks.h"
#include "zedavudav.h"
#include "zedavudav/service/zedavudav.h"

namespace ovra::native_bridge {

// The arguments of InitAndStart. The texts are the host's, and last only for that call.
struct StartArguments {
  const char* data_folder_base64 = nullptr;
  bool is_test_build = false;
  bool is_android = false;
  std::string_view app_version;
  ZedavudavLogCallback log_callback = nullptr;
  ZedavudavEventCallback event_callback = nullptr;
  std::string_view config_server;
};

// There is one in the process. It is never destroyed, since threads may be inside it at exit.
// Start must not overlap with itself; everything else is for any thread at any time.
class Library {
 public:
  static Library& Get();

  // A failure leaves in place what was set up before it. Until the service exists the start may
  // be tried again; after that it fails with "already started", even when the service could not
  // be set up whole.
  Status Start(const StartArguments& arguments);

  // As Dispatcher::Do, but fails until a start has made the service. A start whose planner could
  // not be set up has made it: the host is told, and goes on with the service as it is.
  Result<std::optional<Reply>> Do(const Context& ctx, std::string_view method,
                                  std::string_view request) const;

  task::CancellationRegistry& requests() { return requests_; }

  // Null until a start has opened it.
  const crashlog::PanicLog* crash_log() const { return crash_log_; }

 private:
  Library() = default;

  void OpenCrashLog(const std::string& folder, std::string_view app_version);

  // Starts the core, builds the service over it, opens the library for requests, and sets the
  // planner up.
  Status StartService(const StartArguments& arguments, const std::string& folder,
                      const http::Url& config_server,
                      std::shared_ptr<configserver::Client> config_client);

  task::CancellationRegistry requests_;
  std::shared_ptr<Callbacks> events_;              // Null if the host wants none.
  std::shared_ptr<zedavudav::Zedavudav> service_;  // Set once, by a start.

  // Each is set once, and read by requests without a lock.
  std::atomic<const crashlog::PanicLog*> crash_log_ = nullptr;
  std::atomic<const Dispatcher*> dispatcher_ = nullptr;
  std::shared_ptr<const crashlog::PanicLog> crash_log_owner_;
};

}  // namespace ovra::native_bridge
