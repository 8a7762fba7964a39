// Whole-library tests as a host runs the library: through its C entry points, against the
// stand-ins on loopback, over a data folder that outlives each run.
//
//   LibraryTest fixture:
//     EXPECT_TRUE(Run([](Host& host) {
//       ASSERT_OK(host.Start());
//       EXPECT_FALSE(host.Call<svc::EmptyResponse>("IsLoggedIn")->success());
//     }));
//
// The library starts once in a process, so each run is a process of its own, forked from the
// test's, which keeps the stand-ins. A run sees the stand-ins only over the network; what it needs
// to know of them, such as a one-time code, it asks the test's process with Ask().
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/oqtime/clock.h"
#include "base/settings/settings.h"
#include "schema/messages/messages.h"
#include "schema/wire/wire.h"
#include "testing/app/servers.h"
#include "testing/temp_dir/temp_dir.h"

namespace ovra::fixture {

// The library inside one run. Call it from the run's own thread.
class Host {
 public:
  Host(std::string folder, std::string config_server, int ask_fd, int answer_fd);

  // A test build, or a released one, with the host's two callbacks.
  Status Start(bool test_build = true);

  // The reply's bytes, or the error reply's message. A null reply is an error too.
  Result<std::string> CallBytes(std::string_view method, std::string_view request_bytes,
                                std::string_view request_id = "");
  Result<std::string> CallBase64(std::string_view method, const char* request_base64);

  template <class Reply>
  Result<Reply> Call(std::string_view method, const wire::Message& request = svc::EmptyRequest()) {
    ASSIGN_OR_RETURN(const std::string request_bytes, wire::Encode(request));
    ASSIGN_OR_RETURN(const std::string reply, CallBytes(method, request_bytes));
    return wire::Decode<Reply>(reply);
  }

  // The events that have reached the host since the last call.
  std::vector<pb::PBCallback> TakeEvents();

  // The lines that the library has logged since the last call, each as "LEVEL message\n".
  std::string TakeLog();

  // From now on called with each log line that reaches the host, on the thread that logs it: the
  // thread of a request under way, too, and several threads at once. Null stops it.
  using LogWatch = std::function<void(std::string_view level, std::string_view message)>;
  void WatchLog(LogWatch watch);

  // From now on called with each event that reaches the host, on the thread that raises it, after
  // it is kept for TakeEvents(). It may call the library. Null stops it.
  using EventWatch = std::function<void(const pb::PBCallback& event)>;
  void WatchEvents(EventWatch watch);

  // The answer of the test's process to the question.
  std::string Ask(std::string_view question);

 private:
  const std::string folder_;
  const std::string config_server_;
  const int ask_fd_;
  const int answer_fd_;
};

// The stand-ins as the admin app knows them, the settings that point the library at them, and the
// data folder.
class LibraryTest : public ::testing::Test {
 protected:
  LibraryTest();

  // Runs `body` in a process of its own, and answers whether it ended without a failure within
  // the limit. Meanwhile the test's process answers what the run asks with `answer`, by default
  // the last one-time code sent to the phone number or e-mail address asked.
  ::testing::AssertionResult Run(const std::function<void(Host&)>& body, Duration limit = 120s);

  // Gives the configuration server the planner's documents for the organisation.
  void PublishPlannerConfig(const std::string& org_num);

  // Gives the sync server the collections that the admin app syncs for the organisation.
  void PublishAdminLayers(const std::string& org_num);

  std::function<std::string(std::string_view question)> answer_;
  AppServers servers_;
  const ScopedSettings to_the_servers_;
  const TempDir dir_;
};

// Logs in with the code that the authentication server has sent, or fails the test.
void LogIn(Host& host, const std::string& phone = kOwner);
// The answer to the choice of the organisation.
svc::EmptyResponse Choose(Host& host, const std::string& org_num);

// The text of a reply's error, or "no error".
template <class T>
std::string ErrorOf(const Result<T>& reply) {
  return reply ? "no error" : reply.error().text();
}

// The operations that the service declares, in its order.
std::vector<std::string> AllOperations();

}  // namespace ovra::fixture
