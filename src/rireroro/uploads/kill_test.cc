// The queue killed at any moment and started again over its folder: nothing that was stored is
// lost or torn, a raw file stays until its entry is past the upload, and every entry ends as it
// would have without the kills, with nothing delivered twice.
//
// The queue runs in a process of its own, this test program spawned again with a filter that
// picks QueueProcess.RunsUntilKilled. It tells the test on a pipe what it stores; the test kills
// it at a seeded moment, reads the folder, and starts the next one over it. The stand-ins live in
// the test's process, so they see every delivery of every process.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "base/file/file.h"
#include "base/log/log.h"
#include "base/oqtime/fake_clock.h"
#include "base/settings/settings.h"
#include "base/text/strings.h"
#include "org/companies/registry.h"
#include "rireroro/uploads/uploads.h"
#include "rireroro/vsys/vsys.h"
#include "schema/wire/wire.h"
#include "testing/check/check.h"
#include "testing/field_box/field_box_server.h"
#include "testing/proxy/proxy.h"
#include "testing/temp_dir/temp_dir.h"
#include "testing/timber_trade/timber_trade.h"
#include "testing/volume_report/volume_report.h"

extern char** environ;

namespace ovra::uploads {
namespace {

using namespace std::chrono_literals;

// Set in the queue's process: where it works, one value a line.
constexpr char kProcessVariable[] = "OVRA_UPLOADS_QUEUE_PROCESS";
constexpr int kPipe = 3;  // The process's end of the pipe.

constexpr char kOrg[] = "100000077";
constexpr char kUser[] = "kari@skog.invalid";
constexpr char kPassword[] = "pw &= 1";
constexpr char kBoxCpu[] = "cpu-12";
constexpr int kOrders = 3000;
constexpr int kPerProcess = 5;  // Entries one process stores at most.

// What the queue's process is told.
struct Where {
  std::string folder;
  std::string trade;    // The trade system.
  std::string boxes;    // The field-box login.
  std::string reports;  // The volume-report service.
  int first = 0;        // The number of the first entry it stores.
  bool drain = false;   // Stores nothing, and says "E" once every entry has ended.
};

std::string Encode(const Where& where) {
  return Sprintf("%v\n%v\n%v\n%v\n%v\n%v", where.folder, where.trade, where.boxes, where.reports,
                 where.first, where.drain ? 1 : 0);
}

Where Decode(std::string_view text) {
  const std::vector<std::string> parts = text::Split(text, "\n");
  if (parts.size() != 6) std::abort();
  return {.folder = parts[0],
          .trade = parts[1],
          .boxes = parts[2],
          .reports = parts[3],
          .first = std::stoi(parts[4]),
          .drain = parts[5] == "1"};
}

// Entry n is of order n: a harvester's or a forwarder's volumes, or a harvester's raw file.
enum class Kind { kProduced, kShipped, kRaw };
Kind KindOf(int n) { return static_cast<Kind>(n % 3); }
std::string OrderOf(int n) { return Sprintf("co-%d", n); }
// Fjellvang's raw files are done once their report is in, without waiting for the trade system.
std::string RawOrg() { return companies::Fjellvang().orgnum(); }
int64_t VolumeOf(int n, int line) { return 1 + (n * 7 + line * 3) % 11; }
constexpr std::string_view kLines[] = {"l-a", "l-b"};
std::string RawPath(const std::string& folder, int n) {
  return Sprintf("%v/raw/run-%d.hpr.gz", folder, n);
}
std::string RawName(int n) { return Sprintf("run-%d.hpr", n); }

pb::PBAssortmentMatch EntryOf(int n, const std::string& folder) {
  pb::PBAssortmentMatch match;
  const Kind kind = KindOf(n);
  match.set_orgnum(kind == Kind::kRaw ? RawOrg() : kOrg);
  match.set_orderid(OrderOf(n));
  match.set_isharvester(kind != Kind::kShipped);
  match.set_filename(kind == Kind::kRaw ? RawName(n) : Sprintf("volumes-%d.csv", n));
  match.set_ssid("box12");
  match.set_cpuid(kBoxCpu);
  match.set_boxnumber(12);
  if (kind == Kind::kRaw) match.set_gzippedrawdatafilepath(RawPath(folder, n));
  for (int line = 0; line < 2; ++line) {
    pb::PBAssortmentVolume& volume = *match.add_volumestoreport();
    volume.set_assnum(line == 0 ? "10" : "20");
    volume.set_volume(static_cast<double>(VolumeOf(n, line)));
    volume.mutable_line()->set_id(std::string(kLines[line]));
    volume.mutable_location()->set_id("g1");
  }
  return match;
}

std::shared_ptr<proxy::CacheServer> OpenStore(const std::string& folder, const Clock& clock) {
  auto store = proxy::NewCacheServer(folder + "/queue.db", fixture::LoopbackClient(),
                                     fixture::ConfigSourceAt("https://config.invalid"),
                                     {.Ports = {0}, .clock = &clock});
  if (!store) {
    ovra::log::Errorf("Unable to open the queue's store: %v", store.error());
    std::abort();
  }
  return *std::move(store);
}

// The queue's store as it is: the entries by key, each decoded; a torn one fails the test.
std::map<std::string, pb::PBAssortmentMatch> ReadQueue(cache::CacheRequestHandler& store) {
  std::map<std::string, pb::PBAssortmentMatch> entries;
  const Result<std::vector<std::string>> keys = ListKeys(store);
  EXPECT_OK(keys);
  for (const std::string& key : keys.value_or(std::vector<std::string>{})) {
    const Result<std::optional<std::string>> bytes = ReadEntry(store, key);
    EXPECT_OK(bytes) << key;
    if (!bytes || !*bytes) continue;
    pb::PBAssortmentMatch match;
    EXPECT_OK(wire::Decode(**bytes, match)) << key;
    entries[key] = std::move(match);
  }
  return entries;
}

bool Ended(const pb::PBAssortmentMatch& match) {
  return match.uploadstate() == pb::SUCCESS || match.uploadstate() == pb::FAILED;
}

// Every organisation has the one trade client.
class OneClient final : public SettingsFetcher {
 public:
  explicit OneClient(std::shared_ptr<const tradeclient::MobileClient> client)
      : client_(std::move(client)) {}
  Result<std::shared_ptr<const tradeclient::MobileClient>> GetClient(std::string_view) override {
    return client_;
  }
  Result<std::optional<pb::PBSettings>> GetSettings(std::string_view) override {
    return std::optional<pb::PBSettings>();
  }

