/*
 * Times one table reply of at least 4 MiB by two routes: through HandleDoNative and a Dispatcher,
 * and straight through protobuf's encoder and OpenSSL's base64. Both routes read the same table,
 * built once before the rounds. The two texts are compared first, and an error is returned if they
 * differ, since the times compare only when the work is the same. The rounds then alternate
 * between the routes and keep the fastest run of each.
 */
#include "bench/bridge/large_reply.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>

#include "native_bridge/boundary/request_bridge.h"
#include "native_bridge/dispatch/dispatcher.h"

namespace ovra::native_bridge {
namespace {

constexpr size_t kReplyBytes = 4 << 20;
constexpr int kRounds = 50;

// A job table is the largest reply there is, and the dearest for its size: many short texts.
svc::TableResponse MakeTable() {
  svc::TableResponse table;
  // Adds whole rows until their encoded sizes reach 4,194,304 bytes. The sum leaves out the
  // framing that the table puts around each row, so the serialized table comes out somewhat larger
  // than the limit.
  for (size_t size = 0, job = 0; size < kReplyBytes; ++job) {
    svc::TableRow& row = *table.add_rows();
    row.mutable_jobid()->set_globalid(Sprintf("%08x-0000-4000-8000-000000000000", job));
    row.mutable_jobid()->set_collection("UMRAravadaded");
    row.mutable_jobid()->set_subcollection("UMPPlantingGeom");
    row.set_anygeometriesjson(std::string(600, '7'));
    for (int column = 0; column < 24; ++column) {
      svc::TableCell& cell = *row.add_cells();
      cell.set_index(column);
      cell.set_pretty(Sprintf("%s %d", column % 4 == 0 ? "Bjørnåsen" : "Planting", job));
      if (column % 2 == 0) {
        cell.set_stringcontent(cell.pretty());
      } else {
        cell.set_doublecontent(static_cast<double>(job));
      }
    }
    size += row.ByteSizeLong();
  }
  return table;
}

CText EncodeDirectly(const svc::TableResponse& table) {
  const std::string bytes = table.SerializeAsString();
  // Base64 turns every 3 bytes, or part of 3, into 4 characters, and EVP_EncodeBlock ends the text
  // with a NUL: 10 bytes need (10 + 2) / 3 * 4 + 1 = 17.
  CText text(static_cast<char*>(std::malloc((bytes.size() + 2) / 3 * 4 + 1)));
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.get()),
                  reinterpret_cast<const unsigned char*>(bytes.data()),
                  static_cast<int>(bytes.size()));
  return text;
}

template <class Work>
double Milliseconds(const Work& work) {
  const auto start = std::chrono::steady_clock::now();
  // The reply is a temporary that dies at the end of this statement, before the clock is read
  // again, so releasing it counts in the time.
  benchmark::DoNotOptimize(work().get());
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace

Result<LargeReplyTimes> MeasureLargeReply() {
  const svc::TableResponse table = MakeTable();
  Dispatcher dispatcher;
  // The spelled-out reference return type keeps the lambda from copying the table on each call,
  // which would be charged to the bridge.
  dispatcher.Serve("GetTable",
                   [&](const svc::TableRequest&) -> const svc::TableResponse& { return table; });
  task::CancellationRegistry registry;
  const Dispatch dispatch = std::bind_front(&Dispatcher::Do, &dispatcher);
  const auto through_bridge = [&] {
    return HandleDoNative("GetTable", "", "1", registry, dispatch);
  };
  const auto directly = [&] { return EncodeDirectly(table); };
  if (std::strcmp(through_bridge().get(), directly().get()) != 0) {
    return Errorf("the bridge's reply differs");
  }

  // In turns, and the best of each, so that a busy machine affects both alike.
  double bridge = std::numeric_limits<double>::infinity();
  double floor = bridge;
  for (int round = 0; round < kRounds; ++round) {
    bridge = std::min(bridge, Milliseconds(through_bridge));
    floor = std::min(floor, Milliseconds(directly));
  }
  return LargeReplyTimes{.request_ms = bridge, .floor_ms = floor};
}

}  // namespace ovra::native_bridge
