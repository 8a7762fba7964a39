// What unpacking costs the proxy's fetches from the web, with the bounds on what an answer may
// unpack to and on what the answers being unpacked hold together: vector tiles of 200 KB that the
// service sends packed to about 54 KB, fetched through the proxy by 8 threads at once.
//
//   proxy.unpack_ratio   packed tiles fetched and unpacked a second, over the same tiles fetched
//                        and passed on packed, as they are when the caller asks for them so
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/archive/gzip.h"
#include "base/cache/request_handler.h"
#include "base/crypto/random.h"
#include "base/task/task.h"
#include "testing/http/server.h"
#include "testing/proxy/proxy.h"

namespace ovra {
namespace {

constexpr size_t kTileBytes = 200'000;
constexpr int kThreads = 8;
constexpr int kFetchesEach = 250;
constexpr int kRounds = 7;

// A random byte and five zeros, over and over: gzip packs it to about a quarter.
std::string VectorTile() {
  std::string tile(kTileBytes, '\0');
  const std::string random = crypto::RandomBytes(kTileBytes);
  for (size_t at = 0; at < kTileBytes; at += 6) tile[at] = random[at];
  return tile;
}

// Each fetch asks for a tile of its own, so that no two share one.
double FetchesPerSecond(proxy::CacheServer& proxy, const std::string& service, int round,
                        bool packed, size_t expected_bytes) {
  const Duration start = SystemClock().Monotonic();
  task::Group fetchers;
  for (int thread = 0; thread < kThreads; ++thread) {
    fetchers.Spawn([&, thread] {
      for (int i = 0; i < kFetchesEach; ++i) {
        http::Request request = cache::NewRequest(
            "GET", "bench", Sprintf("%s/tile/%d/%d/%d", service, round * 2 + packed, thread, i),
            cache::kWebNoCache);
        if (packed) request.headers.Set("Accept-Encoding", "gzip");
        const auto answer = proxy.HandleRequest(std::move(request));
        if (!answer || answer->StatusCode != 200 || answer->Body.size() != expected_bytes)
          std::abort();
      }
    });
  }
  fetchers.Wait();
  return kThreads * kFetchesEach / oqtime::ToSeconds(SystemClock().Monotonic() - start);
}

}  // namespace

void MeasurePackedFetches() {
  const std::string tile = VectorTile();
  const std::string packed = archive::Gzip(tile).value();
  standin::HttpServer service;
  service.SetLogging(false);
  service.Route("/tile/{z}/{y}/{x}",
                http::Response{.headers = {{"Content-Type", "application/vnd.mapbox-vector-tile"},
                                           {"Content-Encoding", "gzip"}},
                               .body = packed});
  const fixture::Proxy proxy;

  // They take turns and each keeps its best rate, so that a busy machine hurts both alike.
  double unpacked_rate = 0;
  double packed_rate = 0;
  for (int round = 0; round < kRounds; ++round) {
    unpacked_rate = std::max(unpacked_rate,
                             FetchesPerSecond(*proxy, service.host(), round, false, tile.size()));
    packed_rate =
        std::max(packed_rate, FetchesPerSecond(*proxy, service.host(), round, true, packed.size()));
  }
  std::printf("proxy.unpacked_per_second %.0f\n", unpacked_rate);
  std::printf("proxy.packed_per_second %.0f\n", packed_rate);
  std::printf("proxy.unpack_ratio %.2f\n", unpacked_rate / packed_rate);
}

}  // namespace ovra