 private:
  const std::shared_ptr<const tradeclient::MobileClient> client_;
};

void Say(std::string_view line) {
  const std::string text = std::string(line) + "\n";
  if (write(kPipe, text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(3);
}

// The queue's process: its driver runs on a clock that lets 5 s pass every few milliseconds, while
// a thread stores entries, saying "S n" before and "D n" after each. It ends only when killed, or
// when draining once every entry has ended.
[[noreturn]] void RunQueueProcess(const Where& where) {
  const ScopedSettings settings(
      [](Settings& s) { s.TimberTrade.BoxRootToken = standin::FieldBoxServer::kRootToken; });
  static FakeClock clock(SystemClock().Now());
  const std::shared_ptr<proxy::CacheServer> store = OpenStore(where.folder, clock);
  const auto secrets = std::make_shared<secrets::SecretStore>(where.folder + "/keys");
  const auto trade = std::make_shared<rireroro::Client>(
      rireroro::ClientEnv{store, secrets, &clock},
      tradeendpoints::Endpoint{.EndpointURL = where.trade, .OrgNum = kOrg},
      std::make_shared<tradeendpoints::Credential>(kUser, kPassword, kOrg));
  ProductionUploads queue({
      .cache = store,
      .VolumeReportUploadUrl = where.reports,
      .internet = fixture::LoopbackClient(),
      .fileFolder = where.folder,
      .loginURL = where.boxes,
      .settingsFetcher = std::make_shared<OneClient>(std::make_shared<vsys::Client>(trade)),
      .clock = &clock,
  });
  std::thread([] {
    for (;;) {
      clock.Advance(kPassInterval);
      std::this_thread::sleep_for(3ms);
    }
  }).detach();
  Say("R");

  if (!where.drain) {
    for (int n = where.first; n < where.first + kPerProcess; ++n) {
      Say(Sprintf("S %d", n));
      const pb::PBAssortmentMatch match = EntryOf(n, where.folder);
      if (KindOf(n) == Kind::kRaw && !file::WriteFile(match.gzippedrawdatafilepath(), "gzipped")) {
        _exit(4);
      }
      if (!queue.Persist(match, false)) _exit(5);
      Say(Sprintf("D %d", n));
      std::this_thread::sleep_for(4ms);
    }
  }
  for (;;) {
    std::this_thread::sleep_for(20ms);
    if (!where.drain) continue;
    const std::map<std::string, pb::PBAssortmentMatch> entries = ReadQueue(*store);
    if (std::ranges::all_of(entries, [](const auto& entry) { return Ended(entry.second); })) {
      Say("E");
      _exit(0);
    }
  }
}

TEST(QueueProcess, RunsUntilKilled) {
  const char* where = std::getenv(kProcessVariable);
  if (where == nullptr) GTEST_SKIP() << "The kill test starts it as the queue's process.";
  RunQueueProcess(Decode(where));
}

// The lines of a process, read as they come.
class Lines {
 public:
  explicit Lines(int fd) : fd_(fd) {}
  ~Lines() { close(fd_); }

  // The next line, or none when the time is up or the process has closed its end.
  std::optional<std::string> Next(Duration within) {
    const Duration deadline = SystemClock().Monotonic() + within;
    for (;;) {
      if (const size_t end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - SystemClock().Monotonic());
      if (closed_ || left.count() < 0) return std::nullopt;
      pollfd ready{.fd = fd_, .events = POLLIN, .revents = 0};
      if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[256];
      const ssize_t got = read(fd_, chunk, sizeof chunk);
      if (got <= 0) {
        closed_ = true;
      } else {
        buffer_.append(chunk, static_cast<size_t>(got));
      }
    }
  }

 private:
  const int fd_;
  std::string buffer_;
  bool closed_ = false;
};

// Starts the queue's process over `where`; `lines` gets its end of the pipe. Its log goes to the
// folder, so that a few hundred of them do not drown the test's.
pid_t Start(const Where& where, std::optional<Lines>& lines) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return -1;
  const std::string variable = std::string(kProcessVariable) + "=" + Encode(where);
  std::vector<char*> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.push_back(*entry);
  environment.push_back(const_cast<char*>(variable.c_str()));
  environment.push_back(nullptr);
  char program[] = "/proc/self/exe";
  char filter[] = "--gtest_filter=QueueProcess.RunsUntilKilled";
  char* arguments[] = {program, filter, nullptr};
  const std::string log_path = where.folder + "/processes.log";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log_path.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  // Also when the pipe is kPipe already: then it only loses its close-on-exec.
  posix_spawn_file_actions_adddup2(&actions, ends[1], kPipe);
  posix_spawn_file_actions_addclosefrom_np(&actions, kPipe + 1);
  pid_t child = -1;
  const int spawned =
      posix_spawn(&child, program, &actions, nullptr, arguments, environment.data());
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  if (spawned != 0) {
    close(ends[0]);
    return -1;
  }
  lines.emplace(ends[0]);
  return child;
}

// The stand-ins that every queue's process delivers to.
struct Services {
  standin::TimberTrade trade;
  standin::FieldBoxServer boxes;
  standin::VolumeReport reports{trade};
};

// One folder, and the processes that run the queue over it one after the other, each killed.
// Its entries are numbered from `first` on, so that no two folders share an order.
class Lane {
 public:
  Lane(Services& services, int first) : services_(services), next_(first) {
    for (const char* folder : {"/raw", "/keys"}) {
      std::filesystem::create_directories(dir_.path() + folder);
    }
  }

  // Runs a process that stores the next entries, and kills it `delay` after it is ready, or with
  // `at_delivery` as soon as a service has taken something of this lane's, which is the moment
  // before the queue stores what it did: then checks what it left. False when the lane cannot go
  // on.
  bool RunAndKill(Duration delay, bool at_delivery) {
    std::optional<Lines> lines;
    const pid_t child = Start(Here(false), lines);
    if (child <= 0) {
      ADD_FAILURE() << "Unable to start the queue's process";
      return false;
    }
    const bool ready = lines->Next(60s) == "R";
    const Duration start = SystemClock().Monotonic();
    const double delivered = Deliveries();
    for (Duration now = start; ready; now = SystemClock().Monotonic()) {
      if (at_delivery ? Deliveries() != delivered || now > start + 60ms : now >= start + delay) {
        break;
      }
      if (const std::optional<std::string> line = lines->Next(at_delivery ? 1ms : delay)) {
        Note(*line);
      }
    }
    kill(child, SIGKILL);
    while (const std::optional<std::string> line = lines->Next(60s)) Note(*line);
    int status = 0;
    waitpid(child, &status, 0);
    if (!ready || !WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) {
      ADD_FAILURE() << "The queue's process ended with " << status << ": " << Log();
      return false;
    }
    if (!announced_.empty()) next_ = *announced_.rbegin() + 1;
    ++kills_;
    return ExpectTheFolderSound();
  }

  // A last process works until every entry has ended.
  bool Drain() {
    std::optional<Lines> lines;
    const pid_t child = Start(Here(true), lines);
    if (child <= 0) return false;
    const bool started = lines->Next(60s) == "R";
    const bool ended = started && lines->Next(120s) == "E";
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(ended) << Log();
    return ended && ExpectTheFolderSound();
  }

  // Each entry delivered as it is unkilled: the trade system's totals are the machine's, nothing
  // counted twice, and each raw file and its report reached their services.
  void ExpectEveryEntryDelivered(const std::map<std::string, int>& reported,
                                 const standin::FieldBoxServer::Rows& rows) const {
    for (const int n : announced_) {
      const bool delivered = delivered_.contains(n);
      EXPECT_TRUE(delivered || !stored_.contains(n)) << "entry " << n << " was not delivered";
      for (int line = 0; line < 2; ++line) {
        const int64_t machine = delivered ? VolumeOf(n, line) : 0;
        EXPECT_EQ(services_.trade.ProducedTotal(OrderOf(n), kLines[line]),
                  KindOf(n) == Kind::kProduced ? static_cast<double>(machine) : 0)
            << n;
        EXPECT_EQ(services_.trade.ShippedTotal(OrderOf(n), kLines[line]),
                  KindOf(n) == Kind::kShipped ? machine : 0)
            << n;
      }
      const bool raw = KindOf(n) == Kind::kRaw && delivered;
      EXPECT_EQ(rows.contains({"box12", RawName(n)}), raw) << n;
      EXPECT_EQ(reported.contains(OrderOf(n)), raw) << n;
    }
  }

  int kills() const { return kills_; }
  size_t stored() const { return stored_.size(); }

 private:
  Where Here(bool drain) const {
    return {.folder = dir_.path(),
            .trade = services_.trade.url(),
            .boxes = services_.boxes.login_url(),
            .reports = services_.reports.url(),
            .first = next_,
            .drain = drain};
  }

  // A figure that grows with whatever the services take of this lane's entries (and with some
  // of what they take of other lanes').
  double Deliveries() const {
    double sum = static_cast<double>(services_.boxes.RowCount() +
                                     services_.reports.http().RequestCount("POST /report"));
    for (const int n : announced_) {
      if (delivered_.contains(n)) continue;
      for (const std::string_view line : kLines) {
        sum += services_.trade.ProducedTotal(OrderOf(n), line) +
               static_cast<double>(services_.trade.ShippedTotal(OrderOf(n), line));
      }
    }
    return sum;
  }

  void Note(const std::string& line) {
    const int n = std::stoi(line.substr(2));
    (line[0] == 'S' ? announced_ : stored_).insert(n);
  }

  // The end of what the processes logged.
  std::string Log() const {
    const std::string log = file::ReadFile(dir_.path() + "/processes.log").value_or("");
    return log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
  }

  // What a killed process left: every entry it said it stored, whole, and the raw file of every
  // raw-file entry that has not moved past its upload. An entry that has ended must have ended as
  // it does unkilled; it is then forgotten, as the order's removal does, so that the queue stays
  // short.
  bool ExpectTheFolderSound() {
    FakeClock clock;
    const std::shared_ptr<proxy::CacheServer> store = OpenStore(dir_.path(), clock);
    const std::map<std::string, pb::PBAssortmentMatch> entries = ReadQueue(*store);
    std::set<std::string> kept;
    for (const auto& [key, match] : entries) {
      const int n = std::stoi(match.orderid().substr(3));
      EXPECT_TRUE(announced_.contains(n)) << key;
      const pb::PBAssortmentMatch wanted = EntryOf(n, dir_.path());
      EXPECT_EQ(key, MatchKey(wanted.orgnum(), wanted.orderid(), wanted.isharvester()));
      EXPECT_EQ(match.filename(), wanted.filename()) << key;
      EXPECT_EQ(match.gzippedrawdatafilepath(), wanted.gzippedrawdatafilepath()) << key;
      if (KindOf(n) == Kind::kRaw && match.uploadstate() == pb::S0_CREATED____UPLOAD_FILE) {
        EXPECT_TRUE(file::FileExists(match.gzippedrawdatafilepath())) << key;
      }
      if (!Ended(match)) {
        kept.insert(key);
        continue;
      }
      EXPECT_EQ(match.uploadstate(), pb::SUCCESS) << key << ": " << match.uploadstatusmessage();
      EXPECT_EQ(match.uploadstatusmessage(),
                KindOf(n) == Kind::kRaw ? "Opplasting fullført"
                                        : "Filen er lastet opp og volumtabeller er oppdatert")
          << key;
      delivered_.insert(n);
      const http::Request forget{.method = "DELETE",
                                 .url = Sprintf("/%v/%v", kCollection, key),
                                 .headers = {{cache::kModeHeader, cache::kCacheOnly}}};
      EXPECT_OK(store->HandleRequest(forget));
    }
    for (const int n : stored_) {
      if (delivered_.contains(n)) continue;
      const pb::PBAssortmentMatch wanted = EntryOf(n, dir_.path());
      EXPECT_TRUE(kept.contains(MatchKey(wanted.orgnum(), wanted.orderid(), wanted.isharvester())))
          << "entry " << n << " was stored before the kill";
    }
    std::ignore = store->Shutdown();
    return !::testing::Test::HasFailure();
  }

  Services& services_;
  const fixture::TempDir dir_;
  int next_;
  int kills_ = 0;
  std::set<int> announced_;  // Said to be about to be stored: perhaps stored.
  std::set<int> stored_;     // Said to be stored once the store had returned: stored.
  std::set<int> delivered_;  // Ended as they end unkilled.
};

class QueueKillTest : public ::testing::Test {
 protected:
  QueueKillTest() {
    services_.trade.AddUser({.username = kUser, .password = kPassword, .org_number = kOrg});
    for (int n = 0; n < kOrders; ++n) {
      services_.trade.AddContractorOrder(
          {.id = OrderOf(n),
           .order_num = 5000 + n,
           .locations = {{"g1", "Stikkvei"}},
           .lines = {{.id = "l-a", .assortment_num = 10}, {.id = "l-b", .assortment_num = 20}}});
    }
    services_.boxes.AddBox(12, kBoxCpu);
  }

  Services services_;
  const ScopedSettings settings_{
      [](Settings& s) { s.TimberTrade.BoxRootToken = standin::FieldBoxServer::kRootToken; }};
};

// Four folders side by side, each with processes killed one after the other: half of them at a
// seeded moment, half as soon as a service has taken a delivery.
TEST_F(QueueKillTest, AQueueKilledAtAnyMomentLosesNothingAndDeliversEachEntryOnce) {
  constexpr int kLanes = 4;
  // The thread sanitizer makes each process several times as slow to start and to run.
#if __has_feature(thread_sanitizer)
  constexpr int kRounds = 25;
#else
  constexpr int kRounds = 50;
#endif
  constexpr int kPerLane = kOrders / kLanes;
  std::vector<std::unique_ptr<Lane>> lanes;
  for (int lane = 0; lane < kLanes; ++lane) {
    lanes.push_back(std::make_unique<Lane>(services_, lane * kPerLane));
  }
  // A busy machine can leave a process killed before it stored anything, so a lane goes on past
  // its rounds until half as many entries as rounds were stored before a kill, within a bound.
  constexpr size_t kStoredEach = kRounds / 2;
  std::vector<std::thread> runs;
  for (int lane = 0; lane < kLanes; ++lane) {
    runs.emplace_back([&lanes, lane] {
      std::mt19937 random(19 + lane);
      bool going = true;
      for (int round = 0;
           going && (round < kRounds || lanes[lane]->stored() < kStoredEach) && round < 4 * kRounds;
           ++round) {
        going = lanes[lane]->RunAndKill(std::chrono::milliseconds(random() % 40), random() % 2);
      }
      if (going) lanes[lane]->Drain();
    });
  }
  for (std::thread& run : runs) run.join();

  std::map<std::string, int> reported;
  for (const Value& report : services_.reports.Reports()) {
    ++reported[report.Get("orderId").AsText()];
  }
  const standin::FieldBoxServer::Rows rows = services_.boxes.rows();
  int kills = 0;
  size_t stored = 0;
  for (const auto& lane : lanes) {
    lane->ExpectEveryEntryDelivered(reported, rows);
    kills += lane->kills();
    stored += lane->stored();
  }
  EXPECT_GE(kills, kLanes * kRounds);
  EXPECT_GE(stored, kLanes * kStoredEach);
}

}  // namespace
}  // namespace ovra::uploads
