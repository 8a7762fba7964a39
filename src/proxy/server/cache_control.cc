/*
 * A background task polls a JSON manifest on the configuration host and carries out its
 * invalidations by deleting rows from the store. A poll fetches, compares the revision with the
 * one last applied, checks the invalidations, deletes, and stores the new revision last, so a
 * manifest is applied once and a failed one is tried again. Deletes go straight to the store,
 * while the revision and the refreshes pass through the request handler.
 */
#include "proxy/server/cache_control.h"

#include "base/cache/values.h"
#include "base/log/log.h"
#include "base/task/sleep.h"
#include "base/value/json.h"
#include "proxy/server/request.h"
#include "proxy/server/upstream.h"

namespace ovra::proxy {
namespace {

constexpr std::string_view kRevisionKey = "cache_control_revision";
constexpr CacheControlOptions kDefaults;

// Zero and negative durations count as unset: a PollInterval of 0s gives the default, not a loop
// without pauses.
Duration PositiveOr(Duration wanted, Duration otherwise) {
  return wanted > 0s ? wanted : otherwise;
}

// The conditions are joined by "and", so url "p/x" with urlContains "y" matches nothing. An empty
// prefix or substring holds for every key by itself; only the exact url needs a test for empty.
bool Matches(const CacheControlInvalidation& invalidation, std::string_view key) {
  return (invalidation.url.empty() || key == invalidation.url) &&
         key.starts_with(invalidation.urlPrefix) && key.contains(invalidation.urlContains);
}

Status CheckInvalidation(const CacheControlInvalidation& invalidation) {
  if (invalidation.collection.empty() && invalidation.tag.empty()) {
    return Errorf("invalid cache control invalidation: collection or tag must be set");
  }
  return {};
}

}  // namespace

// Only the scheme and host of config_url are used, so a URL with the path "/base" is still polled
// at "/cache-control.json".
CacheControl::CacheControl(const CacheControlOptions& options, const http::Url& config_url,
                           cache::CacheRequestHandler& server, Store& store, const Clock& clock)
    : manifest_url_(Sprintf("%s://%s/cache-control.json", config_url.scheme, config_url.host)),
      server_(server),
      store_(store),
      clock_(clock),
      client_({.timeout = PositiveOr(options.Timeout, kDefaults.Timeout), .clock = &clock}),
      poll_interval_(PositiveOr(options.PollInterval, kDefaults.PollInterval)) {}

void CacheControl::startCacheControl() {
  log::Infof("Cache control polling %v every %v", manifest_url_, poll_interval_.load());
  // The lock is held until the task is spawned, so of two simultaneous calls only one finds loop_
  // empty and starts a task.
  const auto loop = loop_.Lock();
  if (loop->has_value()) return;
  // The task keeps its own Context and never reads loop_, which stopLoop() may empty at any time.
  // It derives from lifetime_, so the destructor ends the sleep too.
  tasks_.Spawn([this, running = Context(loop->emplace(lifetime_.WithCancel()))] {
    do {
      // The interval is read again after each poll, so one set by a manifest holds for the very
      // next sleep.
      Poll();
    } while (task::Sleep(running, poll_interval_, clock_));
  });
}

// Emptying the optional drops the loop's context, which ends its sleep. The requests run under
// lifetime_ instead and go on. A later start finds loop_ empty and spawns a new task.
void CacheControl::stopLoop() { loop_.Store(std::nullopt); }

void CacheControl::Poll() {
  const Result<CacheControlManifest> manifest = FetchManifest();
  if (!manifest) {
    log::Debugf("Unable to fetch cache control manifest %v: %v", manifest_url_, manifest.error());
    return;
  }
  // This also catches the empty manifest of a 204 or 404. It comes before the interval is read, so
  // a manifest of revision 0 changes nothing at all.
  if (manifest->revision <= 0) return;
  // Taken even if the revision was applied before or cannot be applied. Zero keeps the interval in
  // force rather than bringing back the default.
  if (manifest->pollIntervalSeconds > 0) {
    poll_interval_ =
        oqtime::DurationFromSeconds(static_cast<double>(manifest->pollIntervalSeconds));
  }
  if (const Status applied = applyCacheControlManifest(*manifest); !applied) {
    log::Warnf("Unable to apply cache control manifest revision %v: %v", manifest->revision,
               applied.error());
  }
}

// When none is published, one of revision 0.
Result<CacheControlManifest> CacheControl::FetchManifest() {
  ASSIGN_OR_RETURN(const http::Response response,
                   client_.Do({.url = WithCacheBuster(manifest_url_), .context = lifetime_}));
  if (response.status == 204 || response.status == 404) return CacheControlManifest{};
  if (response.status != 200) return Errorf("unexpected status code %d", response.status);
  return ParseJson<CacheControlManifest>(response.body);
}

Status CacheControl::applyCacheControlManifest(const CacheControlManifest& manifest) {
  ASSIGN_OR_RETURN(const auto applied, cache::IntFromCache(server_, kRevisionKey),
                   "read applied revision");
  // Without a stored revision any positive one is new. With 2 stored, both 1 and 2 are skipped.
  if (applied && manifest.revision <= *applied) return {};
  // A manifest that can never be carried out whole is left alone, or the invalidations before the
  // one at fault would be carried out again at every poll.
  for (const CacheControlInvalidation& invalidation : manifest.invalidations) {
    RETURN_IF_ERROR(CheckInvalidation(invalidation));
  }

  int64_t total = 0;
  for (const CacheControlInvalidation& invalidation : manifest.invalidations) {
    ASSIGN_OR_RETURN(const int64_t rows, applyCacheControlInvalidation(invalidation));
    total += rows;
  }
  // Stored only after every invalidation has succeeded. An error before this point leaves the old
  // revision, and the next poll begins again at the first invalidation.
  RETURN_IF_ERROR(cache::IntToCache(server_, kRevisionKey, manifest.revision),
                  "store applied revision");
  log::Infof("Applied cache control revision %v (%v rows deleted)", manifest.revision, total);
  return {};
}

Result<int64_t> CacheControl::applyCacheControlInvalidation(
    const CacheControlInvalidation& invalidation) {
  const std::string& collection = invalidation.collection;
  const std::string& tag = invalidation.tag;
  RETURN_IF_ERROR(CheckInvalidation(invalidation));
  // A tag takes precedence: the url conditions and refresh are then not looked at.
  if (!tag.empty()) {
    Store::Filter filter{.tag = tag};
    // Left unset when no collection is named, so that the delete covers the tag in all
    // collections.
    if (!collection.empty()) filter.collection = collection;
    ASSIGN_OR_RETURN(
        const int64_t rows,
        store_.Delete(filter, Sprintf("Cache control delete tag %v in %v", tag, collection)));
    log::Infof("Cache control deleted %v rows for tag %q in collection %q (%v)", rows, tag,
               collection, invalidation.reason);
    return rows;
  }
  if (invalidation.url.empty() && invalidation.urlPrefix.empty() &&
      invalidation.urlContains.empty()) {
    ASSIGN_OR_RETURN(const int64_t rows,
                     store_.Delete({.collection = collection},
                                   Sprintf("Cache control delete collection %v", collection)));
    log::Infof("Cache control deleted collection %q (%v rows, %v)", collection, rows,
               invalidation.reason);
    return rows;
  }
  return DeleteMatchingKeys(invalidation);
}

Result<int64_t> CacheControl::DeleteMatchingKeys(const CacheControlInvalidation& invalidation) {
  const std::string& collection = invalidation.collection;
  ASSIGN_OR_RETURN(const std::vector<std::string> keys, store_.GetKeysFromColl(collection));
  int64_t total = 0;
  for (const std::string& key : keys) {
    if (!Matches(invalidation, key)) continue;
    // Lets the destructor break off a long list between two keys. The error also keeps the
    // revision from being stored.
    RETURN_IF_ERROR(lifetime_.Err());
    // A key can contain a user's name, so labels and log lines get only its redacted form.
    const std::string label =
        Sprintf("Cache control delete url %v in %v", RedactedKey(collection, key), collection);
    ASSIGN_OR_RETURN(const int64_t rows,
                     store_.Delete({.collection = collection, .key = key}, label));
    total += rows;
    if (invalidation.refresh) StartRefresh(collection, key);
  }
  log::Infof("Cache control deleted %v rows from collection %q (%v)", total, collection,
             invalidation.reason);
  return total;
}

void CacheControl::StartRefresh(const std::string& collection, const std::string& key) {
  http::Request request = cache::NewRequest("GET", collection, key, cache::kReadWebUpdateCache);
  request.context = lifetime_;
  std::string shown = Sprintf("%v/%v", collection, RedactedKey(collection, key));
  if (const auto url = http::ParseUrl(request.url); !url) {
    log::Warnf("Unable to create cache control refresh request for %v: %v", shown, url.error());
    return;
  }
  // A manifest may name thousands of tiles, and each refresh takes a thread.
  task::Semaphore::Permit slot = refresh_slots_.Acquire();
  // The permit moves into the task and is held until the request is answered. With all 32 taken,
  // the deleting loop waits above for one to come free. A failed refresh is only logged: the row
  // stays deleted and the revision still counts as applied.
  tasks_.Spawn(
      [this, slot = std::move(slot), request = std::move(request), shown = std::move(shown)] {
        if (const auto answer = server_.HandleRequest(request); !answer) {
          log::Warnf("Unable to refresh cache control key %v: %v", shown, answer.error());
        }
      });
}

}  // namespace ovra::proxy
