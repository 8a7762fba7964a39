/*
 * Drives the callback, rotating file, console and JSON sinks end to end, against real files in a
 * temporary folder and a clock that moves only when a test advances it. Tests of the set-up
 * functions log through the global calls such as Debugf, and so work on a sink that the whole
 * process shares. Tests of rotation and refusal write to a RotatingFile directly and leave that
 * sink alone. What a file test checks is what the folder holds afterwards: names, contents, sizes
 * or mode.
 */
#include "base/logsink/sinks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <future>

#include "base/file/file.h"
#include "base/file/path.h"
#include "base/oqtime/fake_clock.h"
#include "base/task/for_each.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/temp_dir/temp_dir.h"

namespace ovra::log {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class Sinks : public ::testing::Test {
 protected:
  Sinks() {
    // Log lines carry local time and backup names carry UTC, so the zone must be fixed: the
    // clock's start shows as 14:00 +0200 in a line and as 12-00 in a file name.
    setenv("TZ", "Europe/Oslo", 1);
    tzset();
  }

  // "name=content" for each file in the folder.
  std::vector<std::string> Files() const {
    std::vector<std::string> files;
    // The loop's first part keeps the listing alive while `entry` refers into it. The expectations
    // compare in order, so they rely on a listing sorted by name.
    for (const auto entries = file::ListDir(dir_.path()); const auto& entry : entries.value()) {
      files.push_back(entry.name + "=" + file::ReadFile(entry.path).value());
    }
    return files;
  }

