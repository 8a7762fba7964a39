/*
 * Turns storage operations into HTTP requests to the JSON API and their answers into records or
 * errors. Client::Open fixes the endpoint and the credentials, and each call then builds a URL
 * from checked, escaped names and passes its request to Send. Send gets a token through Attempt,
 * renews it once after a 401, and sorts the outcome into a body, a missing object or bucket, a
 * refusal or a network failure. The Service carries the HTTP connections and the last token from
 * one Client to the next. Repeating a failed call is left to the caller, who can ask
 * IsRetryableError.
 */
#include "services/cloudstorage/client.h"

#include <algorithm>
#include <set>

#include "base/http/client.h"
#include "base/http/errors.h"
#include "base/oqenv/oqenv.h"
#include "base/settings/settings.h"
#include "base/text/oqstring.h"
#include "base/text/strings.h"
#include "base/value/json.h"

namespace ovra::cloudstorage {
namespace {

// Matched as plain, case-sensitive parts of the error text. WithRetryablePhrase adds two of them,
// so a change here must be made there as well.
constexpr std::string_view kRetryablePhrases[] = {"handshake failure", "connection reset",
                                                  "connection refused", "i/o timeout",
                                                  "network is unreachable"};

// A token this close to its end is not used.
constexpr Duration kTokenMargin = 1min;

// 64 MiB, or 67,108,864 bytes, for a single page; a listing of many pages may hold more in total.
constexpr int64_t kMaxPageBytes = 64 << 20;

struct ObjectPage {
  std::vector<ObjectAttrs> Items;
  std::string NextPageToken;
};
RECORD(ObjectPage) = {FIELD(Items, "items"), FIELD(NextPageToken, "nextPageToken")};

std::shared_ptr<http::InternetClient> NewHttpClient() {
  http::ClientOptions options{.idle_connection_timeout = 30s};
  // Only a deployed runtime gets these limits; elsewhere the defaults of ClientOptions stay.
  if (oqenv::IsDeployedRuntime()) {
    options.response_header_timeout = 30s;
    options.connect_timeout = 15s;
    options.max_idle_connections = 100;
  }
  return std::make_shared<http::Client>(std::move(options));
}

// The HTTP client has other words for a connection that was cut and for an answer that is late.
Error WithRetryablePhrase(const Error& error) {
  // An error that already has a phrase is left alone. Otherwise "unexpected EOF" from a cut
  // connection becomes "unexpected EOF: connection reset"; wrapping with %w keeps the cause.
  if (IsRetryableError(error)) return error;
  if (error.Is(http::kTimeout)) return Errorf("%w: i/o timeout", error);
  if (error.Is(http::kConnectionFailure)) return Errorf("%w: connection reset", error);
  return error;
}

Error DescribeRefusal(const http::Response& response) {
  // The body need not be JSON. If it does not parse or holds no message, its beginning is quoted
  // instead: a 503 with the body "busy" gives "storage: 503 Service Unavailable: busy".
  const Value answer = ParseJson(response.body).value_or(Value());
  const std::string message = text::FirstNonEmpty(
      {answer.Get("error").Get("message").AsText(), text::HeadString(response.body)});
  return Error::With(Refusal{response.status},
                     Sprintf("storage: %s: %s", response.StatusLine(), message));
}

std::string EscapeSegment(std::string_view name) {
  // QueryEscape writes a space as "+", which in a path would be a literal plus. Real pluses are
  // "%2B" by then, so the replacement touches spaces alone: "a b+c" becomes "a%20b%2Bc". Slashes
  // are escaped too, which keeps a name such as "g/a" in one path segment.
  return text::ReplaceAll(http::QueryEscape(name), "+", "%20");
}

// These cannot name an object, and in a URL they would mean the bucket's listing or the bucket.
Status CheckName(std::string_view what, std::string_view name) {
  if (name.empty() || name == "." || name == "..") {
    return Errorf("storage: invalid %s name %q", what, name);
  }
  return {};
}

Result<std::string> ObjectsPath(std::string_view bucket) {
  RETURN_IF_ERROR(CheckName("bucket", bucket));
  return Sprintf("/storage/v1/b/%s/o", EscapeSegment(bucket));
}

template <class T>
Result<T> Decode(const Result<std::string>& body) {
  // Takes the Result itself, so that an error from Send passes through with its text and payload
  // unchanged.
  RETURN_IF_ERROR(body);
  ASSIGN_OR_RETURN(T answer, ParseJson<T>(*body), "storage: unreadable answer");
  return answer;
}

}  // namespace

bool IsRetryableError(const Error& error) {
  return std::ranges::any_of(
      kRetryablePhrases, [&](std::string_view phrase) { return error.text().contains(phrase); });
}

// The clock is kept by reference and must outlive the service.
Service::Service(const Clock& clock, std::shared_ptr<http::InternetClient> http)
    : clock_(clock), http_(http ? std::move(http) : NewHttpClient()) {}

const std::shared_ptr<Service>& DefaultService() {
  // Allocated and not deleted, so threads that still run while the process exits do not find it
  // destroyed.
  static const auto* const service = new std::shared_ptr<Service>(std::make_shared<Service>());
  return *service;
}

Result<Client> Client::Open(Service& service) {
  ASSIGN_OR_RETURN(const std::string endpoint, GetSettings().Storage.Endpoint.Require());
  ASSIGN_OR_RETURN(Credentials credentials, FindCredentials());
  // The paths begin with a slash, so one at the end of the endpoint would be doubled.
  return Client(service, std::string(text::TrimRight(endpoint, "/")), std::move(credentials));
}

Result<std::vector<ObjectAttrs>> Client::List(const Context& ctx, std::string_view bucket,
                                              std::string_view prefix) const {
  ASSIGN_OR_RETURN(const std::string path, ObjectsPath(bucket));
  http::Query query = {{"prefix", prefix}, {"prettyPrint", "false"}};
  std::vector<ObjectAttrs> objects;
  // Ends at a page without a token, not at a page without items. The set stops a service that goes
  // round in circles: the tokens "a", "b", "a" fail at the third page.
  for (std::set<std::string> visited;;) {
    const http::Request request{.url = endpoint_ + path + "?" + query.Encode(),
                                .context = ctx,
                                .transfer = {.max_response_bytes = kMaxPageBytes}};
    // A failure on a later page discards the pages before it, so a caller gets the whole listing
    // or an error.
    ASSIGN_OR_RETURN(ObjectPage page, Decode<ObjectPage>(Send(request, kBucketNotExist)));
    std::ranges::move(page.Items, std::back_inserter(objects));
    if (page.NextPageToken.empty()) return objects;
    if (!visited.insert(page.NextPageToken).second) {
      return Errorf("storage: the listing repeats a page");
    }
    query.Set("pageToken", page.NextPageToken);
  }
}

Result<ObjectAttrs> Client::Attrs(const Context& ctx, ObjectRef object) const {
  ASSIGN_OR_RETURN(const std::string url, ObjectUrl(object));
  // Any 404 reads as a missing object here, even if it is the bucket that is missing.
  return Decode<ObjectAttrs>(Send({.url = url, .context = ctx}, kObjectNotExist));
}

Result<std::string> Client::Read(const Context& ctx, ObjectRef object,
                                 http::TransferOptions transfer) const {
  ASSIGN_OR_RETURN(const std::string url, ObjectUrl(object));
  // Without alt=media the same URL would answer with the attributes instead of the data.
  return Send({.url = url + "?alt=media", .context = ctx, .transfer = std::move(transfer)},
              kObjectNotExist);
}

Result<ObjectAttrs> Client::Write(const Context& ctx, ObjectRef object, std::string_view data,
                                  http::TransferOptions transfer) const {
  ASSIGN_OR_RETURN(const std::string path, ObjectsPath(object.bucket));
  // The name travels in the query, not through ObjectUrl, so it is checked here. The path names
  // just the bucket, which is why a 404 below means the bucket.
  RETURN_IF_ERROR(CheckName("object", object.name));
  const http::Request request{.method = "POST",
                              .url = Sprintf("%s/upload%s?uploadType=media&name=%s", endpoint_,
                                             path, EscapeSegment(object.name)),
                              .headers = {{"Content-Type", "application/octet-stream"}},
                              .context = ctx,
                              .transfer = std::move(transfer)};
  ASSIGN_OR_RETURN(ObjectAttrs stored, Decode<ObjectAttrs>(Send(request, kBucketNotExist, data)));
  // An answer such as "{}" decodes without error into empty attributes, so success has to be told
  // by the name.
  if (stored.Name.empty()) return Errorf("storage: the answer does not describe the object");
  return stored;
}

Status Client::SetMetadata(const Context& ctx, ObjectRef object, std::string_view metageneration,
                           const std::string& key, const std::string& value) const {
  ASSIGN_OR_RETURN(const std::string url, ObjectUrl(object));
  // A PATCH merges: custom metadata under other keys stays as it is.
  ASSIGN_OR_RETURN(const std::string patch, ToJson(ValueMap{{"metadata", ValueMap{{key, value}}}}));
  // The service compares the metageneration and makes the change in one step. If the metadata has
  // changed since, it answers 412, which comes back as a Refusal with that status.
  const http::Request request{
      .method = "PATCH",
      .url = url + "?ifMetagenerationMatch=" + http::QueryEscape(metageneration),
      .headers = {{"Content-Type", "application/json"}},
      .context = ctx};
  RETURN_IF_ERROR(Send(request, kObjectNotExist, patch));
  return {};
}

Status Client::Delete(const Context& ctx, ObjectRef object) const {
  ASSIGN_OR_RETURN(const std::string url, ObjectUrl(object));
  RETURN_IF_ERROR(Send({.method = "DELETE", .url = url, .context = ctx}, kObjectNotExist));
  return {};
}

Result<std::string> Client::ObjectUrl(ObjectRef object) const {
  ASSIGN_OR_RETURN(const std::string path, ObjectsPath(object.bucket));
  RETURN_IF_ERROR(CheckName("object", object.name));
  return endpoint_ + path + "/" + EscapeSegment(object.name);
}

// Operations that find no token each fetch their own: sharing one fetch would let the cancellation
// of one fail them all.
Result<std::string> Client::Token(const Context& ctx, bool renew) const {
  const Time now = service_.clock_.Now();
  // The lock lasts only for this if statement, so the slow fetch below runs without it and Store
  // can take it again. The credentials are compared because clients opened under different
  // settings may share the service.
  if (const auto login = service_.login_.Lock();
      !renew && login->credentials == credentials_ && now + kTokenMargin < login->token.expires) {
    return login->token.value;
  }
  ASSIGN_OR_RETURN(const AccessToken token,
                   FetchAccessToken(ctx, credentials_, *service_.http_, now),
                   "storage: cannot fetch token");
  // One login is kept, the latest to arrive. Operations that alternate between two sets of
  // credentials fetch a token each time.
  service_.login_.Store({credentials_, token});
  return token.value;
}

// Takes its own copy of the request, so Send can pass the same one twice and the first token does
// not stick to it. The body argument replaces whatever body the request held.
Result<http::Response> Client::Attempt(http::Request request, std::string_view body,
                                       bool renew) const {
  ASSIGN_OR_RETURN(const std::string token, Token(request.context, renew));
  request.headers.SetBearerToken(token);
  request.body = body;
  return service_.http_->Do(std::move(request));
}

Result<std::string> Client::Send(const http::Request& request, const Sentinel& missing,
                                 std::string_view body) const {
  Result<http::Response> response = Attempt(request, body, /*renew=*/false);
  // The kept token may have been revoked, or have run out while the machine's clock was wrong.
  if (response && response->status == 401) response = Attempt(request, body, /*renew=*/true);

  // Failures to fetch a token arrive here too and gain the same phrases. A second 401 is not
  // renewed again but falls through to DescribeRefusal.
  if (!response) return WithRetryablePhrase(response.error());
  if (response->status == 404) return Error(missing);
  if (!response->IsSuccess()) return DescribeRefusal(*response);
  return std::move(response->body);
}

}  // namespace ovra::cloudstorage
