#include "base/http/client.h"

#include "base/http/connection_pool.h"
#include "base/http/errors.h"
#include "base/http/round_trip.h"
#include "base/text/unicode.h"

namespace ovra::http {
namespace {

constexpr int kMaxRedirects = 10;

// Nothing that a caller puts in a request may add a line to it.
Result<Url> Check(const Request& request) {
  if (!IsToken(request.method)) return Errorf("invalid method %q", request.method);
  for (const auto& [name, value] : request.headers) {
    if (!IsToken(name)) return Errorf("invalid header field name %q", name);
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      return Errorf("invalid header field value for %q", name);
    }
  }
  ASSIGN_OR_RETURN(Url url, ParseUrl(request.url));
  if (url.scheme != "http" && url.scheme != "https") {
    return Errorf("unsupported protocol scheme %q", url.scheme);
  }
  if (url.Hostname().empty()) return Errorf("no host in request URL");
  return url;
}

std::string Origin(const Url& url) {
  std::string port = url.Port();
  if (port.empty()) port = url.scheme == "https" ? "443" : "80";
  return Sprintf("%s://%s:%s", url.scheme, text::ToLowerAscii(url.Hostname()), port);
}

// Credentials stay with their origin, but may follow it from plain HTTP to HTTPS.
bool MayCarryCredentials(Url from, const Url& to) {
  if (to.scheme == "https" && from.Port().empty()) from.scheme = "https";
  return Origin(from) == Origin(to);
}

bool IsRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Turns `request`, which went to `from`, into the one that follows a redirect.
void Redirect(Request& request, const Url& from, int status, std::string location) {
  request.url = std::move(location);
  if (status != 307 && status != 308) {
    if (request.method != "HEAD") request.method = "GET";
    request.body.clear();
    request.transfer.upload_file.clear();
    request.headers.Remove("Content-Type");
    request.headers.Remove("Content-Encoding");
  }
  if (MayCarryCredentials(from, SplitUrl(request.url))) return;
  Headers kept;
  for (const auto& [name, value] : request.headers) {
    if (!IsCredentialHeader(name)) kept.Add(name, value);
  }
  request.headers = std::move(kept);
}

// A body that is sent again after a redirect must not make the progress go backwards.
void KeepProgressRising(TransferOptions& transfer) {
  if (!transfer.on_upload_progress) return;
  transfer.on_upload_progress = [report = std::move(transfer.on_upload_progress),
                                 highest = int64_t{0}](int64_t sent, int64_t total) mutable {
    if (sent <= highest) return;
    highest = sent;
    report(sent, total);
  };
}

Result<Response> FollowRedirects(Request& request, ConnectionPool& pool,
                                 const ClientOptions& options) {
  for (int redirects = 0;; ++redirects) {
    const Result<Url> url = Check(request);
    if (!url) return Error(kInvalidRequest, url.error().text());
    ASSIGN_OR_RETURN(const auto connection, pool.Borrow(request.context, Origin(*url)));
    ASSIGN_OR_RETURN(RoundTripResult result, RoundTrip(*connection, request, *url, options));
    if (result.location.empty() || !IsRedirect(result.response.status)) {
      return std::move(result.response);
    }
    if (redirects == kMaxRedirects) return Errorf("stopped after %d redirects", kMaxRedirects);
    Redirect(request, *url, result.response.status, std::move(result.location));
  }
}

}  // namespace

Client::Client(ClientOptions options)
    : options_(std::move(options)), pool_(std::make_unique<ConnectionPool>(options_)) {}

Client::~Client() = default;

Result<Response> Client::Do(Request request) {
  const CancelContext limited = options_.timeout > Duration::zero()
                                    ? request.context.WithTimeout(options_.timeout, *options_.clock)
                                    : request.context.WithCancel();
  request.context = limited;
  if (!options_.user_agent.empty()) request.headers.Set("User-Agent", options_.user_agent);
  KeepProgressRising(request.transfer);

  // An error names the address that was asked for: a redirect's may be signed.
  const std::string method = request.method;
  const std::string url = request.url;
  Result<Response> response = FollowRedirects(request, *pool_, options_);
  if (!response) return NewUrlError(method, url, response.error());
  return response;
}

}  // namespace ovra::http
