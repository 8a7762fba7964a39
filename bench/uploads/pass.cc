// What a pass of the production-upload queue costs when it has nothing to send: 2,000 entries,
// half delivered and half waiting for a retry that is not due, against listing the same keys and
// reading and decoding each entry with bare requests to the proxy.
//
//   uploads.pass_ratio  the time of a pass, over that of the bare listing and reads
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/value/json.h"
#include "rireroro/uploads/uploads.h"
#include "schema/wire/wire.h"
#include "testing/bench/timing.h"
#include "testing/proxy/proxy.h"

namespace ovra {
namespace {

constexpr int kEntries = 2000;
constexpr int kRounds = 7;

}  // namespace

void MeasureUploadPasses() {
  // The lines of a pass would otherwise cost more than the pass.
  fixture::SilenceLog();
  fixture::Proxy proxy;
  uploads::ProductionUploads queue({.cache = proxy.server()});
  queue.Stop();
  for (int i = 0; i < kEntries; ++i) {
    pb::PBAssortmentMatch match;
    match.set_orgnum("100000077");
    match.set_orderid(Sprintf("co-%d", i));
    match.set_filename(Sprintf("file-%d.hpr", i));
    match.set_isharvester(i % 3 != 0);
    for (int v = 0; v < 6; ++v) {
      pb::PBAssortmentVolume& volume = *match.add_volumestoreport();
      volume.set_assnum(Sprintf("%d", 1000 + v));
      volume.set_volume(12.5 * v);
      volume.mutable_line()->set_id(Sprintf("line-%d-%d", i, v));
    }
    if (i % 2 == 0) {
      match.set_uploadstate(pb::SUCCESS);
    } else {
      match.set_retryepoch(oqtime::EpochD() + 3600);
      match.set_retrydelayminutes(10);
    }
    if (!queue.Persist(match, false)) std::abort();
  }

  const auto pass = [&] {
    if (!queue.Work()) std::abort();
  };
  const auto bare = [&] {
    const auto keys = uploads::ListKeys(*proxy.server());
    if (!keys || keys->size() != kEntries) std::abort();
    for (const std::string& key : *keys) {
      http::Request request =
          cache::NewRequest("GET", uploads::kCollection, key, cache::kCacheOnly);
      const auto answer = proxy->HandleRequest(std::move(request));
      pb::PBAssortmentMatch match;
      if (!answer || !wire::Decode(answer->Body, match)) std::abort();
    }
  };

  // The two take turns and each keeps its best time, so that a busy machine hurts both alike.
  double pass_seconds = 1e9;
  double bare_seconds = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    pass_seconds = std::min(pass_seconds, fixture::Seconds(pass));
    bare_seconds = std::min(bare_seconds, fixture::Seconds(bare));
  }
  queue.Shutdown();
  std::printf("uploads.pass_ms %.1f\n", pass_seconds * 1000);
  std::printf("uploads.bare_ms %.1f\n", bare_seconds * 1000);
  std::printf("uploads.pass_ratio %.2f\n", pass_seconds / bare_seconds);
}

}  // namespace ovra
