// The library as a host sees it. It starts once per process, so every test needs a process of its
// own, as ctest gives it.
#include <gmock/gmock.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <thread>

#include "base/file/file.h"
#include "base/task/for_each.h"
#include "base/task/sleep.h"
#include "base/task/task.h"
#include "base/text/encoding.h"
#include "base/text/strings.h"
#include "native_bridge/boundary/c_text.h"
#include "schema/messages/messages.h"
#include "schema/wire/wire.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/temp_dir/temp_dir.h"
#include "zedavudav.h"

namespace ovra {
namespace {

using native_bridge::CText;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsSupersetOf;
using ::testing::StartsWith;

// Passes the Base64 step but is no valid message, so a test that sends it reaches the errors of
// message decoding.
constexpr char kUndecodable[] = "////";

// The reply's bytes, or the message of the error reply.
Result<std::string> ReadReply(char* reply) {
  const CText owned(reply);
  if (!owned) return Errorf("a null reply");
  ASSIGN_OR_RETURN(std::string bytes, text::Base64Decode(reply));
  // Any reply is first read as an error response, whatever its real type. Without the error flag
  // the raw bytes go back, for the caller to decode as the type it expects. An empty reply sets no
  // flag, so it counts as a success with the value "".
  ASSIGN_OR_RETURN(const auto error, wire::Decode<pb::PBErrorResponse>(bytes));
  if (error.iserror()) return Error(error.errormessage());
  return bytes;
}

// Passes the pointers on as they are, so a test can send null for any of them. The request must
// already be Base64 text.
Result<std::string> Call(const char* method, const char* request = "", const char* id = "") {
  return ReadReply(DoNative(method, request, 0, id));
}

std::string ErrorOf(const Result<std::string>& reply) {
  return reply ? "no error" : reply.error().text();
}

// Guards log_lines, since the library may log from several threads while a test reads.
std::mutex log_mutex;
std::vector<std::string> log_lines;

void CollectLine(const char* level, const char* message) {
  const std::lock_guard lock(log_mutex);
  log_lines.push_back(Sprintf("%s %s", level, message));
}

// Returns a copy made under the lock, so a caller can search it while further lines arrive.
std::vector<std::string> LoggedLines() {
  const std::lock_guard lock(log_mutex);
  return log_lines;
}

struct StartOptions {
  bool test_build = false;
  ZedavudavLogCallback log = CollectLine;
  const char* config_server = nullptr;
};

class Library : public ::testing::Test {
 protected:
  // The temporary that holds the encoded folder lives until the full expression ends, so its
  // c_str() stays valid throughout InitAndStart.
  Result<std::string> Start(const StartOptions& options = {}) {
    return ReadReply(InitAndStart(text::Base64Encode(folder_).c_str(), options.test_build, false,
                                  "7.1", options.log, nullptr, options.config_server));
  }

  std::string CrashLog(const std::string& subfolder = "") const {
    return file::ReadFile(folder_ + subfolder + "/go_panic.txt").value_or("no crash log");
  }

