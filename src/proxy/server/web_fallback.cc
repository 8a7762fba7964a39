/*
 * Keeps, for each pair of collection and host, the set of resources that failed and have not been
 * fetched since. Failures add to a set and successes take from it; a source leaves the map when
 * its set is empty, its time is up, a limit is reached or the object is closed. Each change is
 * made under the mutex and only queues what the episode tracker should hear. WriteLines then runs
 * the queue in order without the lock, so a method that queues something must end by calling it.
 */
#include "proxy/server/web_fallback.h"

#include <algorithm>

#include "base/crypto/hash.h"
#include "base/http/errors.h"
#include "base/text/strings.h"

namespace ovra::proxy {
namespace {

// Serves as the map's key, the episode's key and the text in the log, for example "collection=c
// host=z.example". Targets without a host share "unknown".
std::string webFallbackSource(const CacheServerRequest& request) {
  return Sprintf("collection=%s host=%s", request.coll,
                 text::FirstNonEmpty({SplitTarget(request.urlString).host, "unknown"}));
}

// A hash has the same length however long the key is, so the limit on resources also bounds their
// bytes. Failure and success must get the same value here, or an episode could not recover.
std::string webFallbackResourceIdentity(const CacheServerRequest& request) {
  return crypto::Sha256Hex(request.cacheKey.empty() ? request.urlString : request.cacheKey);
}

// A refused connection with a stored answer to fall back on gives "cache-fallback" and
// "connection". An error that is no network error gives the first class alone.
std::vector<std::string> webFallbackClassifications(std::string fallback_class,
                                                    const Error& error) {
  std::vector<std::string> classes = {std::move(fallback_class)};
  if (const auto kind = http::NetworkErrorKindOf(error)) classes.emplace_back(ToString(*kind));
  return classes;
}

// An episode is about a whole host, so the URL of the one request is left out where it can be.
Error webFallbackLogError(const CacheServerRequest& request, const Error& error) {
  if (const auto* url_error = error.As<http::UrlError>()) {
    return url_error->operation.empty() ? url_error->cause
                                        : url_error->cause.Wrap(url_error->operation);
  }
  return Error(text::ReplaceAll(error.text(), request.urlString, request.RedactedTarget()));
}

log::FailureEpisodeEvent EventFor(const CacheServerRequest& request, const Error& web_error,
                                  const std::optional<Error>& cache_error) {
  const std::string source = webFallbackSource(request);
  const Error shown = webFallbackLogError(request, web_error);
  return {.Key = source,
          .Message = "WebThenCache upstream failure",
          .Classifications = webFallbackClassifications(
              cache_error ? "web-and-cache" : "cache-fallback", web_error),
          .Affected = {source},
          .Err = cache_error ? Errorf("web=%v; cache=%v", shown, *cache_error) : shown};
}

std::string Unconfirmed(std::string_view reason) {
  return text::Concat({"ended without confirmed recovery: ", reason});
}

}  // namespace

WebFallbackFailures::~WebFallbackFailures() {
  // Stops the timers, so that they start no further task.
  const std::lock_guard lock(mutex_);
  // Tasks already begun may still want the mutex and the map. `expiries_` is declared last and so
  // destroyed first, while both still exist.
  sources_.clear();
}

void WebFallbackFailures::observeWebFallbackFailure(const CacheServerRequest& request,
                                                    const Error& web_error,
                                                    const std::optional<Error>& cache_error) {
  if (web_error.Is(kCanceled)) return;
  const log::FailureEpisodeEvent event = EventFor(request, web_error, cache_error);
  const std::string resource = webFallbackResourceIdentity(request);

  std::unique_lock lock(mutex_);
  // Tracking comes before the new event is queued. At a limit it queues the end of an older
  // episode, perhaps under this same key, and in the other order that end would close the episode
  // this failure opens.
  if (!closed_) TrackLocked(event.Key, resource).resources.insert(resource);
  // `closed_` is copied, since the task runs without the lock. After closing, nothing is tracked
  // that could end the episode later, so the same task begins and ends it.
  unwritten_.push_back([this, event, closed = closed_] {
    episodes_.Observe(event);
    if (closed) episodes_.EndUnresolved(event.Key, Unconfirmed("observation after shutdown"));
  });
  WriteLines(std::move(lock));
}

void WebFallbackFailures::resolveWebFallbackSuccess(const CacheServerRequest& request) {
  std::unique_lock lock(mutex_);
  if (sources_.empty()) return;
  // Expiry goes first, so that an episode past its lifetime ends as unresolved even if this
  // success would have emptied its set.
  expireWebFallbackFailuresLocked();
  if (const auto source = sources_.find(webFallbackSource(request)); source != sources_.end()) {
    source->second.resources.erase(webFallbackResourceIdentity(request));
    if (source->second.resources.empty()) {
      // The name is copied into the task because the next line destroys the entry it comes from.
      unwritten_.push_back([this, name = source->first] { episodes_.Resolve(name); });
      sources_.erase(source);
    }
  }
  WriteLines(std::move(lock));
}

void WebFallbackFailures::closeWebFallbackFailures() {
  std::unique_lock lock(mutex_);
  closed_ = true;
  sources_.clear();
  // The sources are dropped without an end for each, as Flush covers them all. It is queued under
  // the lock that sets `closed_`, so failures tracked earlier are told to the tracker before it.
  unwritten_.push_back([this] { episodes_.Flush(); });
  WriteLines(std::move(lock));
}

// The source's state, with room for `resource` in it.
WebFallbackFailures::Source& WebFallbackFailures::TrackLocked(const std::string& name,
                                                              const std::string& resource) {
  expireWebFallbackFailuresLocked();
  if (const auto known = sources_.find(name); known != sources_.end()) {
    const std::set<std::string>& resources = known->second.resources;
    // A resource already in the set needs no room. With 256 held, a repeat of one of them goes on
    // in the same episode, and a new one ends it and starts another below.
    if (resources.size() < kMaxResources || resources.contains(resource)) return known->second;
    endWebFallbackFailureLocked(known, "resource capacity reached");
  }
  if (sources_.size() >= kMaxSources) {
    // `started` is set once and not renewed by later failures, so the source that goes is the one
    // whose episode began first, even if it failed a moment ago.
    const auto oldest = std::ranges::min_element(
        sources_, {}, [](const auto& entry) { return entry.second.started; });
    endWebFallbackFailureLocked(oldest, "source capacity reached");
  }

  Source& source = sources_[name];
  source.started = clock_.Monotonic();
  // A timer is stopped under the lock and waits for its callback, so that leaves the lock to a
  // task.
  source.timer = clock_.AfterFunc(kLifetime, [this] {
    expiries_.Spawn([this] {
      std::unique_lock lock(mutex_);
      expireWebFallbackFailuresLocked();
      WriteLines(std::move(lock));
    });
  });
  return source;
}

void WebFallbackFailures::expireWebFallbackFailuresLocked() {
  const Duration now = clock_.Monotonic();
  for (auto next = sources_.begin(); next != sources_.end();) {
    // The iterator steps on before the entry may be erased; erasing from a map leaves the other
    // iterators valid.
    const auto source = next++;
    // The comparison includes equality because the timer may fire at exactly kLifetime. Were the
    // source passed over then, no second timer would come for it.
    if (now - source->second.started >= kLifetime)
      endWebFallbackFailureLocked(source, "tracking lifetime expired");
  }
}

void WebFallbackFailures::endWebFallbackFailureLocked(Sources::iterator source,
                                                      std::string_view reason) {
  unwritten_.push_back([this, name = source->first, why = Unconfirmed(reason)] {
    episodes_.EndUnresolved(name, why);
  });
  sources_.erase(source);
}

void WebFallbackFailures::WriteLines(std::unique_lock<std::mutex> lock) {
  // Whoever is writing also takes what others queue meanwhile, so this caller can leave. That also
  // covers a log sink that calls back into the proxy on the writing thread: it returns here and
  // does not wait for itself.
  if (std::exchange(writing_, true)) return;
  while (!unwritten_.empty()) {
    const auto batch = std::exchange(unwritten_, {});
    lock.unlock();
    for (const auto& write : batch) write();
    lock.lock();
  }
  // Cleared under the same lock that showed the queue empty, so no entry can slip in between and
  // stay unwritten.
  writing_ = false;
}

}  // namespace ovra::proxy
