/*
 * Turns one cache request into one answer. Requests of the config collection go to the config
 * source; all others are checked, completed to a full URL, and sent by the client as a copy with
 * its own limits and headers. When no answer came, the error is sorted by its cause, while an HTTP
 * status of any kind is an answer, logged if it looks like a refusal. Both ways end in ToAnswer,
 * which pairs the body with the time it counts from.
 */
#include "proxy/server/upstream.h"

#include "base/http/errors.h"
#include "base/http/redact.h"
#include "base/log/log.h"
#include "base/oqtime/layout.h"
#include "base/settings/settings.h"
#include "base/text/oqstring.h"
#include "base/text/strings.h"
#include "proxy/server/store.h"

namespace ovra::proxy {
namespace {

using cache::CacheServerResponse;

http::Request OutgoingRequest(const CacheServerRequest& request, const std::string& url) {
  http::Request outgoing = request.Request;
  outgoing.url = url;
  // A few kilobytes of gzip can unpack to gigabytes, so the bound counts the unpacked bytes. Many
  // such answers just under it would still cost a thousand times what the services sent.
  const auto& limits = GetSettings().Proxy;
  outgoing.transfer.max_response_bytes = limits.MaxAnswerBytes;
  outgoing.transfer.max_unpack_ratio = limits.MaxUnpackRatio;
  outgoing.transfer.max_unpacking_bytes = limits.MaxUnpackingBytes;
  // A target comes from a layer or a service's configuration, and the program's own ports serve
  // with the user's login.
  outgoing.transfer.keeps_off_own_ports = true;
  // Hop headers belong to the caller's connection and not to the next one. The default
  // Content-Type is set after they are gone and only where the caller sent none.
  RemoveHopHeaders(outgoing.headers);
  if (outgoing.headers.Get("Content-Type").empty()) {
    outgoing.headers.Set("Content-Type", "application/json; charset=utf-8");
  }
  // The rule runs last, so it gets the request with the completed URL, the limits and the default
  // header in place. LogRefusal still shows the URL and headers from before the rule.
  if (request.rules->urlRewriteBeforeWeb) request.rules->urlRewriteBeforeWeb(outgoing);
  return outgoing;
}

// Sorts a failure to get an answer. A UrlError that is neither a timeout nor a body cut short is
// joined with kInvalidUrl, which callers can test for, and only its cause is kept. Timeouts and
// cut bodies fall through to "Empty response", wrapped with %w so that their kind can still be
// found.
Error TransportError(const Error& error, const CacheServerRequest& request) {
  const auto* url_error = error.As<http::UrlError>();
  const bool timed_out = http::NetworkErrorKindOf(error) == http::NetworkErrorKind::kTimeout;
  if (url_error != nullptr && !timed_out && !error.Is(http::kBodyIncomplete)) {
    return JoinErrors({Error(cache::kInvalidUrl), url_error->cause}).error();
  }
  if (error.Is(http::kBodyTooLarge)) {
    return Errorf("%s: answer too large: %w", request.RedactedTarget(), error);
  }
  return Errorf("%s: Empty response: %w", request.RedactedTarget(), error);
}

// Describes the caller's request, not the outgoing copy. The Authorization header shows only as
// present or absent: a blank one logs as '' and any other as '<redacted>'.
void LogRefusal(const CacheServerRequest& request, std::string_view url,
                const http::Response& response) {
  const http::Request& sent = request.Request;
  log::Infof("getUrlFromWeb %v %v got %d (req auth header was '%v')", sent.method,
             RedactedURL(request.coll, url), response.status,
             text::IsBlank(sent.headers.Get("Authorization")) ? "" : "<redacted>");

  const auto dump = [&](std::string_view what, std::string_view body) {
    log::Debugf(
        "%s was \n-------------\n%v\n-------------", what,
        // The authentication server's requests and answers hold passwords and tokens, in any form.
        request.coll == kAuthCollection
            ? http::BodySizeForLog(body)
            : text::HeadString(http::RedactPersonalJsonValues(http::RedactFormSecrets(body))));
  };
  if (!text::IsBlank(sent.body)) dump("Request", sent.body);
  if (!text::IsBlank(response.body)) dump("Response", response.body);
  if (!sent.body.empty()) dump("Request body", sent.body);
}

// The body is moved to the answer's own field, and the exchange leaves the kept response with an
// empty one. Initializers run in the order written, so the body and status are read before the
// response is moved away.
CacheServerResponse ToAnswer(http::Response response, double updated) {
  RemoveHopHeaders(response.headers);
  return {.Body = std::exchange(response.body, {}),
          .Updated = updated,
          .StatusCode = response.status,
          .Response = std::move(response)};
}

}  // namespace

std::string WithCacheBuster(std::string_view url) {
  return text::Concat({url, url.contains('?') ? "&r=" : "?r=", text::RandStringWithCharset(10)});
}

Result<CacheServerResponse> Upstream::Fetch(const CacheServerRequest& request) const {
  // Config requests leave here, so neither CheckForwardable nor the steps for completing a URL
  // apply to them.
  if (request.coll == kConfigCollection) return FetchConfig(request);
  RETURN_IF_ERROR(CheckForwardable(request.urlString));

  std::string url = CompleteTarget(request.urlString, config_url_);
  // A plain substring test on the completed URL: the config server's host counts wherever it
  // stands in the URL, a query included.
  if (url.contains(config_url_.host)) url = WithCacheBuster(url);
  // The parsed URL is not kept. The step is there to fail early, with a redacted URL in the
  // message, before anything is sent.
  RETURN_IF_ERROR(http::ParseUrl(url), "parse %q", http::RedactSensitiveURL(url));

  Result<http::Response> response = client_->Do(OutgoingRequest(request, url));
  if (!response) return TransportError(response.error(), request);
  if (response->status > 299 && response->status != 404) LogRefusal(request, url, *response);
  // The time is read from the headers, so it has to be worked out before the response is moved
  // into the answer.
  const double updated = TimeOf(*response, request);
  return ToAnswer(*std::move(response), updated);
}

Result<CacheServerResponse> Upstream::FetchConfig(const CacheServerRequest& request) const {
  // Config keys start with the server's host. With the host "conf.example", the key
  // "conf.example/a/b" asks the source for "a/b", and a key under another host is an error.
  const auto path = text::CutPrefix(request.urlString, config_url_.host + "/");
  if (!path) {
    return Errorf("config cache key %q is not namespaced to resolved config server %q",
                  request.RedactedTarget(), config_url_.host);
  }
  ASSIGN_OR_RETURN(http::Response document, config_source_->Fetch(request.Request.context, *path),
                   "config source fetch %q", http::RedactSensitiveURL(*path));
  // Whatever status the source gave, a document that came counts as a success, so that WebReader
  // will store it.
  document.status = 200;
  return ToAnswer(std::move(document), oqtime::EpochD(clock_));
}

// A tile is as old as its service says; everything else is new.
double Upstream::TimeOf(const http::Response& response, const CacheServerRequest& request) const {
  const std::string last_modified = response.headers.Get("Last-Modified");
  if (last_modified.empty() || !request.urlString.contains("/tile/")) return oqtime::EpochD(clock_);

  const Result<Time> modified = http::ParseHttpDate(last_modified);
  if (!modified) {
    log::Debugf("Failed to parse Last-Modified for tile %v: %v", request.RedactedTarget(),
                modified.error());
    return oqtime::EpochD(clock_);
  }
  // A sample only: the line is written while the clock's whole number is a multiple of 1000, so
  // that a busy map does not log each tile.
  if (oqtime::Epoch(clock_) % 1000 == 0) {
    log::Debugf("Parsed Last-Modified for tile %v: %v", request.RedactedTarget(),
                oqtime::Format(*modified, oqtime::kHttpDate, oqtime::Zone::Utc()));
  }
  // In Unix seconds: "Thu, 01 Jan 1970 00:01:00 GMT" gives 60.0.
  return static_cast<double>(oqtime::ToUnix(*modified));
}

}  // namespace ovra::proxy