  // Must stay declared before folder_, whose initializer uses it. The path has several levels that
  // do not exist yet, so a start has to make them all.
  const fixture::TempDir temp_;
  const std::string folder_ = temp_.Path("not/yet/made");
};

TEST_F(Library, StartsOnceAndLogsToTheHost) {
  setenv("goLog", "TRUE", 1);  // Only "true" selects the log file.
  EXPECT_EQ(ErrorOf(Call("GetDevavuzBuild")), "the library has not been started");

  EXPECT_EQ(Start().value(), "");
  EXPECT_THAT(LoggedLines(), IsSupersetOf({"INFO Event callbacks configured during initialization",
                                           "INFO Startup ok!"}));
  EXPECT_THAT(CrashLog(), StartsWith("<-- App version 7.1 started at "));

  EXPECT_EQ(ErrorOf(Start()), "already started");
  // The refused second start must not touch the crash log: its heading is still there just once.
  EXPECT_EQ(text::Count(CrashLog(), "started at"), 1u);
  ASSERT_OK_AND_ASSIGN(const std::string build, Call("GetDevavuzBuild"));
  EXPECT_EQ(wire::Decode<pb::PBInteger>(build).value().value(), 26100107);
}

TEST_F(Library, ATestBuildWorksInItsOwnFolder) {
  ASSERT_OK(Start({.test_build = true, .log = nullptr}));
  EXPECT_THAT(CrashLog("/beta"), HasSubstr("started at"));
  EXPECT_EQ(CrashLog(), "no crash log");
}

TEST_F(Library, AStartThatFailedCanBeTriedAgain) {
  // The four characters "YWJj" are valid and take offsets 0 to 3, so the '*' is reported at byte
  // 4.
  EXPECT_EQ(ErrorOf(ReadReply(InitAndStart("YWJj*", false, false, {}, {}, {}, {}))),
            "error decoding Base64 go dir: error decoding Base64: "
            "illegal base64 data at input byte 4");
  EXPECT_THAT(ErrorOf(Start({.config_server = "local://host"})),
              StartsWith("failed to resolve config server: config server bootstrap: "));
  setenv("OVRAGIS_SETTINGS_FILE", temp_.Path("missing.json").c_str(), 1);
  EXPECT_THAT(ErrorOf(Start()), StartsWith("failed to load settings: "));
  EXPECT_EQ(ErrorOf(Call("GetDevavuzBuild")), "the library has not been started");

  // The variable would make the next start fail as well. After three failures at different steps,
  // the same process must still be able to start.
  unsetenv("OVRAGIS_SETTINGS_FILE");
  EXPECT_OK(Start());
}

TEST_F(Library, ABadPortsFileStopsTheStart) {
  setenv("OVRAGIS_LOCAL_PORTS_FILE", temp_.Write("ports.env", "PORT_AUTH=1\n").c_str(), 1);
  EXPECT_THAT(ErrorOf(Start({.config_server = "https://config.invalid"})),
              StartsWith("failed to resolve local ports: invalid local ports file "));
}

// The current folder may be one that every user can write, such as /tmp, where another user could
// have made the folder first, to read what the library keeps or to have it append to a link.
TEST_F(Library, WithoutADataFolderKeepsItsDataInTheUsersOwnFolder) {
  const std::string current = temp_.Path("current");
  ASSERT_OK(file::MakeDirs(current));
  // Makes an empty folder the current one, so that the listing near the end of the test shows
  // anything the library wrote there by mistake.
  ASSERT_EQ(chdir(current.c_str()), 0);
  const std::string data_home = temp_.Path("data-home");
  const std::string folder = data_home + "/zedavudav";
  setenv("XDG_DATA_HOME", data_home.c_str(), 1);
  // An empty folder argument selects the default data folder. As a test build, it works in the
  // "beta" folder below that.
  const auto start = [] {
    return ReadReply(InitAndStart("", /*is_test_build=*/true, false, "7.1", nullptr, nullptr, {}));
  };
  const std::string shared = temp_.Path("shared");
  ASSERT_OK(file::MakeDirs(shared));
  // Sticky and writable by all, as /tmp usually is. The data folder's name is then a link to this
  // place, and the start must refuse to follow it.
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  ASSERT_OK(file::MakeDirs(data_home));
  ASSERT_EQ(symlink(shared.c_str(), folder.c_str()), 0);
  EXPECT_EQ(ErrorOf(start()),
            "The data folder " + folder +
                " cannot be used: it must belong to the user and not be writable by all");
  ASSERT_OK(file::Remove(folder));
  // Only root can give a folder to another user, so this part is passed over for others. It shows
  // that the owner of the "beta" folder is checked too, not just that of its parent.
  if (geteuid() == 0) {
    ASSERT_OK(file::MakeDirs(folder + "/beta"));
    ASSERT_EQ(chown((folder + "/beta").c_str(), 65534, 65534), 0);
    EXPECT_THAT(ErrorOf(start()), StartsWith("The data folder " + folder + "/beta cannot be used"));
    ASSERT_OK(file::RemoveAll(folder));
  }
  // A host's folder that others may write is no better.
  ASSERT_OK(file::MakeDirs(folder_));
  // An explicit chmod sets these bits whatever the umask is, which a mode given at creation would
  // not.
  ASSERT_EQ(chmod(folder_.c_str(), 0777), 0);
  EXPECT_THAT(ErrorOf(Start()), StartsWith("The data folder " + folder_ + " cannot"));
  EXPECT_EQ(ErrorOf(Call("GetDevavuzBuild")), "the library has not been started");

  // A relative XDG_DATA_HOME is no place: the data goes in the home folder's.
  setenv("XDG_DATA_HOME", "data-home", 1);
  setenv("HOME", temp_.Path("home").c_str(), 1);
  ASSERT_OK(start());
  // A relative "data-home" would have been made here, under the current folder.
  EXPECT_THAT(file::ListDir(current).value(), ::testing::IsEmpty());
  const std::string made = temp_.Path("home/.local/share/zedavudav");
  EXPECT_THAT(file::ReadFile(made + "/beta/go_panic.txt").value_or(""),
              StartsWith("<-- App version 7.1 started at "));
  for (const std::string& path : {made, made + "/beta"}) {
    // lstat does not follow links, so the mode is that of the path itself. 0700 leaves group and
    // others no access.
    struct stat status{};
    ASSERT_EQ(lstat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u) << path;
  }
}

TEST_F(Library, StartsWithoutACrashLog) {
  // A folder with the crash log's name makes opening it for writing fail even for root, whom file
  // permissions would not stop.
  ASSERT_OK(file::MakeDirs(folder_ + "/go_panic.txt"));
  const fixture::LogCapture before_the_hosts_log;
  ASSERT_OK(Start());
  EXPECT_THAT(before_the_hosts_log.Lines(),
              Contains(StartsWith("ERROR Unable to set up the crash log: ")));
  EXPECT_OK(Call("GetDevavuzBuild"));
}

TEST_F(Library, KnowsEveryOperationOfTheServiceAndNoOther) {
  ASSERT_OK(Start());
  // The names come from the schema's own service, so an operation added there is tested too, once
  // the count below is raised.
  const auto* service = svc::JobId::descriptor()->file()->service(0);
  ASSERT_EQ(service->method_count(), 75);
  for (int i = 0; i < service->method_count(); ++i) {
    const std::string& name = service->method(i)->name();
    CancelNative(name.c_str());  // So that nothing runs, TestCrash least of all.
    EXPECT_EQ(ErrorOf(Call(name.c_str(), "", name.c_str())), "context canceled") << name;

    // Near misses, to show that a name must match exactly: a trailing space, a missing first
    // letter, and a qualified name.
    for (const std::string& other : {name + " ", name.substr(1), "main.Service." + name}) {
      EXPECT_EQ(ErrorOf(Call(other.c_str())), "unknown method " + other);
    }
  }
  EXPECT_EQ(ErrorOf(Call(nullptr, nullptr, nullptr)), "unknown method ");
  // The byte 0xC3 opens a two-byte UTF-8 sequence that never ends. The reply carries the
  // replacement character in its place, so its text stays valid UTF-8.
  EXPECT_EQ(ErrorOf(Call("Gj\xc3")), "unknown method Gj\uFFFD");
}

TEST_F(Library, SaysWhatIsWrongWithARequest) {
  ASSERT_OK(Start());
  EXPECT_EQ(ErrorOf(Call("GetDevavuzBuild", "YWJj*")),
            "Failed to decode Base64 input: error decoding Base64: "
            "illegal base64 data at input byte 4");
  EXPECT_THAT(ErrorOf(Call("GetTable", kUndecodable)),
              StartsWith("failed to unmarshal *TableRequest: "));
  EXPECT_THAT(ErrorOf(Call("SetTimeZoneFromUTCOffset", kUndecodable)),
              StartsWith("failed to unmarshal *common.PBInteger: "));
  // This operation takes nothing from its request, so bytes that are no message do not matter. The
  // text must still be valid Base64, as the first check shows.
  EXPECT_OK(Call("GetDevavuzBuild", kUndecodable));
}

TEST_F(Library, ACancelRefusesTheNextRequestWithItsIdOnly) {
  CancelNative("early");  // Even before the start.
  CancelNative(nullptr);
  ASSERT_OK(Start());
  EXPECT_OK(Call("GetDevavuzBuild", "", "other"));
  EXPECT_OK(Call("GetDevavuzBuild", nullptr, nullptr));
  // The cancel made before the start was kept until now. This request uses it up, so the next one
  // with the same id succeeds.
  EXPECT_EQ(ErrorOf(Call("GetDevavuzBuild", "", "early")), "context canceled");
  EXPECT_OK(Call("GetDevavuzBuild", "", "early"));
}

TEST_F(Library, SetsTheDefaultNumberOfWorkers) {
  // The order matters, as each case starts from the number the last one left. Zero and negative
  // numbers keep the 3. Cut to 32 bits, the third argument would be 5 and the fourth 0, so these
  // show that the full 64-bit value is judged, and that one too large becomes INT_MAX.
  const std::pair<int64_t, int> kCases[] = {
      {3, 3}, {0, 3}, {-(1LL << 32) + 5, 3}, {1LL << 32, INT_MAX}};
  for (const auto& [argument, workers] : kCases) {
    SetGOMAXPROCS(argument);
    EXPECT_EQ(task::DefaultMaxWorkers(), workers) << argument;
  }
}

TEST_F(Library, TheLogCallbackMayCallBackIn) {
  // Static, because the callback is a plain function pointer and its lambda can capture nothing.
  static std::string nested_error = "never called";
  ASSERT_OK(Start({.log = [](const char*, const char* message) {
    // The inner request logs through this callback too. Answering only to the outer one's line
    // keeps the calls from nesting without end. The cancel then comes after the outer request has
    // begun, and must still reach it.
    if (std::string_view(message) != "native bridge request begin id=outer") return;
    CancelNative("outer");
    nested_error = ErrorOf(Call("GetDevavuzBuild", "", "inner"));
  }}));
  EXPECT_EQ(ErrorOf(Call("GetDevavuzBuild", "", "outer")), "context canceled");
  EXPECT_EQ(nested_error, "no error");
}

TEST_F(Library, ServesManyThreadsAtOnce) {
  ASSERT_OK(Start());
  const std::string build = Call("GetDevavuzBuild").value();
  std::vector<std::jthread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        // No thread cancels an "own" id, so these requests must succeed.
        EXPECT_EQ(Call("GetDevavuzBuild", "", Sprintf("own %d", t).c_str()), build);

        const std::string shared_id = Sprintf("shared %d", i % 3);
        if (t % 2 == 0) CancelNative(shared_id.c_str());
        const auto reply = Call("GetDevavuzBuild", "", shared_id.c_str());
        // The three shared ids are used by all threads, so a cancel may strike another thread's
        // request or none. Either outcome is right, but no other error is.
        EXPECT_TRUE(reply == build || ErrorOf(reply) == "context canceled") << ErrorOf(reply);
        SetGOMAXPROCS(t);
      }
    });
  }
}

