#include "proxy/server/modes.h"

#include "base/log/log.h"
#include "proxy/fallback/tile_fallback.h"

namespace ovra::proxy {
namespace {

using cache::CacheServerResponse;
using task::Timer;

// The stopwatch stays quiet below these.
constexpr Duration kSlowStore = 20ms;
constexpr Duration kSlowWeb = 1s;

constexpr Duration kDefaultRefreshWait = 5s;
constexpr int kAncestorLevels = 8;

constexpr Sentinel kInvalidMethod{"invalid method"};

CacheServerResponse NotFound() { return {.StatusCode = 404}; }

bool IsGood(const Result<CacheServerResponse>& web) { return web && web->StatusCode < 400; }

Status RequireGet(const CacheServerRequest& request) {
  if (request.IsGet()) return {};
  return Errorf("mode %v only implemented for GET: %w", request.mode, Error(kInvalidMethod));
}

// Whoever reads the entry is given these headers, so the writer's credentials stay out.
http::Headers HeadersToStore(const CacheServerRequest& request) {
  http::Headers kept;
  for (const auto& [name, value] : request.Request.headers) {
    if (!http::IsCredentialHeader(name) && !request.serviceHeaders.Has(name)) kept.Add(name, value);
  }
  return kept;
}

}  // namespace

Modes::Modes(Upstream upstream, Store& store, const Clock& clock)
    : store_(store),
      clock_(clock),
      quiet_(store.path().contains("/stg/")),
      web_(std::move(upstream), store, clock),
      failures_(clock) {}

Modes::Answer Modes::doHandleRequest(const CacheServerRequest& request) {
  static constexpr std::pair<cache::CollectionMode, decltype(&Modes::CacheOnly)> kModes[] = {
      {cache::kCacheOnly, &Modes::CacheOnly},
      {cache::kWebNoCache, &Modes::WebNoCache},
      {cache::kReadWebUpdateCache, &Modes::ReadWebUpdateCache},
      {cache::kWebThenCache, &Modes::WebThenCache},
      {cache::kCacheWebRefresh, &Modes::CacheWebRefresh},
      {cache::kWebRefreshWithCacheFallback, &Modes::webRefreshWithCacheFallback},
  };
  // Written out only for a line, which a stored answer seldom gives.
  const Timer timer(
      [&] { return Sprintf("%v %v", request.Request.method, request.RedactedTarget()); }, quiet_,
      clock_);
  for (const auto& [mode, answer] : kModes) {
    if (request.mode == mode) return (this->*answer)(request, timer);
  }
  return CacheThenWeb(request, timer);
}

Modes::Answer Modes::WriteToStore(const CacheServerRequest& request, const Timer& timer) {
  const double updated = UpdatedHeader(request.Request.headers).value_or(oqtime::EpochD(clock_));
  RETURN_IF_ERROR(store_.doSaveUrlDataToDb({.key = request.cacheKey,
                                            .collection = request.coll,
                                            .body = request.Request.body,
                                            .tag = request.tag,
                                            .headers = HeadersToStore(request),
                                            .updated = updated}));
  timer.Informf("%v OK", request.Request.method);
  return CacheServerResponse{
      .Body = Sprintf("POST %v OK", request.urlString), .Updated = updated, .StatusCode = 201};
}

Modes::Answer Modes::CacheOnly(const CacheServerRequest& request, const Timer& timer) {
  if (request.Request.method == "POST" || request.Request.method == "PUT")
    return WriteToStore(request, timer);
  ASSIGN_OR_RETURN(Stored stored, store_.ReadSharing(request.cacheKey, request.coll),
                   "unable to fetch from db");
  if (!stored) return NotFound();
  timer.InformIfMoreThanMsg(kSlowStore, "Fetched from db OK");
  return *std::move(stored);
}

Modes::Answer Modes::WebNoCache(const CacheServerRequest& request, const Timer& timer) {
  ASSIGN_OR_RETURN(CacheServerResponse answer, web_.getUrlFromWeb(request, StoreKind::kNone),
                   "unable to fetch %v from web", request.RedactedTarget());
  if (request.IsGet() && answer.StatusCode < 300) answer.Updated = oqtime::EpochD(clock_);
  timer.InformIfMoreThanMsgf(kSlowWeb, "WEB (!DB): %v", answer.StatusCode);
  return answer;
}

Modes::Answer Modes::ReadWebUpdateCache(const CacheServerRequest& request, const Timer& timer) {
  const StoreKind kind = request.IsGet() ? StoreKind::kStamp : StoreKind::kNone;
  ASSIGN_OR_RETURN(CacheServerResponse answer, web_.getUrlFromWeb(request, kind),
                   "unable to fetch %v from web", request.RedactedTarget());
  timer.InformIfMoreThanMsgf(kSlowWeb, "WEB (DB): %v", answer.StatusCode);
  return answer;
}

Modes::Answer Modes::WebThenCache(const CacheServerRequest& request, const Timer& timer) {
  Answer web = readWebUpdateCache(request, timer, "actual WebThenCache");
  if (web) {
    failures_.resolveWebFallbackSuccess(request);
    return web;
  }
  Result<Stored> stored = store_.ReadSharing(request.cacheKey, request.coll);
  if (stored && *stored) {
    failures_.observeWebFallbackFailure(request, web.error(), std::nullopt);
    return **std::move(stored);
  }
  failures_.observeWebFallbackFailure(request, web.error(),
                                      stored ? Error("cache miss") : stored.error());
  return web;
}

Modes::Answer Modes::CacheThenWeb(const CacheServerRequest& request, const Timer& timer) {
  Result<Stored> stored = store_.ReadSharing(request.cacheKey, request.coll);
  if (!stored) {
    log::Errorf("Got err reading %v from db: %v", request.RedactedTarget(), stored.error());
  } else if (*stored) {
    backgroundCacheRefreshIfNeeded(request, timer, *stored);
    return **std::move(stored);
  }
  Answer web = readWebUpdateCache(request, timer, "CacheThenWeb, cache miss");
  if (IsGood(web)) return web;
  if (Stored drawn = DrawFromAncestor(request)) return *std::move(drawn);
  return web;
}

Modes::Answer Modes::CacheWebRefresh(const CacheServerRequest& request, const Timer& timer) {
  RETURN_IF_ERROR(RequireGet(request));
  Result<Stored> stored = store_.ReadSharing(request.cacheKey, request.coll);
  if (!stored) {
    backgroundCacheRefreshIfNeeded(request, timer, std::nullopt);
    return stored.error();
  }
  backgroundCacheRefreshIfNeeded(request, timer, *stored);
  return std::move(*stored).value_or(NotFound());
}

Modes::Answer Modes::webRefreshWithCacheFallback(const CacheServerRequest& request,
                                                 const Timer& timer) {
  RETURN_IF_ERROR(RequireGet(request));
  Result<Stored> read = store_.ReadSharing(request.cacheKey, request.coll);
  if (!read)
    log::Warnf("Got err reading %v from db before web refresh: %v", request.RedactedTarget(),
               read.error());
  Stored stored = std::move(read).value_or(std::nullopt);
  if (!RefreshReason(request, stored)) {
    timer.InformIfMoreThanMsg(kSlowStore, "WebRefreshWithCacheFallback fresh cache");
    return *std::move(stored);
  }

  const Duration wait =
      request.webRefreshWaitTimeout > 0s ? request.webRefreshWaitTimeout : kDefaultRefreshWait;
  const task::Future<Answer> refresh =
      startWebRefresh(request, timer, "WebRefreshWithCacheFallback");
  if (!refresh.WaitFor(wait, clock_)) {
    timer.InformIfMoreThanMsgf(kSlowStore, "WebRefreshWithCacheFallback %v after %v",
                               stored ? "returned stale cache" : "cache miss", wait);
    return std::move(stored).value_or(NotFound());
  }

  Answer web = std::move(refresh.Get());
  if (IsGood(web) || !stored) return web;
  timer.InformIfMoreThanMsgf(kSlowStore,
                             "WebRefreshWithCacheFallback returning cache after web error: %v",
                             web ? Sprintf("status %d", web->StatusCode) : web.error().text());
  return *std::move(stored);
}

Modes::Answer Modes::readWebUpdateCache(const CacheServerRequest& request, const Timer& timer,
                                        std::string_view label) {
  Answer web = web_.getUrlFromWeb(request, StoreKind::kUpstream);
  if (web) {
    timer.InformIfMoreThanMsgf(kSlowWeb, "readWebUpdateCache (%v) code %v", label, web->StatusCode);
  } else if (!web.error().Is(kCanceled)) {
    timer.Informf("web refresh '%v' failed: %v", label, web.error());
  }
  return web;
}

Modes::Stored Modes::DrawFromAncestor(const CacheServerRequest& request) {
  if (request.coll != kMapCache) return std::nullopt;
  Result<Stored> drawn = tryFallbackFromParentTile(
      request.cacheKey, kAncestorLevels,
      [&](std::string_view key) { return store_.getUrlFromDb(key, kMapCache); });
  if (!drawn) log::Warn(drawn.error());
  return std::move(drawn).value_or(std::nullopt);
}

std::optional<std::string> Modes::RefreshReason(const CacheServerRequest& request,
                                                const Stored& stored) const {
  if (!stored) return "bg refresh: no cached response";
  if (stored->Response && stored->Response->headers.HasToken("Cache-Control", "no-store")) {
    return "bg refresh: cached response has Cache-Control no-store";
  }
  const double lifetime = request.untilExpirationSeconds;
  const double now = oqtime::EpochD(clock_);
  if (lifetime > 0 && stored->Updated + lifetime < now) {
    return Sprintf("bg refresh: expired (exp=%vs, cached=%v, now=%v)", lifetime, stored->Updated,
                   now);
  }
  // Stored while the clock ran ahead: its age cannot be told, and waiting for the clock to pass
  // its stamp could take months.
  if (lifetime > 0 && stored->Updated > now) {
    return Sprintf("bg refresh: cached later than now (cached=%v, now=%v)", stored->Updated, now);
  }
  return std::nullopt;
}

void Modes::backgroundCacheRefreshIfNeeded(const CacheServerRequest& request, const Timer& timer,
                                           const Stored& stored) {
  if (auto reason = RefreshReason(request, stored))
    startWebRefresh(request, timer, *std::move(reason));
}

task::Future<Modes::Answer> Modes::startWebRefresh(CacheServerRequest request, const Timer& timer,
                                                   std::string label) {
  request.Request.context = lifetime_;  // It outlives its caller.
  return task::Future<Answer>::StartIn(
      refreshes_, [this, request = std::move(request), timer, label = std::move(label)] {
        return readWebUpdateCache(request, timer, label);
      });
}

}  // namespace ovra::proxy
