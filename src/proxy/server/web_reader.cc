/*
 * Lets callers with the same GET share work on two levels. The outer flight covers the fetch and
 * the write to the store, keyed by all that decides what is stored; the inner one covers the fetch
 * alone, keyed by URL and login, so callers that store differently still cause one web request.
 * Other methods pass by both. A failed fetch stores nothing.
 */
#include "proxy/server/web_reader.h"

#include "base/log/log.h"
#include "base/text/parse.h"

namespace ovra::proxy {
namespace {

using Answer = Result<cache::CacheServerResponse>;

// Callers with different logins may get different answers from one URL.
std::string FetchKey(const CacheServerRequest& request) {
  return Sprintf("webrequest%v %v", request.urlString,
                 request.Request.headers.Get("Authorization"));
}

// Anything that changes the stored entry must be part of this key, or a caller would join a run
// that stores something else. The kind is in it because it decides the time.
std::string PersistKey(const CacheServerRequest& request, StoreKind kind) {
  return Sprintf("%d %v %v %v %v", kind, request.coll, request.cacheKey, request.tag,
                 FetchKey(request));
}

// Shares one run of `fetch`, which goes by the context of the caller who began it. If that caller
// gives up, the others must not fail with it, so they begin anew.
template <class Fetch>
Answer Share(task::SingleFlight<Answer>& flight, const std::string& key, const Context& ctx,
             const Fetch& fetch, bool* shared = nullptr) {
  while (true) {
    bool ran_here = false;
    Answer answer = flight.Do(
        key,
        [&] {
          ran_here = true;
          return fetch();
        },
        shared);
    // Another round happens only when somebody else's run was cancelled and this caller still
    // waits. If A begins, B joins and A gives up, B gets kCanceled with `ran_here` false, goes
    // round and may now run the fetch under its own context.
    if (answer || ran_here || ctx.Done() || !answer.error().Is(kCanceled)) return answer;
  }
}

}  // namespace

// "12.5" gives 12.5, while a missing header, "abc", "0" and "-3" all give nothing.
std::optional<double> UpdatedHeader(const http::Headers& headers) {
  const double seconds = text::ParseFiniteDouble(headers.Get("updated")).value_or(0);
  return seconds > 0 ? std::optional(seconds) : std::nullopt;
}

Answer WebReader::getUrlFromWeb(const CacheServerRequest& request, StoreKind kind) {
  const auto fetch_and_store = [&] {
    Answer answer = fetchFromWebOnce(request);
    if (answer) persistFetched(request, kind, *answer);
    return answer;
  };
  // The keys hold neither method nor body, so two different POSTs to one URL would look the same.
  // Each therefore runs by itself.
  if (!request.IsGet()) return fetch_and_store();
  return Share(persist_flight_, PersistKey(request, kind), request.Request.context,
               fetch_and_store);
}

void WebReader::AwaitCallers(const CacheServerRequest& request, StoreKind kind, size_t count) {
  persist_flight_.AwaitCallers(PersistKey(request, kind), count);
}

Answer WebReader::fetchFromWebOnce(const CacheServerRequest& request) {
  if (!request.IsGet()) return upstream_.Fetch(request);
  bool shared = false;
  Answer answer = Share(
      fetch_flight_, FetchKey(request), request.Request.context,
      [&] { return upstream_.Fetch(request); }, &shared);
  if (shared)
    log::Debugf("Cache used shared response for %v %v", request.Request.method,
                request.RedactedTarget());
  return answer;
}

void WebReader::persistFetched(const CacheServerRequest& request, StoreKind kind,
                               cache::CacheServerResponse& answer) {
  if (kind == StoreKind::kNone || !answer.Response) return;
  if (!answer.Response->IsSuccess() && answer.StatusCode != 404) return;

  const http::Headers& headers = answer.Response->headers;
  const double now = oqtime::EpochD(clock_);
  // Replaces the time that Upstream worked out. With kNone the method has returned already, and
  // that time stays in the answer.
  answer.Updated = kind == StoreKind::kUpstream ? UpdatedHeader(headers).value_or(now) : now;
  const Status saved = store_.doSaveUrlDataToDb({.key = request.cacheKey,
                                                 .collection = request.coll,
                                                 .body = answer.Body,
                                                 .tag = request.tag,
                                                 .headers = headers,
                                                 .status = answer.StatusCode,
                                                 .updated = answer.Updated});
  if (!saved) {
    log::Warnf("Unable to persist %v to db: %v", request.RedactedTarget(), saved.error());
    // Kept in the answer, so that everyone who shares this run can see that the store failed.
    answer.StoreError = saved.error();
  }
}

}  // namespace ovra::proxy
