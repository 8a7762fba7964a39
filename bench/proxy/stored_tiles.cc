// How fast the proxy serves stored map tiles over 16 kept-alive connections.
//
// The store keeps the last 512 tiles that it read in memory. All of the 500 tiles fit, so their
// figures measure answers from that copy; of the 50,000 tiles, nearly every one is read from the
// file.
//
//   proxy.hit_ratio    stored answers a second among 500 tiles, over those of the same server
//                      answering from a handler of its own
//   proxy.growth       the cost of a hit among 50,000 tiles over that among 500: reading a tile
//                      from the file against answering it from the copy in memory
//   proxy.nginx_ratio  stored answers a second among 500 tiles, over those of nginx serving the
//                      same tiles as files ("missing" without nginx)
//   proxy.file_nginx_ratio  the same among 50,000 tiles, which the proxy reads from its file
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "base/crypto/random.h"
#include "base/http/loopback.h"
#include "base/http/socket.h"
#include "base/sqlite/database.h"
#include "base/task/task.h"
#include "bench/proxy/nginx.h"
#include "testing/proxy/proxy.h"
#include "testing/temp_dir/temp_dir.h"

namespace ovra {
namespace {

constexpr size_t kTileBytes = 20'000;
constexpr int kConnections = 16;
constexpr int kRequestsEach = 1000;
constexpr int kRounds = 7;
constexpr int kFewTiles = 500;
constexpr int kManyTiles = 50'000;

std::string TileKey(int number) {
  return Sprintf("maps.example/arcgis/rest/services/Forest/MapServer/tile/16/%d/%d",
                 27000 + number / 250, 32000 + number % 250);
}

// In one transaction, since a write through the proxy waits for the disk each time.
void StartWithTiles(proxy::CacheServer& server, int count, std::string_view tile) {
  const auto db = sqlite::Database::Open(server.ServerDbPath()).value();
  auto tx = db->Begin().value();
  for (int number = 0; number < count; ++number) {
    const Status stored = tx.Exec(
        "INSERT INTO cache (url,coll,data,updated,tag,header,code) "
        "VALUES(?,'mapcache',?,?,'',?,200)",
        {TileKey(number), sqlite::Blob{tile}, oqtime::EpochD(),
         R"({"Content-Type":["image/png"],"Etag":["\"5e1f\""]})"});
    if (!stored) std::abort();
  }
  server.SetCollectionMode("mapcache", cache::kCacheThenWeb);
  if (!tx.Commit() || !server.Start()) std::abort();
}

// The same tiles as files below `dir`, at the paths by which the proxy is asked for them.
void WriteTiles(const fixture::TempDir& dir, int count, std::string_view tile) {
  for (int number = 0; number < count; ++number)
    dir.Write(Sprintf("%s/mapcache/%s", http::LoopbackCapability(), TileKey(number)), tile);
}

// The client is as light as can be, so that its own cost does not flatter the ratios.
// It asks as the host does, through the address that the library hands out.
void FetchTile(http::Socket& socket, int port, std::string_view collection, int number) {
  if (!socket.Write(Sprintf("GET /%s/%s/%s HTTP/1.1\r\nHost: localhost:%d\r\n\r\n",
                            http::LoopbackCapability(), collection, TileKey(number), port)))
    std::abort();
  std::array<char, 2 * kTileBytes> buffer;
  for (size_t size = 0;;) {
    const size_t count = socket.Read(std::span(buffer).subspan(size)).value();
    size += count;
    const std::string_view answer(buffer.data(), size);
    const size_t head = answer.find("\r\n\r\n");
    if (count == 0 || (head != answer.npos && !answer.starts_with("HTTP/1.1 200"))) std::abort();
    if (head != answer.npos && size == head + 4 + kTileBytes) return;
  }
}

double AnswersPerSecond(int port, std::string_view collection, int tiles) {
  const Duration start = SystemClock().Monotonic();
  task::Group clients;
  for (int connection = 0; connection < kConnections; ++connection) {
    clients.Spawn([&] {
      http::Socket socket = http::Socket::ConnectToLoopback(port).value();
      std::mt19937_64 random(crypto::RandomBelow(UINT64_MAX));
      for (int i = 0; i < kRequestsEach; ++i)
        FetchTile(socket, port, collection, static_cast<int>(random() % tiles));
    });
  }
  clients.Wait();
  return kConnections * kRequestsEach / oqtime::ToSeconds(SystemClock().Monotonic() - start);
}

}  // namespace

void MeasureStoredTiles() {
  const std::string tile = crypto::RandomBytes(kTileBytes);
  const fixture::Proxy small;
  const fixture::Proxy large;
  StartWithTiles(*small, kFewTiles, tile);
  StartWithTiles(*large, kManyTiles, tile);
  small->AddCustomRequestHandler([&](http::Response& response, http::Request& request) {
    if (!request.url.starts_with("/memory/")) return false;
    response.headers.Set("Content-Type", "image/png");
    response.body = tile;
    return true;
  });

  // The few are the first of the many.
  const fixture::TempDir files;
  WriteTiles(files, kManyTiles, tile);
  const std::unique_ptr<fixture::Nginx> nginx = fixture::Nginx::Serve(files.path());

  // They take turns and each keeps its best rate, so that a busy machine hurts all alike.
  double memory = 0;
  double few = 0;
  double many = 0;
  double web_server = 0;
  double web_server_many = 0;
  for (int round = 0; round < kRounds; ++round) {
    memory = std::max(memory, AnswersPerSecond(small->Port(), "memory", kFewTiles));
    few = std::max(few, AnswersPerSecond(small->Port(), "mapcache", kFewTiles));
    many = std::max(many, AnswersPerSecond(large->Port(), "mapcache", kManyTiles));
    if (!nginx) continue;
    web_server = std::max(web_server, AnswersPerSecond(nginx->Port(), "mapcache", kFewTiles));
    web_server_many =
        std::max(web_server_many, AnswersPerSecond(nginx->Port(), "mapcache", kManyTiles));
  }
  std::printf("proxy.memory_per_second %.0f\n", memory);
  std::printf("proxy.hits_per_second %.0f\n", few);
  std::printf("proxy.hit_ratio %.2f\n", few / memory);
  std::printf("proxy.file_hits_per_second %.0f\n", many);
  std::printf("proxy.growth %.2f\n", few / many);
  if (nginx) {
    std::printf("proxy.nginx_per_second %.0f\n", web_server);
    std::printf("proxy.nginx_ratio %.2f\n", few / web_server);
    std::printf("proxy.nginx_files_per_second %.0f\n", web_server_many);
    std::printf("proxy.file_nginx_ratio %.2f\n", many / web_server_many);
  } else {
    std::printf("proxy.nginx_ratio missing\n");
    std::printf("proxy.file_nginx_ratio missing\n");
  }
}

}  // namespace ovra