  FakeClock clock_;
  fixture::TempDir dir_;
  // Declared last and so destroyed first, while the clock and the folder that a sink was set up
  // with still exist.
  fixture::LogCapture restores_the_sink_;
};

TEST_F(Sinks, TheCallbackGetsOneCallPerEntry) {
  struct Host : ILogger {
    void L(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
  };
  const auto host = std::make_shared<Host>();
  SetupCallbackLogger(host);
  Debugf("two\nlines %d", 5);
  // The set-up logs an entry of its own, which names the calling file and line. Only its start is
  // compared, so that moving the call does not break the test. The line break inside the second
  // message does not split it into two calls.
  EXPECT_THAT(host->lines,
              ElementsAre(StartsWith("INFO\tCallbacklogger created by File: sinks_test.cc Line: "),
                          "DEBUG\ttwo\nlines 5\n"));
}

// The user's own file may have been made readable by all, and the log holds what support sees.
TEST_F(Sinks, TheFileIsAppendedToWithLocalTimesForTheUsersEyesOnly) {
  const std::string path = dir_.Write("app.log", "before\n");
  // An explicit chmod is not subject to the umask, so the file surely starts out readable by
  // others.
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  ASSERT_OK(SetupRotatingFileLoggerCfg({.filename = path}, clock_));
  clock_.Advance(25ms);
  Debug("hello");
  EXPECT_EQ(
      file::ReadFile(path).value(),
      Sprintf("before\n"
              "2024-05-17T14:00:00.000+0200\tINFO\tRotating file logger created, filename: %s\n"
              "2024-05-17T14:00:00.025+0200\tDEBUG\thello\n",
              path));
  struct stat status{};
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  // The mask drops the file type bits. The set-up must have narrowed 0644 to 0600 on a file that
  // was there before.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(Sinks, AFileThatCannotBeOpenedLeavesTheSinkAsItWas) {
  // Opening a folder for writing fails for root too, so the outcome does not hang on who runs the
  // test.
  EXPECT_THAT(SetupRotatingFileLoggerCfg({.filename = dir_.path()}, clock_), FailsWith("open "));
  Info("still here");
  EXPECT_TRUE(restores_the_sink_.Holds("INFO still here"));
}

// In a folder that every user may write, such as /tmp, someone else may have made the file first.
TEST_F(Sinks, AFileThatAnotherUserOwnsOrMayWriteOrALinkIsRefused) {
  const std::string target = dir_.Write("target", "");
  const std::string link = dir_.Path("link.log");
  // The link's target would pass by itself, so it is the link that must be refused.
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  const std::string shared = dir_.Write("shared.log", "");
  ASSERT_EQ(chmod(shared.c_str(), 0666), 0);
  const std::string group = dir_.Write("group.log", "");
  // Here the group alone may write, which must be enough for a refusal; 0666 above also covers
  // everyone else.
  ASSERT_EQ(chmod(group.c_str(), 0620), 0);
  for (const std::string& path : {link, shared, group}) {
    EXPECT_THAT(RotatingFile({.filename = path}, clock_).Write("capability"),
                FailsWith(file::BaseName(path)))
        << path;
  }
  EXPECT_THAT(SetupRotatingFileLoggerCfg({.filename = shared}, clock_),
              FailsWith("others may write it"));

  const std::string foreign = dir_.Write("foreign.log", "");
  ASSERT_EQ(chmod(foreign.c_str(), 0600), 0);
  // The skip returns from the test, so the rest runs as root only.
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  // Any id but the effective user's serves. The mode is already 0600, which leaves the owner as
  // the one ground for refusal.
  ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
  EXPECT_THAT(RotatingFile({.filename = foreign}, clock_).Write("capability"),
              FailsWith("not a file of this user's own"));
  // One comparison for four files: the joined text is empty only if none of them received a byte,
  // the link's target included.
  EXPECT_EQ(file::ReadFile(target).value() + file::ReadFile(shared).value() +
                file::ReadFile(group).value() + file::ReadFile(foreign).value(),
            "");
}

// A pipe in its place would hold the library at its first line until someone read it, and a hard
// link would have the log appended to a file of the user's own, wherever that is.
TEST_F(Sinks, APipeOrAHardLinkIsRefusedAndHoldsNothingUp) {
  const std::string pipe = dir_.Path("pipe.log");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // Opening a pipe for writing normally blocks until a reader comes. On a thread of its own, such
  // a wait can be noticed and ended.
  auto opened = std::async(std::launch::async, [&] {
    return RotatingFile({.filename = pipe}, clock_).Write("capability");
  });
  // This is real time, not the fake clock's. If the writer is stuck, opening the reading end lets
  // it go on, so that get() below returns and the test fails instead of hanging. O_NONBLOCK keeps
  // this opening from waiting in its turn.
  if (opened.wait_for(5s) != std::future_status::ready) {
    const file::Descriptor reader(open(pipe.c_str(), O_RDONLY | O_NONBLOCK));
    ADD_FAILURE() << "opening a pipe waits for a reader";
  }
  EXPECT_THAT(opened.get(), FailsWith("pipe.log"));

  const std::string keys = dir_.Write("authorized_keys", "");
  ASSERT_EQ(chmod(keys.c_str(), 0600), 0);
  const std::string linked = dir_.Path("linked.log");
  // Both names now lead to one regular file with the right owner and mode 0600. Only its link
  // count, 2, tells it from a proper log.
  ASSERT_EQ(link(keys.c_str(), linked.c_str()), 0);
  EXPECT_THAT(RotatingFile({.filename = linked}, clock_).Write("capability"),
              FailsWith("not a file of this user's own"));
  EXPECT_EQ(file::ReadFile(keys).value(), "");
}

TEST_F(Sinks, TheConsoleAddsTheStackFromWarningsUp) {
  SetupConsoleLogger(clock_);
  ::testing::internal::CaptureStderr();
  Debug("calm");
  Warn("alarm");
  const std::string output = ::testing::internal::GetCapturedStderr();
  // The two lines must be adjacent, which shows that the debug entry brought no stack. The
  // warning's stack may only come after them.
  EXPECT_THAT(output, StartsWith("2024-05-17T14:00:00.000+0200\tDEBUG\tcalm\n"
                                 "2024-05-17T14:00:00.000+0200\tWARN\talarm\n"));
  EXPECT_THAT(output, HasSubstr("sinks_test.cc:"));
}

TEST_F(Sinks, JsonLinesAreEscaped) {
  std::string output;
  // The level is the lowest that passes: the debug entry leaves no trace, and the warning is the
  // whole output.
  SetSink(jsonFormat([&](std::string_view line) { output += line; }, Level::kInfo, clock_));
  Debug("dropped");
  Warn("a \"b\"\n");
  // In the raw string the quotes and the line break of the message stand as two-character escapes.
  // The real line break that ends the entry is the separate "\n".
  EXPECT_EQ(output, R"({"time":"2024-05-17T14:00:00+02:00","level":"WARN","msg":"a \"b\"\n"})"
                    "\n");
}

