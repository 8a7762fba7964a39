/*
 * Talks to the sync server over HTTP: single and batched exchanges, atomic integers, order
 * queries, presigned upload addresses and a ping. Each call builds its request and passes it to
 * Do(), which waits for a request slot, adds the bearer token and sends. Except in Ping, a failure
 * to send then goes through a function of that call's own, which tells an invalid request and a
 * broken-off body from the rest. A response that did arrive is judged by the call itself, which
 * turns its body into the result.
 */
#include "sync/server/wired_client.h"

#include <optional>
#include <utility>

#include "base/http/errors.h"
#include "base/http/redact.h"
#include "base/http/retry_after.h"
#include "base/log/failure.h"
#include "base/log/log.h"
#include "base/text/oqstring.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "base/value/json.h"
#include "base/version/version.h"
#include "schema/wire/log_text.h"
#include "schema/wire/wire.h"
#include "sync/messages/exchange.h"
#include "sync/server/batch.h"
#include "sync/server/errors.h"

namespace ovra::syncserver {
namespace {

// Bounds a call that takes no context from its caller, who therefore has no other way to end it.
constexpr Duration kQuerySyncOrdersTimeout = 30s;

// The client id is escaped because it can hold an e-mail address or a phone number: an unescaped
// plus would be read as a space.
std::string SyncUrl(std::string_view root, std::string_view collection,
                    std::string_view client_id) {
  return Sprintf("%s/sync?c=%s&u=%s&b=%d", root, collection, http::QueryEscape(client_id),
                 version::DevavuzBuild());
}

// The HTTP client's failure names the URL it was sent to; this one names `shown` in its place and
// keeps that failure as its cause, by which its kind is told.
Error NamingUrl(const Error& cause, std::string_view shown) {
  const auto* sent = cause.As<http::UrlError>();
  // Without a sent URL there is nothing to replace, and the failure goes back as it came.
  if (sent == nullptr || sent->url.empty()) return cause;
  return Error(text::ReplaceAll(cause.text(), sent->url, http::RedactSensitiveURL(shown)), {cause});
}

// The order of the tests decides the kind. When a body broke off, the server had already begun to
// answer, so that is reported as a failed read and not as a ConnectivityError, whatever network
// trouble lies beneath it.
Error SyncSendError(const std::string& collection, const Error& cause) {
  if (cause.Is(http::kInvalidRequest)) return log::Failure(cause, "POST request failed");
  if (cause.Is(http::kBodyIncomplete)) return log::Failure(cause, "Unable to read resp.Body ");
  // Gives nothing for a cancellation, which therefore falls through to the plain error below.
  if (const auto kind = ClassifyNetworkError(cause)) {
    return NewConnectivityError(
        {.Operation = "sync", .Collection = collection, .Kind = *kind, .Err = cause});
  }
  return Errorf("sync %v failed: %w", collection, cause);
}

// Unlike SyncSendError(), this makes no ConnectivityError; the cause gets a prefix that names the
// step that failed.
Error BatchSendError(const Error& cause) {
  if (cause.Is(http::kInvalidRequest)) return cause.Wrap("create sync batch request");
  if (cause.Is(http::kBodyTooLarge)) {
    // Built on the sentinel, so that callers can ask for it with Is(). The limit in the text is 32
    // << 20, or 33554432 bytes.
    return Error(ErrSyncBatchResponseTooLarge,
                 Sprintf("sync batch response exceeds %d bytes", kMaxSyncBatchResponseBytes));
  }
  if (cause.Is(http::kBodyIncomplete)) return cause.Wrap("read sync batch response");
  return cause.Wrap("perform sync batch request");
}

Error QuerySendError(const pb::PBQuerySyncOrdersRequest& query, const Error& cause) {
  if (cause.Is(http::kInvalidRequest)) return log::Failure(cause, "POST request creation failed");
  if (cause.Is(http::kBodyIncomplete)) return log::Failure(cause, "Unable to read response body");
  // The query text is what the user searched for, a seller's name say: it is left out.
  pb::PBQuerySyncOrdersRequest shown = query;
  // Cleared in the copy, so the caller's query keeps its text.
  shown.clear_query();
  return log::Failuref(cause, "Wired sync server error performing query %v", wire::LogText(shown));
}

// Returns the failure without logging it, unlike the function for order queries above.
Error PresignSendError(const Error& cause) {
  if (cause.Is(http::kInvalidRequest)) return cause.Wrap("create presigned upload request");
  if (cause.Is(http::kBodyIncomplete)) return cause.Wrap("read presigned upload response body");
  return cause.Wrap("request presigned upload url");
}

// The URL holds the collection but no client id, so it is logged without being shortened first.
Error AtomicIntSendError(const std::string& url, const Error& cause) {
  if (cause.Is(http::kInvalidRequest)) return cause;
  if (cause.Is(http::kBodyIncomplete)) return log::Failure(cause, "Unable to read atomic int body");
  return log::Failure(cause, "Unable to get " + url);
}

}  // namespace

WiredSyncServerClientWithAuth::WiredSyncServerClientWithAuth(
    std::string url, std::string client_id, std::shared_ptr<http::InternetClient> client,
    std::shared_ptr<http::TokenSource> auth, const Clock& clock)
    : url_(std::move(url)),
      client_id_(std::move(client_id)),
      client_(std::move(client)),
      auth_(std::move(auth)),
      clock_(clock) {}

std::shared_ptr<WiredSyncServerClientWithAuth> NewWiredSyncServerClientWithAuth(
    std::string url, std::string client_id, std::shared_ptr<http::InternetClient> client,
    std::shared_ptr<http::TokenSource> auth, const Clock& clock) {
  return std::make_shared<WiredSyncServerClientWithAuth>(std::move(url), std::move(client_id),
                                                         std::move(client), std::move(auth), clock);
}

// Every request of this class goes out here. The slot is a local variable, so it is held while the
// token is fetched and the request runs, and is given back on each way out. An HTTP error status
// is no failure at this level: the caller must look at response.status.
Result<http::Response> WiredSyncServerClientWithAuth::Do(http::Request request) {
  // The token is fetched after the wait, so that it is fresh when it is sent.
  ASSIGN_OR_RETURN(const task::Semaphore::Permit slot, request_slots_.Acquire(request.context));
  // A redirect that would drop the body fails as its status: the answer to the GET that would
  // follow it would pass for the server having taken the changes that were sent.
  request.transfer.follows_only_whole_redirects = true;
  // Without a token source the request goes out without these two headers.
  if (auth_) {
    ASSIGN_OR_RETURN(const std::string token, auth_->GetTokenForURL(request.url),
                     "wired sync server got error getting token string");
    // Stops here, with the name of the source that gave nothing, instead of sending a header
    // without a token.
    if (token.empty()) {
      return Errorf("wired sync server got empty bearer token from %s token source",
                    auth_->GetBearerSource());
    }
    request.headers.Set("BearerSource", auth_->GetBearerSource());
    request.headers.SetBearerToken(token);
  }
  return client_->Do(std::move(request));
}

Status WiredSyncServerClientWithAuth::Ping(const Context& ctx) {
  const std::string url = url_ + "/ping";
  ASSIGN_OR_RETURN(const http::Response response,
                   Do({.url = url, .headers = {{"Timeout", "5"}}, .context = ctx}));
  // Nothing but 200 counts as an answer to a ping, so 204 fails too.
  if (response.status != 200) {
    return Errorf("ping %v gave unexpected status code %v", url, response.status);
  }
  return {};
}

// Encodes a copy of the input in its wire form, posts it and decodes the answer. A status of 300
// or more is an error, and anything lower is decoded.
Result<pb::PBSyncOutput> WiredSyncServerClientWithAuth::PerformSync(const Context& ctx,
                                                                    const pb::PBSyncInput& input) {
  Result<std::string> body = wire::Encode(syncmessages::CopyForWire(input));
  if (!body) return log::Failure(body.error(), "Unable to unmarshal input");

  const std::string& collection = input.collection();
  // The client id begins with the user's phone number or e-mail address: errors name the URL with
  // the id as logs show it.
  const std::string shown = SyncUrl(url_, collection, text::ClientIdForLog(input.clientid()));
  // The full client id goes into the request's URL, while the messages below use `shown`.
  const Result<http::Response> response = Do({.method = "POST",
                                              .url = SyncUrl(url_, collection, input.clientid()),
                                              .headers = {{"Collection", collection}},
                                              .body = *std::move(body),
                                              .context = ctx});
  // The URL is replaced first, so that whatever SyncSendError() logs or stores has the shortened
  // id in it. The kind of failure is still found through the cause.
  if (!response) return SyncSendError(collection, NamingUrl(response.error(), shown));
  // Tested before the general case below, which would otherwise take it and not say that the
  // collection is what was not found.
  if (response->status == 404) return Errorf("collection %s not found on mobile", collection);
  if (response->status >= 300) {
    return Errorf("calling sync %v gave unexpected status code %v: %v", shown, response->status,
                  text::HeadString(response->body));
  }

  Result<pb::PBSyncOutput> output = wire::Decode<pb::PBSyncOutput>(response->body);
  if (!output) {
    // The body is the collection's features, with the names and numbers of people in them: the
    // line keeps its place for it, blank.
    return log::Failure(output.error(), "Unable to unmarshal body to PBSyncOutput ");
  }
  return output;
}

// Sends the batch in its wire form, checking it first, so an invalid or oversized batch costs no
// request. The answer is checked as well before the caller gets it.
Result<pb::PBSyncBatchOutput> WiredSyncServerClientWithAuth::PerformSyncBatch(
    const Context& ctx, const pb::PBSyncBatchInput& batch) {
  // A batch that the caller built in its wire form costs no copy.
  std::optional<pb::PBSyncBatchInput> normalized;
  // On this path `normalized` stays empty, and the caller's own batch is encoded. Validation is
  // still needed, because being in wire form says nothing about the count or about duplicates.
  if (IsNormalizedSyncBatchInput(batch)) {
    RETURN_IF_ERROR(validateNormalizedSyncBatchInput(batch));
  } else {
    ASSIGN_OR_RETURN(normalized, normalizeAndValidateSyncBatchInput(batch));
  }
  // Refers to whichever batch goes out, and the answer is checked against the same one.
  const pb::PBSyncBatchInput& sent = normalized ? *normalized : batch;
  ASSIGN_OR_RETURN(std::string body, wire::Encode(sent), "marshal sync batch input");

  const Result<http::Response> response =
      Do({.method = "POST",
          .url = Sprintf("%s/sync/batch?b=%d", url_, version::DevavuzBuild()),
          .headers = {{"Content-Type", "application/x-protobuf"}},
          .body = std::move(body),
          .context = ctx,
          .transfer = {.max_response_bytes = kMaxSyncBatchResponseBytes}});
  if (!response) return BatchSendError(response.error());
  // Here 204 is no empty success but the server declining batches for a while, so it is tested
  // before the check for 200. Retry-After may be a number of seconds or a date, and a date needs
  // the current time: one of 12:00:30, read at 12:00:00, gives 30 seconds.
  if (response->status == 204) {
    return NewSyncBatchDisabledError(http::ParseRetryAfter(response->headers, clock_.Now()));
  }
  if (response->status != 200) {
    return Errorf("sync batch server returned HTTP %d", response->status);
  }

  ASSIGN_OR_RETURN(pb::PBSyncBatchOutput output,
                   wire::Decode<pb::PBSyncBatchOutput>(response->body),
                   "parse sync batch response");
  // A body that decodes may still leave out a request or answer one that was not made. Callers may
  // count on exactly one valid item for each request, so this must come before the return.
  RETURN_IF_ERROR(validateSyncBatchOutput(sent, output));
  return output;
}

Result<int64_t> WiredSyncServerClientWithAuth::GetAtomicInt(const Context& /*ctx*/,
                                                            std::string_view collection) {
  const std::string url = Sprintf("%s/sync/%s/atomic_int", url_, collection);
  log::Debug("Getting a new atomic int from " + url);
  const Result<http::Response> response = Do({.url = url});
  if (!response) return AtomicIntSendError(url, response.error());

  const Result<int64_t> number = text::ParseInt(response->body);
  if (!number) {
    // The answer may be a page of any size, and the parser's failure quotes what it was given.
    const std::string head = text::HeadString(response->body);
    // Parses the shortened text again just to get an error that quotes no more than that.
    return log::Failure(text::ParseInt(head).error(),
                        "Unable to parse atomic int body response from " + head);
  }
  return number;
}

// There are three outcomes: an error, an empty optional when the server has no such orders, and
// the decoded orders. Callers must test for the empty one before they read.
Result<std::optional<pb::PBQuerySyncOrdersResponses>>
WiredSyncServerClientWithAuth::QuerySyncOrders(const pb::PBQuerySyncOrdersRequest& query) {
  Result<std::string> body = wire::Encode(query);
  if (!body) return log::Failure(body.error(), "Unable to marshal query");

  const std::string url = url_ + "/sync/query_sync_orders";
  // Covers the wait for a request slot too, as Do() acquires the slot with this context.
  const CancelContext limited = Context().WithTimeout(kQuerySyncOrdersTimeout, clock_);
  const Result<http::Response> response =
      Do({.method = "POST", .url = url, .body = *std::move(body), .context = limited});
  if (!response) return QuerySendError(query, response.error());
  if (response->status == 404) return Errorf("query_sync_orders not implemented");
  if (response->status != 200) {
    // Logged before the statuses are split, so that one below 300, which gives no error, leaves a
    // trace as well.
    log::Infof("%v returned unexpected status code %v: %v", url, response->status,
               text::HeadString(response->body));
    // A refusal or a failure of the server is no answer that it has no such orders.
    if (response->status >= 300) {
      return Errorf("%v returned unexpected status code %v", url, response->status);
    }
    // Reached with a status below 300 that is not 200, such as 204.
    return std::nullopt;
  }

  auto orders = wire::Decode<pb::PBQuerySyncOrdersResponses>(response->body);
  if (!orders) {
    return log::Failure(orders.error(),
                        "Unable to unmarshal response body to PBQuerySyncOrdersResponses " +
                            http::BodySizeForLog(response->body));
  }
  return *std::move(orders);
}

// Asks for an address to upload to, and uploads nothing itself. The request and the answer are
// JSON here, not protobuf messages as in the exchanges.
Result<PresignedUploadResponse> WiredSyncServerClientWithAuth::RequestPresignedUploadURL(
    const Context& ctx, const PresignedUploadRequest& request) {
  ASSIGN_OR_RETURN(std::string body, ToJson(request), "marshal presigned upload request");

  const std::string url = url_ + "/presigned-upload-url";
  const Result<http::Response> response =
      Do({.method = "POST",
          .url = url,
          .headers = {{"Content-Type", std::string(http::kJsonContentType)}},
          .body = std::move(body),
          .context = ctx});
  if (!response) return PresignSendError(response.error());
  // Must come before the parsing, so that an error page is reported with its status and its first
  // part, and not as broken JSON.
  if (response->status != 200) {
    return Errorf("presigned upload url request to %s returned status %d: %s", url,
                  response->status, text::HeadString(response->body));
  }
  ASSIGN_OR_RETURN(auto upload, ParseJson<PresignedUploadResponse>(response->body),
                   "unmarshal presigned upload response");
  // "{}" and "null" read as an answer with every field empty: one with no address is none.
  if (upload.URL.empty()) return Errorf("unmarshal presigned upload response: no url in it");
  return upload;
}

}  // namespace ovra::syncserver
