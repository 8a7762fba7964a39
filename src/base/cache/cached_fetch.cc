/*
 * Finds a configuration document by trying a local server, then the process-wide memo, then the
 * proxy. Callers for one URL join a single flight, in which a DocumentFetch asks the handler,
 * memoizes a good answer and may spawn a copy of itself to refresh an old one. The memo is the
 * state that requests and background tasks share, under a reader-writer lock.
 */
#include "base/cache/cached_fetch.h"

#include <map>
#include <mutex>
#include <shared_mutex>

#include "base/http/redact.h"
#include "base/localconfig/localconfig.h"
#include "base/log/log.h"
#include "base/task/rw_lock.h"
#include "base/task/single_flight.h"
#include "base/task/task.h"

namespace ovra::cache {
namespace {

constexpr double kStaleAfterSeconds = 3600;
constexpr int kWebWaitSeconds = 60;

// `lock` guards `documents` alone; `fetches` is used without it, so no lock is held while a
// request runs. The transparent comparison allows lookups by string_view.
struct Memo {
  task::RwLock lock;
  std::map<std::string, std::string, std::less<>> documents;
  task::SingleFlight<Result<std::string>> fetches;
};

Memo& memo() {
  // Never destroyed, so a background refresh still running at process exit finds it intact.
  static Memo& instance = *new Memo;
  return instance;
}

void Memoize(const std::string& url, std::string document) {
  const std::unique_lock lock(memo().lock);
  memo().documents[url] = std::move(document);
}

// One document on its way through the proxy. A copy can finish the work in the background.
class DocumentFetch {
 public:
  DocumentFetch(std::string_view url, std::shared_ptr<CacheRequestHandler> handler,
                const Clock& clock)
      : url_(url),
        shown_url_(http::RedactSensitiveURL(url)),
        handler_(std::move(handler)),
        clock_(clock) {}

  // Up to three requests are made. A forced refresh asks the web, then the store, then the web
  // again with the longer wait; otherwise it is the store, then the web. The caller gets the error
  // of the last one.
  Result<std::string> Run(int force_refresh_seconds) const {
    log::Debugf("Fetching config from %v, forceRefreshTimeout %v", shown_url_,
                force_refresh_seconds);
    Result<CacheServerResponse> answer =
        force_refresh_seconds > 0 ? FromWebElseStore(force_refresh_seconds) : Ask(kCacheOnly, 0);
    // Settled before the fallback below, whose answer comes from the web and needs no refresh.
    // After a forced attempt, a stored copy is not refreshed either, as the web has just failed.
    const bool is_unchecked_copy = answer.has_value() && force_refresh_seconds <= 0;
    if (!answer) answer = Ask(kReadWebUpdateCache, kWebWaitSeconds);
    RETURN_IF_ERROR(answer);

    // Before the refresh starts, so that the old copy cannot overwrite the new one.
    Memoize(url_, answer->Body);
    if (is_unchecked_copy) RefreshIfStale(answer->Updated);
    return std::move(answer->Body);
  }

 private:
  Result<CacheServerResponse> Ask(CollectionMode mode, int wait_seconds) const {
    http::Request request{.url = url_};
    request.headers.Set(kModeHeader, mode);
    request.headers.Set(kTimeoutHeader, Sprintf("%d", wait_seconds));
    ASSIGN_OR_RETURN(CacheServerResponse answer, handler_->HandleRequest(std::move(request)));
    // Treating other statuses and empty bodies as errors sends Run on to its next source and keeps
    // them out of the memo.
    if (answer.StatusCode != 200) return Errorf("unexpected status code %d", answer.StatusCode);
    if (answer.Body.empty()) return Errorf("empty response");
    return answer;
  }

  Result<CacheServerResponse> FromWebElseStore(int wait_seconds) const {
    Result<CacheServerResponse> answer = Ask(kReadWebUpdateCache, wait_seconds);
    if (answer) return answer;
    log::Warnf("Unable to refresh %v from web: %v, checking cache", shown_url_, answer.error());
    return Ask(kCacheOnly, 0);
  }

  void RefreshIfStale(double updated) const {
    // An age of 3600 seconds is still fresh, 3601 is stale, and a stamp two hours ahead gives
    // -7200, which also leads to a refresh.
    const double age = oqtime::EpochD(clock_) - updated;
    // A copy stamped in the future was stored while the clock ran ahead: its age is unknown, and
    // waiting for the clock to pass the stamp could keep it for months.
    if (age >= 0 && age <= kStaleAfterSeconds) return;
    log::Debugf("%v was %v seconds old, updating in the background", shown_url_, age);
    // The task gets its own copy, because this object lives only as long as the call to Run. The
    // copied shared pointer keeps the handler alive.
    task::Spawn([fetch = *this] { fetch.RefreshFromWeb(); });
  }

  void RefreshFromWeb() const {
    // Not `clock_`, which need not outlive the call that started this.
    const Duration start = SystemClock().Monotonic();
    Result<CacheServerResponse> answer = Ask(kReadWebUpdateCache, kWebWaitSeconds);
    // On failure the memo keeps the old document, and no further attempt is made: later calls find
    // that document before they would reach the proxy.
    if (!answer) return log::Warnf("Unable to refresh %v from web: %v", shown_url_, answer.error());
    log::Debugf("Updated %v from web took %v", shown_url_, SystemClock().Monotonic() - start);
    Memoize(url_, std::move(answer->Body));
  }

  // Owned, since a background copy outlives the caller's view of the URL.
  std::string url_;
  std::string shown_url_;
  std::shared_ptr<CacheRequestHandler> handler_;
  // Valid only during the call that passed it; background work must not touch it.
  const Clock& clock_;
};

}  // namespace

Result<std::string> CachedFetch(std::string_view url, std::shared_ptr<CacheRequestHandler> handler,
                                int force_refresh_seconds, const Clock& clock) {
  // Comes before the shared fetch and is not memoized, so a local server takes effect, or stops
  // doing so, from one call to the next.
  if (std::optional<std::string> local = ReadFromLocal(url)) return std::move(*local);

  Result<std::string> document = memo().fetches.Do(url, [&]() -> Result<std::string> {
    // Looked up inside the shared fetch, so that a caller arriving just as another fetch ends
    // finds its result instead of starting over. A document found here is returned whatever
    // `force_refresh_seconds` says.
    if (std::optional<std::string> known = MemCachedValueForKey(url)) return std::move(*known);
    return DocumentFetch(url, std::move(handler), clock).Run(force_refresh_seconds);
  });
  if (!document) {
    log::Debugf("Cached fetch was unable to read %v: %v", http::RedactSensitiveURL(url),
                document.error());
  }
  return document;
}

std::optional<std::string> MemCachedValueForKey(std::string_view url) {
  const std::shared_lock lock(memo().lock);
  const auto found = memo().documents.find(url);
  if (found == memo().documents.end()) return std::nullopt;
  // Returns a copy made under the lock, as Memoize may replace the stored string once it is
  // released.
  return found->second;
}

std::optional<std::string> ReadFromLocal(std::string_view url) {
  return localconfig::FetchByFilename(url, "config file");
}

}  // namespace ovra::cache
