/*
 * Measures the jobs table of a company that grows from 1,000 to 10,000 jobs, with requests taking
 * the same path through HandleDoNative that a host's do. A new Host gives the cold time, and one
 * Host kept alive gives the warm time. Cold time is set against reading and decoding the rows,
 * warm time against encoding the reply again. The order of steps matters, because the company is
 * only ever grown and the process's peak memory never falls.
 */
#include "bench/jobs/jobs_table.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <thread>

#include "base/log/log.h"
#include "base/text/encoding.h"
#include "native_bridge/boundary/request_bridge.h"
#include "native_bridge/dispatch/dispatcher.h"
#include "schema/wire/wire.h"
#include "testing/company/company.h"
#include "testing/jobs_app/jobs_app.h"

namespace ovra::lists {
namespace {

constexpr int kRounds = 3;
// Longer than the sync loop's delay at start.
constexpr Duration kSettleTime = 12s;
constexpr Duration kIdleTime = 20s;

// Drops log lines, so that writing them does not count in the times.
class Silence final : public log::Sink {
 public:
  void Write(log::Level, std::string_view) override {}
};

template <class Work>
double Seconds(const Work& work) {
  const Duration start = SystemClock().Monotonic();
  work();
  return oqtime::ToSeconds(SystemClock().Monotonic() - start);
}

// Takes the smallest of the values that the measure itself returns, so a measure can do set-up
// outside its own timed part, as ColdSeconds does.
template <class Measure>
double Best(const Measure& measure) {
  double best = std::numeric_limits<double>::infinity();
  for (int round = 0; round < kRounds; ++round) best = std::min(best, measure());
  return best;
}

// List pages with nothing cached, behind the path that a host's request takes.
class Host {
 public:
  explicit Host(const appcore::Devadav& core)
      : pages_(core.snapshot().shared_env(), fixture::ListColumns()) {
    // The handler keeps this and a reference to the core, so the Host must stay where it is and
    // the core must outlive it. It takes a new snapshot for each request, so a request sees the
    // company as it is then.
    dispatcher_.Serve("GetTable",
                      [this, &core](const Context& ctx, const svc::TableRequest& request) {
                        return pages_.GetEncodedTableWithContext(ctx, core.snapshot(), request);
                      });
  }

  native_bridge::CText GetTable() {
    return native_bridge::HandleDoNative(
        "GetTable", "", "1", requests_,
        std::bind_front(&native_bridge::Dispatcher::Do, &dispatcher_));
  }

  // Polls with no time limit until the search index is built. Without this wait the background
  // build would compete with the warm requests for the processor.
  void AwaitSearchIndex() const {
    while (pages_.GetVozuVaroraJobSearchIndexStatus().building()) std::this_thread::sleep_for(10ms);
  }

 private:
  // Declared before the dispatcher and so destroyed after it, since the dispatcher's handler uses
  // the pages.
  ListPages pages_;
  native_bridge::Dispatcher dispatcher_;
  task::CancellationRegistry requests_;
};

// A new Host for each call means that no earlier request has filled its pages. Making the Host is
// left out of the time.
double ColdSeconds(const appcore::Devadav& core) {
  Host host(core);
  return Seconds([&] { host.GetTable(); });
}

void ReadAndDecode(const appstate::Snapshot& app, const char* collection) {
  const auto rows = app.GetSyncDb(collection).value()->db().GetLatestFeatures({}).value();
  for (const model::DBFeature& row : rows) benchmark::DoNotOptimize(row.Geometry.Geometry());
}

// The floor for a cold table: the rows of the jobs and of every measure collection, read once with
// their geometry decoded.
double ReadSeconds(const appstate::Snapshot& app) {
  return Seconds([&] {
    ReadAndDecode(app, fixture::kJobs);
    for (const char* measure : fixture::kMeasures) ReadAndDecode(app, measure);
  });
}

// Decodes the reply once, outside the timing, and checks that it holds all the rows. The rounds
// then time only the encoding and the base64.
double EncodeSeconds(std::string_view reply, int expected_rows) {
  const auto table = wire::Decode<svc::TableResponse>(text::Base64Decode(reply).value()).value();
  if (table.rows_size() != expected_rows) std::abort();
  return Best([&] {
    return Seconds(
        [&] { benchmark::DoNotOptimize(text::Base64Encode(wire::Encode(table).value())); });
  });
}

double PeakResidentBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Linux gives ru_maxrss in KiB, hence the factor of 1024.
  return 1024.0 * static_cast<double>(usage.ru_maxrss);
}

// The stand-ins' share of the work is counted too.
double IdleCpuPercent() {
  std::this_thread::sleep_for(kSettleTime);
  const std::clock_t start = std::clock();
  const double passed = Seconds([] { std::this_thread::sleep_for(kIdleTime); });
  // std::clock counts processor time for the whole process, all threads together: 0.2 s used
  // during 20 s of sleep gives 1 percent.
  return 100.0 * static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC / passed;
}

}  // namespace

void MeasureJobsTable() {
  log::SetSink(std::make_shared<Silence>());
  fixture::Company company;
  const appcore::Devadav& core = company.core();
  company.GrowTo(1'000);
  const double small_cold = Best([&] { return ColdSeconds(core); });

  company.GrowTo(10'000);
  Host host(core);
  // Fills the pages and sets off the index, so that the rounds below meet a warm Host.
  host.GetTable();
  host.AwaitSearchIndex();
  const double warm = Best([&] { return Seconds([&] { host.GetTable(); }); });
  const native_bridge::CText reply = host.GetTable();
  // Read before EncodeSeconds, whose decoded copy of the table could raise the peak.
  const double peak_bytes = PeakResidentBytes();
  const auto reply_bytes = static_cast<double>(std::strlen(reply.get()));

  // 10,000 jobs give 30,000 rows, three for each job.
  const double encode = EncodeSeconds(reply.get(), 30'000);
  const double cold = Best([&] { return ColdSeconds(core); });
  const double read = Best([&] { return ReadSeconds(core.snapshot()); });
  const double idle = IdleCpuPercent();

  std::printf("first %.3f s, reading %.3f s; again %.3f s, encoding %.3f s; reply %.1f MB\n", cold,
              read, warm, encode, reply_bytes / 1e6);
  std::printf("jobs.cold_ratio %.2f\n", cold / read);
  std::printf("jobs.warm_ratio %.2f\n", warm / encode);
  std::printf("jobs.growth %.2f\n", cold / small_cold);
  std::printf("jobs.memory_ratio %.2f\n", peak_bytes / reply_bytes);
  std::printf("jobs.idle_cpu_percent %.2f\n", idle);
}

}  // namespace ovra::lists
