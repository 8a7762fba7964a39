// The four ways a read is carried out, the writes, the bearer and its refresh, and the error
// kinds of a refusal.
#include "base/error/kinds.h"
#include "base/http/message.h"
#include "base/http/redact.h"
#include "base/http/retry_after.h"
#include "base/jsonrequest/json_request.h"
#include "base/log/failure.h"
#include "base/log/log.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/value/json.h"
#include "rireroro/client/client.h"
#include "rireroro/tradeclient/answers.h"

namespace ovra::rireroro {

RECORD(ErrorBody) = {FIELD(Message, "Message"), FIELD(ModelState, "ModelState")};

namespace {

constexpr std::string_view kJsonUtf8 = "application/json; charset=utf-8";

// The default expiration of a copy that cache then web asks the proxy to keep.
constexpr int64_t kDefaultExpiration = 3600;

const ReqParms& ParmsOrDefault(const OptParms& parms, ReqParms& fallback) {
  if (parms) return *parms;
  fallback = tradeclient::DefaultReqParms();
  return fallback;
}

std::string MethodOf(const ReqParms& parms) { return parms.method.empty() ? "GET" : parms.method; }

Error NewHTTPStatusError(int status, std::string body, Duration retry_after) {
  std::string text = Sprintf("http: %d. %s", status, body);
  return Error::With(HTTPStatusError{status, std::move(body), retry_after}, std::move(text));
}

// What the answer's "Retry-After" asks; zero without the field. A date in it is on the trade
// system's clock, so it is measured from the answer's own "Date", and from `now` only when that
// cannot be read: measured on this clock, a computer whose clock was behind waited longer by as
// much as it was behind, and one ahead did not wait at all.
Duration RetryAfterOf(const cache::CacheServerResponse& answer, Time now) {
  if (!answer.Response) return Duration::zero();
  return http::ParseRetryAfter(answer.Response->headers, now);
}

// A URL as log lines and error texts show it: a name searched for may be a person's.
std::string Shown(std::string_view url) { return http::RedactPersonalQueryValues(url); }

Reply Failed(Error error) { return {.error = std::move(error)}; }
Reply Answered(cache::CacheServerResponse answer, std::optional<Error> error = std::nullopt) {
  return {.answer = std::move(answer), .error = std::move(error)};
}

Reply Decoded(cache::CacheServerResponse answer, const Target& target) {
  Status read = ReadJson(answer.Body, *target);
  if (read) return Answered(std::move(answer));
  return Answered(std::move(answer), read.error());
}

void SetTimeout(http::Request& request, float seconds) {
  if (seconds > 0) request.headers.Set(cache::kTimeoutHeader, Sprintf("%v", seconds));
}

// Whether a record can be decoded from the body, without keeping what was decoded.
bool LooksLikeErrorBody(std::string_view body, ErrorBody& decoded) {
  return !body.empty() && ReadJson(body, decoded).has_value();
}

// Each ModelState text as "field: text", the field in lower case.
std::vector<std::string> ModelStateTexts(const ErrorBody& body) {
  std::vector<std::string> texts;
  for (const auto& [field, messages] : body.ModelState) {
    for (const std::string& message : messages) {
      texts.push_back(Sprintf("%s: %s", text::ToLower(field), message));
    }
  }
  return texts;
}

std::string pretty(const ErrorBody& body, int status) {
  std::vector<std::string> lines;
  for (const auto& [field, messages] : body.ModelState) {
    for (const std::string& message : messages) {
      log::Errorf("SD returned code %v for field %v with message %v", status, field, message);
      lines.push_back(message);
    }
  }
  lines.push_back(Sprintf("Kode %v", status));
  return text::Join(lines, "\n");
}

LocalizedError NoRecord(std::string_view request) {
  return {Sprintf("VSYS svarte uten innhold på %v", request),
          Sprintf("The trade system answered %v without a record", request)};
}

Error wrapErrorForClientOrServer(const Error& error, int status) {
  if (status == 404) {
    return Errorf("%w: %w", Error(kErrClient), tradeclient::NewNotFound("not found"));
  }
  if (status >= 400 && status < 500) return Errorf("%w: %w", Error(kErrClient), error);
  if (status >= 500) return Errorf("%w: %w", Error(kErrServer), error);
  return error;
}

}  // namespace

Status Reply::status() const {
  if (error) return *error;
  return {};
}

Status RequireRecord(std::string_view body, std::string_view request) {
  // Decoded, JSON null would pass for a record of defaults too.
  if (text::TrimSpace(body) == "null") return NewLocalizedError(NoRecord(request));
  return jsonrequest::RequireContent(body, NoRecord(request));
}

Status RequireRecord(std::string_view body, std::string_view request, std::string_view key) {
  RETURN_IF_ERROR(RequireRecord(body, request));
  // "{}" and the like decode too: a record without its id is none.
  if (key.empty()) return NewLocalizedError(NoRecord(request));
  return {};
}

Status RequireList(std::string_view body, std::string_view request) {
  // The reader has decoded the body; a list is known by its first character.
  if (text::TrimSpace(body).starts_with('[')) return {};
  return NewLocalizedErrf("VSYS svarte uten liste på %v",
                          "The trade system answered %v without a list", request);
}

std::string extractServerErrorMessage(std::string_view body) {
  ErrorBody decoded;
  if (!LooksLikeErrorBody(body, decoded)) return "";
  std::vector<std::string> parts;
  if (!decoded.Message.empty()) parts.push_back(decoded.Message);
  for (std::string& text : ModelStateTexts(decoded)) parts.push_back(std::move(text));
  return text::Join(parts, ", ");
}

std::string errMsg(std::string_view body) {
  const Result<Value> decoded = ParseJson(body);
  if (decoded) {
    if (const std::string* message = decoded->Get("Message").IfText()) return *message;
  }
  return std::string(body);
}

std::string prettyBody(const cache::CacheServerResponse& answer) {
  ErrorBody decoded;
  if (LooksLikeErrorBody(answer.Body, decoded) && !decoded.Message.empty()) {
    return pretty(decoded, answer.StatusCode);
  }
  return answer.Body;
}

std::string Client::GetRootUrl() const { return EndpointPath("/api/v1.1"); }

std::string Client::EndpointPath(std::string_view path) const {
  const std::string address = text::ReplaceFirst(
      text::ReplaceFirst(endpoint_.EndpointURL + std::string(path), "https://", ""), "http://", "");
  return text::Concat({"/", endpoint_.OrgNum, "/", address});
}

http::Request Client::NewRequest(std::string_view url, const ReqParms& parms) const {
  http::Request request{
      .method = MethodOf(parms), .url = std::string(url), .body = parms.body, .context = parms.ctx};
  request.headers.Set("Content-Type", parms.ContentType.empty() ? kJsonUtf8 : parms.ContentType);
  return request;
}

Status Client::setBearerToken(http::Request& request) const {
  ASSIGN_OR_RETURN(const tradeclient::ITokenPtr token, doGetToken(false));
  ASSIGN_OR_RETURN(const std::string bearer, token->GetTokenForURL(request.url));
  request.headers.Set("Authorization", "Bearer " + bearer);
  return {};
}

bool Client::refreshTokenIf401(http::Request& request,
                               const cache::CacheServerResponse& answer) const {
  // Only a 401 says that the token is no longer good; a 404 says that the thing is not there.
  const int status = answer.StatusCode;
  if (status != 401) return false;
  log::Infof("%v %v got %v, refreshing token", request.method, Shown(request.url), status);
  const Result<tradeclient::ITokenPtr> token = doGetToken(true);
  if (!token) {
    static_cast<void>(log::Failure(token.error(), "Unable to refresh token"));
    return false;
  }
  const Result<std::string> bearer = (*token)->GetTokenForURL(request.url);
  if (!bearer) {
    log::Errorf("Unable to set refreshed bearer token for %v: %v", Shown(request.url),
                bearer.error());
    return false;
  }
  request.headers.Set("Authorization", "Bearer " + *bearer);
  log::Info("Refresh token OK");
  return true;
}

Result<cache::CacheServerResponse> Client::SendWithRefresh(http::Request& request) const {
  Result<cache::CacheServerResponse> answer = env_.cache->HandleRequest(request);
  if (answer && refreshTokenIf401(request, *answer)) return env_.cache->HandleRequest(request);
  return answer;
}

Reply Client::Unmarshal(std::string_view url, Target target, const OptParms& parms) const {
  ReqParms fallback;
  const std::string& mode = ParmsOrDefault(parms, fallback).Mode;
  Reply reply;
  if (mode == cache::kCacheOnly) {
    reply = UnmarshalCache(url, target, parms);
  } else if (mode == cache::kCacheThenWeb) {
    reply = UnmarshalCacheThenWeb(url, target, parms);
  } else if (mode == cache::kWebThenCache) {
    reply = UnmarshalWebThenCache(url, target, parms);
  } else {
    reply = UnmarshalFromWebOnly(url, target, parms);
  }
  if (reply.error && reply.answer) {
    reply.error = wrapErrorForClientOrServer(*reply.error, reply.answer->StatusCode);
  }
  return reply;
}

Reply Client::UnmarshalWebThenCache(std::string_view url, Target target,
                                    const OptParms& parms) const {
  ReqParms fallback;
  const ReqParms& p = ParmsOrDefault(parms, fallback);
  http::Request request = NewRequest(url, p);
  const auto from_cache = [&] {
    log::Infof("Unable to fetch token, checking cache %v", Shown(url));
    return UnmarshalCache(url, target);
  };

  const Result<tradeclient::ITokenPtr> token = doGetToken(false);
  if (!token) {
    static_cast<void>(log::Failure(token.error(), "Unable to fetch token"));
    return from_cache();
  }
  const Result<std::string> bearer = (*token)->GetTokenForURL(url);
  if (!bearer) return Failed(bearer.error());
  request.headers.Set("Authorization", "Bearer " + *bearer);
  request.headers.Set(cache::kModeHeader, cache::kWebThenCache);
  SetTimeout(request, p.Timeout);

  Result<cache::CacheServerResponse> answer = SendWithRefresh(request);
  if (!answer) {
    static_cast<void>(log::Failuref(answer.error(), "Unable to fetch %v", Shown(url)));
    return from_cache();
  }
  const int status = answer->StatusCode;
  if (status == 404) {
    return Answered(*std::move(answer),
                    tradeclient::NewNotFound(Sprintf("unable to %v %v, got status code %v",
                                                     request.method, Shown(url), status)));
  }
  if (status >= 400) {
    const std::string message = extractServerErrorMessage(answer->Body);
    return Answered(*std::move(answer), Errorf("unable to %v %v, got status code %v: %s",
                                               request.method, Shown(url), status, message));
  }
  if (!target) return Answered(*std::move(answer));
  if (answer->Body.empty()) {
    log::Debugf("%v %v (%v) empty response", request.method, Shown(url), status);
    return Answered(*std::move(answer));
  }
  if (const Status read = ReadJson(answer->Body, *target); !read) {
    // The body may hold personal data, so the log shows only how long it was.
    static_cast<void>(log::Failuref(read.error(), "%v %v was unable to unmarshal '%v'", Shown(url),
                                    status, Sprintf("%d bytes", answer->Body.size())));
    return from_cache();
  }
  return Answered(*std::move(answer));
}

Reply Client::UnmarshalCacheThenWeb(std::string_view url, Target target,
                                    const OptParms& parms) const {
  ReqParms fallback;
  const ReqParms& p = ParmsOrDefault(parms, fallback);
  http::Request request = NewRequest(url, p);
  request.headers.Set(cache::kModeHeader, cache::kCacheThenWeb);
  request.headers.Set(cache::kExpirationHeader,
                      Sprintf("%d", p.Expiration < 1 ? kDefaultExpiration : p.Expiration));
  SetTimeout(request, p.Timeout);
  if (const Status bearer = setBearerToken(request); !bearer) {
    log::Infof("Unable to fetch token: %v, only checking cache for %v", bearer.error(), Shown(url));
    return UnmarshalCache(url, target, parms);
  }

  Result<cache::CacheServerResponse> answer = SendWithRefresh(request);
  if (!answer) return Failed(answer.error());
  const int status = answer->StatusCode;
  if (status >= 300) {
    std::string text = Sprintf("unexpected status code %v\n%v", status, errMsg(answer->Body));
    Error error =
        status == 404 ? tradeclient::NewNotFound(std::move(text)) : Error(std::move(text));
    return Answered(*std::move(answer), std::move(error));
  }
  if (status == 204) return Answered(*std::move(answer));
  if (answer->Body.empty()) {
    return Answered(*std::move(answer), Errorf("%v got empty result from server", Shown(url)));
  }
  if (!target) return Answered(*std::move(answer));
  return Decoded(*std::move(answer), target);
}

Reply Client::UnmarshalCache(std::string_view url, Target target, const OptParms& parms) const {
  // Only the context of the parameters counts. A "CacheOnly" POST or PUT would store its body
  // as the copy of the URL, so this always reads.
  http::Request request{
      .method = "GET", .url = std::string(url), .context = parms ? parms->ctx : Context()};
  request.headers.Set(cache::kModeHeader, cache::kCacheOnly);
  Result<cache::CacheServerResponse> answer = env_.cache->HandleRequest(std::move(request));
  if (!answer) return Failed(answer.error());
  if (answer->StatusCode >= 300)
    return Failed(Errorf("unexpected status code %v", answer->StatusCode));
  if (!target) return Answered(*std::move(answer));
  return Decoded(*std::move(answer), target);
}

Reply Client::UnmarshalFromWebOnly(std::string_view url, Target target,
                                   const OptParms& parms) const {
  ReqParms fallback;
  const ReqParms& p = ParmsOrDefault(parms, fallback);
  http::Request request = NewRequest(url, p);
  if (Status bearer = setBearerToken(request); !bearer) return Failed(bearer.error());
  if (!p.Mode.empty()) {
    request.headers.Set(cache::kModeHeader, p.Mode);
  } else if (request.method != "GET") {
    request.headers.Set(cache::kModeHeader, cache::kWebNoCache);
  }
  SetTimeout(request, p.Timeout);
  if (p.Expiration > 0) request.headers.Set(cache::kExpirationHeader, Sprintf("%d", p.Expiration));
  if (p.WebRefreshWithCacheFallbackTimeout > 0) {
    request.headers.Set(cache::kFallbackTimeoutHeader,
                        Sprintf("%v", p.WebRefreshWithCacheFallbackTimeout));
  }

  Result<cache::CacheServerResponse> answer = SendWithRefresh(request);
  if (!answer) return Failed(answer.error());
  if (answer->StatusCode == 404) {
    return Failed(tradeclient::NewNotFound(Shown(url) + " returned 404"));
  }
  if (answer->StatusCode >= 300) {
    return Failed(NewHTTPStatusError(answer->StatusCode, prettyBody(*answer),
                                     RetryAfterOf(*answer, env_.clock->Now())));
  }
  if (!target || answer->Body.empty()) return Answered(*std::move(answer));
  return Decoded(*std::move(answer), target);
}

Reply Client::WebNoCache(std::string_view method, std::string_view url,
                         std::optional<ConstRef> body, Target target) const {
  Result<std::string> json = body ? ToJson(*body) : Result<std::string>("null");
  if (!json) return Failed(json.error());
  // The bodies may hold personal data, so the log has only their size.
  if (debug_) {
    log::Debugf("SD client %v %v %v", method, Shown(url), Sprintf("%d bytes", json->size()));
  }
  Reply reply = Unmarshal(
      url, target,
      ReqParms{
          .Mode = cache::kWebNoCache, .method = std::string(method), .body = *std::move(json)});
  if (debug_) {
    if (reply.error) {
      log::Debugf("SD client %v %v err: %v", method, Shown(url), *reply.error);
    } else {
      log::Debugf("SD client %v %v response: %v", method, Shown(url),
                  reply.answer ? reply.answer->StatusCode : 0);
    }
  }
  return reply;
}

Reply Client::Post(std::string_view url, ConstRef body, Target target) const {
  return WebNoCache("POST", url, body, target);
}

Reply Client::Put(std::string_view url, ConstRef body, Target target) const {
  return WebNoCache("PUT", url, body, target);
}

Reply Client::Delete(std::string_view url, Target target) const {
  return WebNoCache("DELETE", url, std::nullopt, target);
}

Result<std::string> Client::doWeb(std::string_view path, std::optional<ConstRef> body,
                                  Target answer, std::string_view method) const {
  ASSIGN_OR_RETURN(const std::string root, GetRetroRootUrl());
  const std::string url = root + std::string(path);
  Reply reply;
  if (method == "PUT" || method == "POST") {
    reply = WebNoCache(method, url, body, answer);
  } else if (method == "DELETE") {
    reply = WebNoCache(method, url, std::nullopt, answer);
  } else {
    reply = UnmarshalFromWebOnly(url, answer);
  }
  RETURN_IF_ERROR(reply.status());
  return reply.answer ? reply.answer->Body : "";
}

}  // namespace ovra::rireroro
