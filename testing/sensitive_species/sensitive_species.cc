/*
 * Serves a ready sync database as a file and counts the requests to rebuild it. The constructor
 * makes the file once, by syncing a client from a short-lived sync server, and keeps its bytes.
 * Every download that passes the credential check answers those same bytes, and a rebuild request
 * changes nothing but the count.
 */
#include "testing/sensitive_species/sensitive_species.h"

#include <cstdlib>
#include <utility>

#include "base/file/file.h"
#include "base/log/log.h"
#include "base/text/encoding.h"
#include "sync/client/open.h"
#include "testing/layer_database/layer_database.h"
#include "testing/sync/sync_server.h"
#include "testing/temp_dir/temp_dir.h"

namespace ovra::standin {
namespace {

// Syncs a new client database from a sync server that holds the observations, as the real
// service does, and answers its file.
std::string BuildDatabase(int observations) {
  // Declared outside the block below, so the client and the sync server are gone before the folder
  // is removed.
  const fixture::TempDir dir;
  std::string bytes;
  {
    SyncServer sync;
    sync.SetLayer(SensitiveSpeciesService::kCollection,
                  fixture::DrawableLayer("Point", SensitiveSpeciesService::kCollection));
    for (int i = 0; i < observations; ++i) {
      // The ids count from 1 while i counts from 0: three observations are art-1 at 300000 east,
      // art-2 at 300100 and art-3 at 300200. With none, the layer is synced empty.
      sync.Put(SensitiveSpeciesService::kCollection, "art-" + std::to_string(i + 1),
               {{"kind", "Gran"}}, geometry::Point{300'000.0 + 100 * i, 6'700'000});
    }
    const std::string path = dir.Path("SensitiveArter.sync.db");
    Result<syncclient::CreatedSyncClient> created = syncclient::NewSyncClientDatabase(
        Context(), true,
        {.DbPath = path, .Collection = std::string(SensitiveSpeciesService::kCollection)},
        sync.NewClient(), nullptr);
    if (!created) {
      log::Errorf("sensitive species: %v", created.error());
      std::abort();
    }
    // The file is read as plain bytes below, so the database is closed and its client released
    // first; while it is open, the file may not hold everything yet.
    if (!created->client->db().Close()) std::abort();
    created->client.reset();
    Result<std::string> read = file::ReadFile(path);
    if (!read) std::abort();
    bytes = *std::move(read);
  }
  return bytes;
}

}  // namespace

// The database is built before the routes are added, and it is const, so handlers on several
// threads can read it without a lock.
SensitiveSpeciesService::SensitiveSpeciesService(std::string oqauth, int observations)
    : oqauth_(std::move(oqauth)), database_(BuildDatabase(observations)) {
  server_.Route("GET " + std::string(kDownloadPath), [this](const Call& call) {
    if (!Authorized(call)) return http::TextResponse(401, "Unauthorized");
    http::Response response{.status = 200, .body = database_};
    response.headers.Set("Content-Type", "application/octet-stream");
    return response;
  });
  server_.Route("GET " + std::string(kRebuildPath), [this](const Call& call) {
    if (!Authorized(call)) return http::TextResponse(401, "Unauthorized");
    ++rebuilds_;
    return http::TextResponse(202, "rebuilding");
  });
}

bool SensitiveSpeciesService::Authorized(const Call& call) const {
  const std::string basic =
      "Basic " + text::Base64Encode(std::string(kUser) + ":" + std::string(kPassword));
  // With an empty oqauth_ nothing is authorised, so an empty header cannot pass by being equal to
  // it.
  return call.headers.Get("Authorization") == basic && !oqauth_.empty() &&
         call.headers.Get("oqauth") == oqauth_;
}

}  // namespace ovra::standin
