#include "tests/admin/host.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "base/settings/settings.h"
#include "base/task/guarded.h"
#include "base/text/encoding.h"
#include "base/value/json.h"
#include "native_bridge/boundary/c_text.h"
#include "org/companies/registry.h"
#include "org/syncconfig/built_in.h"
#include "testing/check/check.h"
#include "zedavudav.h"

namespace ovra::fixture {
namespace {

// The library's callbacks are plain functions that are passed no context, so what they gather
// belongs to the process and not to one Host.
task::Guarded<std::vector<pb::PBCallback>> events;
task::Guarded<Host::EventWatch> event_watch;

void KeepEvent(const char* base64) {
  const Result<std::string> bytes = text::Base64Decode(base64);
  Result<pb::PBCallback> event =
      bytes ? wire::Decode<pb::PBCallback>(*bytes) : Result<pb::PBCallback>(bytes.error());
  // An unreadable event fails the test but is not thrown, since this runs inside a call from the
  // library.
  if (!event) ADD_FAILURE() << "an event that cannot be read: " << event.error().text();
  if (!event) return;
  events.Lock()->push_back(*event);
  // Outside the lock, since the watch may call the library, which may raise events.
  if (const Host::EventWatch watch = event_watch.Load()) watch(*event);
}

task::Guarded<std::string> log_text;
task::Guarded<Host::LogWatch> log_watch;

void KeepLine(const char* level, const char* message) {
  *log_text.Lock() += Sprintf("%s %s\n", level, message);
  // Called outside the lock, since it may log through the library itself.
  if (const Host::LogWatch watch = log_watch.Load()) watch(level, message);
}

// Takes ownership of the reply, which is released on every way out. A null reply, bad base64 and
// an error reply all come back as an Error.
Result<std::string> ReadReply(char* reply) {
  const native_bridge::CText owned(reply);
  if (!owned) return Errorf("a null reply");
  ASSIGN_OR_RETURN(std::string bytes, text::Base64Decode(reply));
  // No bytes is a valid message with every field at its default, so it counts as success.
  if (bytes.empty()) return bytes;
  // Every reply reads as an error reply, whose fields no reply message uses.
  ASSIGN_OR_RETURN(const auto error, wire::Decode<pb::PBErrorResponse>(bytes));
  if (error.iserror()) return Error(error.errormessage());
  return bytes;
}

// The newline marks where a message ends, so `line` must not hold one itself. A partial write
// counts as a failure.
bool WriteLine(int fd, std::string line) {
  line += '\n';
  return write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

// Up to the line's end, which is dropped; empty when the other side has gone.
std::string ReadLine(int fd) {
  std::string line;
  // Reads one byte at a time, so that nothing after the newline is taken from the pipe and lost to
  // the next call.
  for (char c = 0; read(fd, &c, 1) == 1 && c != '\n';) line += c;
  return line;
}

struct Pipe {
  Pipe() {
    if (pipe(fds) != 0) std::abort();
  }
  ~Pipe() {
    for (const int fd : fds) close(fd);
  }
  int fds[2] = {-1, -1};
  int read_end() const { return fds[0]; }
  int write_end() const { return fds[1]; }
};

}  // namespace

// The descriptors are borrowed: the pipes made in Run() close them.
Host::Host(std::string folder, std::string config_server, int ask_fd, int answer_fd)
    : folder_(std::move(folder)),
      config_server_(std::move(config_server)),
      ask_fd_(ask_fd),
      answer_fd_(answer_fd) {}

Status Host::Start(bool test_build) {
  char* reply =
      InitAndStart(text::Base64Encode(folder_).c_str(), test_build,
                   /*is_android=*/false, "7.1", KeepLine, KeepEvent, config_server_.c_str());
  RETURN_IF_ERROR(ReadReply(reply));
  return {};
}

Result<std::string> Host::CallBytes(std::string_view method, std::string_view request_bytes,
                                    std::string_view request_id) {
  // A string_view need not end in a null character, so the method and the id are copied into
  // strings for the C interface.
  return ReadReply(DoNative(std::string(method).c_str(), text::Base64Encode(request_bytes).c_str(),
                            0, std::string(request_id).c_str()));
}

// The text goes on as it is, so a request that is not valid base64 reaches the library too.
Result<std::string> Host::CallBase64(std::string_view method, const char* request_base64) {
  return ReadReply(DoNative(std::string(method).c_str(), request_base64, 0, ""));
}

// Takes and empties in one step, so an event that arrives meanwhile is kept for the next call.
std::vector<pb::PBCallback> Host::TakeEvents() { return events.Exchange({}); }

std::string Host::TakeLog() { return log_text.Exchange({}); }

void Host::WatchLog(LogWatch watch) { log_watch.Store(std::move(watch)); }

void Host::WatchEvents(EventWatch watch) { event_watch.Store(std::move(watch)); }

// Blocks until the parent answers from its loop in Run(). An empty text means that the pipe failed
// or the answer was empty.
std::string Host::Ask(std::string_view question) {
  if (!WriteLine(ask_fd_, std::string(question))) return "";
  return ReadLine(answer_fd_);
}

LibraryTest::LibraryTest()
    : to_the_servers_([this](Settings& settings) {
        settings.Servers.AuthTest = servers_.auth().url();
        settings.Servers.SyncTest = servers_.sync().url();
        // Runs side by side must not want the same port.
        settings.Proxy.PlanTunnelPort = 0;
      }) {
  answer_ = [this](std::string_view identifier) {
    return Sprint(servers_.auth().LastCode(identifier));
  };
  servers_.storage();
  servers_.config().ServeOnlyTheClient(true);
}

// The prefix is put into the JSON unescaped, so it must hold no quote or backslash.
void LibraryTest::PublishPlannerConfig(const std::string& org_num) {
  servers_.config().Put("planner-" + companies::ConfigFileForOrgNum(org_num) + "-beta.json",
                        R"({"name": "Planlegging", "sync": {"orgPrefix": ")" +
                            companies::PrefixForOrgNum(org_num) + R"("}})");
  servers_.config().Put("planner-beta.json", R"({"name": "Planlegger"})");
}