TEST_F(Sinks, RotationKeepsTheNewestBackupsAndNoOtherFileIsTouched) {
  dir_.Write("app-notes.log", "mine");
  RotatingFile log({.filename = dir_.Path("app.log"), .max_bytes = 4, .max_backups = 2}, clock_);
  // Written at seconds 0 to 4. The first "bb" would make 6 bytes, so "aaaa" is moved away at
  // second 1; the second "bb" fits exactly. "too long" exceeds the limit on its own and is written
  // whole to a fresh file. "d" moves that away at second 4, the third backup, and the oldest,
  // "aaaa", goes.
  for (const char* piece : {"aaaa", "bb", "bb", "too long", "d"}) {
    ASSERT_OK(log.Write(piece));
    clock_.Advance(1s);
  }
  EXPECT_THAT(Files(), ElementsAre("app-2024-05-17T12-00-03.000.log=bbbb",
                                   "app-2024-05-17T12-00-04.000.log=too long", "app-notes.log=mine",
                                   "app.log=d"));

  // The clock stood at second 5, so the backup of second 4 is now 28 days and 1 second old. The
  // count of 2 would have let it stay beside the new one; it goes because of its age.
  clock_.Advance(std::chrono::days(28));
  ASSERT_OK(log.Write("eeee"));
  EXPECT_THAT(Files(), ElementsAre("app-2024-06-14T12-00-05.000.log=d", "app-notes.log=mine",
                                   "app.log=eeee"));
}

// In a folder that every user may write, names like the backups' may be another user's files. Had
// they counted, those dated later would have had the user's own backups removed.
TEST_F(Sinks, OnlyTheUsersOwnFilesCountAsBackups) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  for (const char* name : {"app-2030-01-01T00-00-00.000.log", "app-2030-01-02T00-00-00.000.log"}) {
    const std::string planted = dir_.Write(name, "planted");
    ASSERT_EQ(chown(planted.c_str(), 65534, 65534), 0);
  }
  const std::string target = dir_.Write("target", "mine");
  ASSERT_EQ(symlink(target.c_str(), dir_.Path("app-2030-01-03T00-00-00.000.log").c_str()), 0);
  // lchown changes the link itself, where chown would change its target. The target stays the
  // user's own, so a check that followed the link would count it as a backup.
  ASSERT_EQ(lchown(dir_.Path("app-2030-01-03T00-00-00.000.log").c_str(), 65534, 65534), 0);

  RotatingFile log({.filename = dir_.Path("app.log"), .max_bytes = 4, .max_backups = 2}, clock_);
  for (const char* piece : {"aaaa", "bbbb", "cccc"}) {
    ASSERT_OK(log.Write(piece));
    clock_.Advance(1s);
  }
  // Rotations at seconds 1 and 2 make exactly the two backups allowed, so both must survive. The
  // link shows as "mine" because Files() reads through it.
  EXPECT_THAT(
      Files(),
      ElementsAre("app-2024-05-17T12-00-01.000.log=aaaa", "app-2024-05-17T12-00-02.000.log=bbbb",
                  "app-2030-01-01T00-00-00.000.log=planted",
                  "app-2030-01-02T00-00-00.000.log=planted", "app-2030-01-03T00-00-00.000.log=mine",
                  "app.log=cccc", "target=mine"));
}

// Anyone may leave in /tmp a link that cannot be followed; the backups must still be cut down.
TEST_F(Sinks, ALinkThatCannotBeFollowedKeepsNoBackupFromRemoval) {
  // The link names itself, so following it ends in an error.
  ASSERT_EQ(symlink("loop", dir_.Path("loop").c_str()), 0);
  RotatingFile log({.filename = dir_.Path("app.log"), .max_bytes = 4, .max_backups = 1}, clock_);
  for (const char* piece : {"aaaa", "bbbb", "cccc", "dddd"}) {
    ASSERT_OK(log.Write(piece));
    clock_.Advance(1s);
  }
  std::vector<std::string> names;
  // Files() would try to read the link's content and fail. Three backups were made, at seconds 1,
  // 2 and 3, and the limit of 1 leaves the last.
  for (const auto& entry : file::ListFilesRecursively(dir_.path()).value()) {
    names.push_back(entry.name);
  }
  EXPECT_THAT(names, ElementsAre("app-2024-05-17T12-00-03.000.log", "app.log"));
}

TEST_F(Sinks, ConcurrentRotationsInOneMillisecondLoseNothing) {
  // The clock stands still, so all the backups are made at the same instant and still need names
  // of their own. The limit of 99 keeps any from being removed.
  RotatingFile log({.filename = dir_.Path("app.log"), .max_bytes = 50, .max_backups = 99}, clock_);
  const auto write = [&](const Context&, size_t) { return log.Write("line\n"); };
  ASSERT_OK(task::ForEachIndex(Context(), 100, write, task::WithMaxWorkers(4)));
  const auto files = file::ListDir(dir_.path()).value();
  // 100 lines of 5 bytes are 500 bytes, or 10 full files of 50: nine backups and the current log.
  // A lost or overwritten line would leave a file short or missing.
  EXPECT_EQ(files.size(), 10u);
  EXPECT_THAT(files, ::testing::Each(::testing::Field(&file::FileInfo::size, 50)));
}

}  // namespace
}  // namespace ovra::log