using LibraryDeathTest = Library;

TEST_F(LibraryDeathTest, TheProcessCanExitWhileThreadsAreInside) {
  static std::atomic<int> requests = 0;
  const auto await_requests = [] {
    // Waits for 200 more rounds from the time of the call: at 350 the goal is 550. Run during
    // exit, it ends only if the threads still get their answers.
    for (const int goal = requests + 200; requests < goal;) std::this_thread::yield();
  };
  const auto exit_while_busy = [&] {
    // Runs after the destructors of whatever the library has made since.
    std::atexit(await_requests);
    // The callback does nothing because CollectLine would use log_lines, which is destroyed at
    // exit while the threads still log. A failed start aborts, which the expected exit code 0
    // rules out.
    if (!Start({.log = [](const char*, const char*) {}})) std::abort();
    for (int t = 0; t < 4; ++t) {
      task::Spawn([] {
        for (;; ++requests) {
          std::ignore = Call("GetDevavuzBuild", "", "busy");
          std::ignore = Call("GetTable", kUndecodable);
          CancelNative("busy");
          task::Sleep(1us);
        }
      });
    }
    await_requests();
    std::exit(0);
  };
  EXPECT_EXIT(exit_while_busy(), ::testing::ExitedWithCode(0), "");
}

TEST_F(LibraryDeathTest, TestCrashAnswersBeforeItCrashes) {
  const auto leave_before_the_crash = [&] {
    const bool started = Start().has_value();
    const auto reply = wire::Decode<svc::EmptyResponse>(Call("TestCrash").value_or(""));
    while (!std::ranges::count(LoggedLines(), "ERROR Crashing for testing purposes")) {
      std::this_thread::yield();
    }
    // Leaves without running destructors or exit handlers. The status is 0 only if the start
    // worked and the reply reported success.
    std::_Exit(started && reply.value().success() ? 0 : 1);
  };
  EXPECT_EXIT(leave_before_the_crash(), ::testing::ExitedWithCode(0), "");
}

TEST_F(LibraryDeathTest, AnExceptionEndsTheProcessAndIsRecorded) {
  const auto throw_inside_a_request = [&] {
    std::ignore = Start({.log = [](const char*, const char* message) {
      // Only lines about a request throw, so the start itself can finish.
      if (std::string_view(message).starts_with("DoNative")) throw std::runtime_error("a bug");
    }});
    try {
      std::ignore = Call("GetDevavuzBuild");
    } catch (...) {
      // Reached only if the exception came out of DoNative into the host. An exit with 0 is no
      // death to EXPECT_DEATH, so the test would fail.
      std::exit(0);
    }
  };
  EXPECT_DEATH(throw_inside_a_request(), "");
  // The child process wrote this file and the test's process reads it, so the record must have
  // reached the file before the child died.
  EXPECT_THAT(CrashLog(), HasSubstr("panic: a bug\n\n"));
}

}  // namespace
}  // namespace ovra