void LibraryTest::PublishAdminLayers(const std::string& org_num) {
  const auto built =
      syncconfig::HardCodedSyncConfig(syncconfig::kAdminAppName, true, std::vector{org_num});
  servers_.PublishLayers(
      built->Build(std::vector{companies::PrefixForOrgNum(org_num)}).collections);
}

::testing::AssertionResult LibraryTest::Run(const std::function<void(Host&)>& body,
                                            Duration limit) {
  // What the stand-ins have put into the settings goes to the run as its settings file.
  const std::string settings = dir_.Write("settings.json", ToJson(GetSettings()).value());
  // Made before the fork, so that both processes hold them: questions go from child to parent,
  // answers the other way.
  const Pipe questions;
  const Pipe answers;
  // Output still buffered at the fork would be copied into the child and printed twice.
  std::fflush(nullptr);

  const pid_t child = fork();
  if (child < 0) return ::testing::AssertionFailure() << "fork failed";
  if (child == 0) {
    // Set in the child alone, before the library starts, so the test's own environment stays
    // unchanged.
    setenv(std::string(kSettingsFileVariable).c_str(), settings.c_str(), 1);
    Host host(dir_.Path("data"), servers_.config().url(), questions.write_end(),
              answers.read_end());
    // An exception must not leave the body: the test framework would then tear the fixture down
    // here, and wait for the stand-ins' threads, which live only in the test's process.
    try {
      body(host);
    } catch (const std::exception& exception) {
      ADD_FAILURE() << "the run threw: " << exception.what();
    } catch (...) {
      ADD_FAILURE() << "the run threw";
    }
    // _exit() does not flush the streams, so the child's failure messages would be lost without
    // this.
    std::fflush(nullptr);
    // Only the exit code tells the parent of a failure. One recorded before the fork was copied
    // into the child and counts as well.
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }

  const Duration deadline = SystemClock().Monotonic() + limit;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (SystemClock().Monotonic() > deadline) {
      // The second wait blocks until the killed child is reaped, so that no zombie process is
      // left.
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return ::testing::AssertionFailure() << "the run did not end in time";
    }
    pollfd asked = {.fd = questions.read_end(), .events = POLLIN};
    // Waits at most 20 ms for a question, which paces the loop while the child's end and the
    // deadline are still noticed soon.
    if (poll(&asked, 1, 20) == 1 && (asked.revents & POLLIN) != 0) {
      WriteLine(answers.write_end(), answer_(ReadLine(questions.read_end())));
    }
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return ::testing::AssertionSuccess();
  if (WIFSIGNALED(status)) {
    return ::testing::AssertionFailure() << "the run ended by signal " << WTERMSIG(status);
  }
  return ::testing::AssertionFailure() << "the run failed with exit code " << WEXITSTATUS(status);
}

// Asks for a code, fetches it from the parent through Ask(), and validates it. A failed assertion
// returns from this function only, so the caller's body goes on.
void LogIn(Host& host, const std::string& phone) {
  pb::RequestActivationRequest asked;
  asked.set_phonenumber(phone);
  const auto sent = host.Call<pb::RequestActivationResponse>("RequestActivationCode", asked);
  ASSERT_OK(sent);
  ASSERT_TRUE(sent->success()) << sent->failure();

  pb::ValidateActivationRequest given;
  given.set_phonenumber(phone);
  // An answer that does not start with a number makes stoll throw, which Run() reports as a
  // failure.
  given.set_code(std::stoll(host.Ask(phone)));
  const auto validated = host.Call<pb::ValidateActivationResponse>("ValidateActivationCode", given);
  ASSERT_OK(validated);
  ASSERT_TRUE(validated->success());
}

svc::EmptyResponse Choose(Host& host, const std::string& org_num) {
  svc::SetCurrentZedaVudavOrganisationRequest request;
  request.set_orgnum(org_num);
  return host.Call<svc::EmptyResponse>("SetCurrentZedaVudavOrganisation", request).value();
}

// EmptyRequest serves only to reach the descriptor of its proto file, which must also declare
// "Service". An operation added there is listed without a change here.
std::vector<std::string> AllOperations() {
  const auto* service = svc::EmptyRequest::descriptor()->file()->FindServiceByName("Service");
  std::vector<std::string> names;
  for (int i = 0; i < service->method_count(); ++i) names.push_back(service->method(i)->name());
  return names;
}

}  // namespace ovra::fixture
