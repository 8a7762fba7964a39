#include "auth/session/request.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>

#include "auth/session/stored_keys.h"
#include "base/error/kinds.h"
#include "base/http/client.h"
#include "base/http/redact.h"
#include "base/http/socket_owner.h"
#include "base/http/status.h"
#include "base/log/log.h"
#include "base/oqenv/oqenv.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "base/value/json.h"

namespace ovra::auth {
namespace {

constexpr Duration kPingTimeout = 2s;

// A substitute gets the token, so it must be a server on this machine, and the library's own
// user's: one that holds its port on every loopback address that it listens on.
bool IsOwnLocalServer(const Options& options, const std::string& candidate) {
  const Result<http::Url> url = http::ParseUrl(candidate);
  if (!url || !http::IsLoopbackHost(url->Hostname())) {
    log::Infof("Impersonation server %s is not on this machine; skipped", candidate);
    return false;
  }
  const std::string port =
      url->Port().empty() ? (url->scheme == "https" ? "443" : "80") : url->Port();
  const Result<int32_t> number = text::ParseInt32(port);
  if (!number) return false;
  const std::vector<uid_t> owners =
      options.listener_owners ? options.listener_owners(*number) : http::ListenerOwners(*number);
  if (!owners.empty() && std::ranges::all_of(owners, [](uid_t uid) { return uid == getuid(); })) {
    return true;
  }
  log::Infof("Impersonation server %s is not the user's own; skipped", candidate);
  return false;
}

Result<std::string> FindImpersonationServer(const Options& options) {
  std::vector<std::string> candidates = options.impersonation_servers;
  if (std::string local = oqenv::LocalAuthServerURL(); !local.empty()) {
    candidates.insert(candidates.begin(), std::move(local));
  }
  http::Client client({.timeout = kPingTimeout, .clock = options.clock});
  for (const std::string& candidate : candidates) {
    if (!IsOwnLocalServer(options, candidate)) continue;
    log::Debugf("Trying to ping %s", candidate);
    const auto pong = client.Get(candidate + "/ping");
    if (pong && pong->status == 200) return candidate;
  }
  return Error(kNoImpersonationServer);
}

Result<std::string> BaseUrl(const Auth& auth) {
  const Options& options = auth.options();
  if (auth.impersonateEnabled()) {
    Result<std::string> found = FindImpersonationServer(options);
    if (found || options.sdEnv.empty()) return found;
    log::Debugf("Unable to use custom impersonation server: %v, using %v", found.error(),
                options.AuthServer);
    return options.AuthServer;
  }

  std::string local = oqenv::LocalAuthServerURL();
  if (local.empty()) return options.AuthServer;
  if (static std::atomic<bool> logged = false; !logged.exchange(true)) {
    log::Debugf("Local ports file present — overriding auth server %v with %v", options.AuthServer,
                local);
  }
  return local;
}

// A query may hold what the user searched for, a person's name say, or a phone number, which no
// log line or error text repeats.
std::string ShownPath(std::string_view path) {
  const text::CutResult parts = text::Cut(path, "?");
  return parts.found ? text::Concat({parts.before, "?..."}) : std::string(parts.before);
}

Status CheckUrl(std::string_view text) {
  ASSIGN_OR_RETURN(const http::Url url, http::ParseUrl(text));
  if (text.starts_with('/') && url.host.empty()) return Errorf("no auth server is configured");
  return {};
}

Result<http::Request> BuildRequest(Auth& auth, const Call& call) {
  ASSIGN_OR_RETURN(const std::string base, BaseUrl(auth), "auth request %v failed",
                   ShownPath(call.path));
  http::Request request{.method = std::string(call.method),
                        .url = text::Concat({base, "/", text::TrimPrefix(call.path, "/")}),
                        .headers = {{cache::kCollectionHeader, kAnswersCollection}},
                        .body = call.body};
  if (const Status valid = CheckUrl(request.url); !valid) {
    return Errorf("auth create request %v failed: %w: %w", ShownPath(call.path),
                  Error(errCreateRequest), valid.error());
  }

  if (!call.content_type.empty()) request.headers.Set("Content-Type", call.content_type);
  if (!call.mode.empty()) {
    request.headers.Set(cache::kModeHeader, call.mode);
  } else if (call.method != "GET") {
    request.headers.Set(cache::kModeHeader, cache::kWebNoCache);
  }
  if (!auth.SetAuthHeader(request))
    log::Infof("No token persisted for auth call %v", ShownPath(call.path));
  return request;
}

std::string AsDetail(std::string_view server_text) {
  const std::string_view trimmed = text::TrimSpace(server_text);
  return trimmed.empty() ? "" : text::Concat({":\n", trimmed});
}

Error ServerError(int status, std::string_view body) {
  const std::string line = http::StatusLine(status);
  const LocalizedError said = ParseJson<LocalizedError>(body).value_or(LocalizedError());
  return NewLocalizedError(
      {Sprintf("Tjeneren svarte med feil (%s)%s", line, AsDetail(said.Norwegian)),
       Sprintf("Server responded with error (%s)%s", line, AsDetail(said.English))});
}

std::string WithoutQuery(const http::Request& request) {
  const text::CutResult url = text::Cut(request.url, "?");
  return Sprintf("%s %s%s", request.method, http::RedactSensitiveURL(url.before),
                 url.found ? "?..." : "");
}

// The proxy may just have cached an answer for a user who left while it was on its way.
void DropAnswersOfAnEarlierLogin(Auth& auth, uint64_t login_number) {
  const auto cache_server = auth.cacheServer();
  if (!cache_server || auth.IfStillLoggedIn(login_number, [] {})) return;
  if (const auto dropped = cache_server->DeleteCollection(kAnswersCollection); !dropped) {
    log::Warnf("Unable to clear cached auth state %q: %v", kAnswersCollection, dropped.error());
  }
}

// In these, the server's answer to a GET is stored over the copy kept before; no mode is the
// proxy's default, which is one of them.
bool StoresOverCopy(std::string_view mode) {
  return mode.empty() || mode == cache::kWebThenCache || mode == cache::kReadWebUpdateCache ||
         mode == cache::kWebRefreshWithCacheFallback;
}

// The copy that the proxy holds for `request`, or none.
std::string StoredCopy(Auth& auth, http::Request request) {
  Result<cache::CacheServerResponse> stored = auth.store()->HandleRequest(std::move(request));
  return stored && stored->StatusCode < 300 ? std::move(stored->Body) : "";
}

// `kept`, if given, gets the copy that a GET's answer is stored over.
Result<std::string> Exchange(Auth& auth, const Call& call, http::Request* kept = nullptr) {
  const uint64_t login_number = auth.login_number();
  ASSIGN_OR_RETURN(http::Request request, BuildRequest(auth, call));
  const std::string mode = request.headers.Get(cache::kModeHeader);
  if (kept != nullptr && request.method == "GET" && StoresOverCopy(mode)) {
    *kept = request;
    kept->headers.Set(cache::kModeHeader, cache::kCacheOnly);
    kept->body = StoredCopy(auth, *kept);
  }
  if (mode != cache::kCacheThenWeb) log::Debugf("Auth request: %v", WithoutQuery(request));

  const std::string query(text::Cut(call.path, "?").after);
  Result<cache::CacheServerResponse> answer = auth.store()->HandleRequest(std::move(request));
  if (!answer) {
    // The proxy's own text names the whole target.
    const Error cause = query.empty() ? answer.error()
                                      : Error(text::ReplaceAll(answer.error().text(), query, "..."),
                                              {answer.error()});
    return Errorf("auth request %v failed: %w: %w", ShownPath(call.path), Error(errNoResponse),
                  cause);
  }
  if (mode != cache::kWebNoCache) DropAnswersOfAnEarlierLogin(auth, login_number);
  if (answer->StatusCode >= 300) return ServerError(answer->StatusCode, answer->Body);
  return std::move(answer->Body);
}

Error UnreadableAnswer(const Call& call, std::string_view form, const Error& cause) {
  return Errorf("auth request %v failed to parse %s response body: %w: %w", ShownPath(call.path),
                form, Error(errReadResponseBody), cause);
}

// An answer that cannot be read, such as the page of a filtering proxy on the way, is stored by the
// proxy like any other. The copy that it was stored over is put back, as long as its user is still
// logged in, and a copy that answered in place of the server sends the ask to the server.
Result<std::string> Decoded(Auth& auth, const Call& call, std::string_view form,
                            const std::function<Status(std::string_view)>& decode) {
  const uint64_t login_number = auth.login_number();
  http::Request kept;
  ASSIGN_OR_RETURN(std::string body, Exchange(auth, call, &kept));
  const Status decoded = decode(body);
  if (decoded) return body;
  if (call.method == "GET" && call.mode == cache::kCacheThenWeb) {
    Call again = call;
    again.mode = cache::kWebThenCache;
    return Decoded(auth, again, form, decode);
  }
  if (!kept.body.empty()) {
    kept.method = "POST";
    Result<cache::CacheServerResponse> restored = Error(errNoResponse);
    auth.IfStillLoggedIn(login_number,
                         [&] { restored = auth.store()->HandleRequest(std::move(kept)); });
    if (restored && restored->StatusCode >= 300) {
      restored = Errorf("status %s", http::StatusLine(restored->StatusCode));
    }
    if (!restored && auth.login_number() == login_number) {
      log::Warnf("Unable to keep the stored answer to %v: %v", ShownPath(call.path),
                 restored.error());
    }
  }
  return UnreadableAnswer(call, form, decoded.error());
}

}  // namespace

std::string Below(std::string_view path, std::string_view segment) {
  const bool climbs = segment == "." || segment == "..";
  return text::Concat(
      {path, "/", climbs ? text::Repeat("%2E", segment.size()) : http::PathEscape(segment)});
}

Result<Call> PostJson(std::string_view path, ConstRef body) {
  ASSIGN_OR_RETURN(std::string json, ToJson(body), "auth request %v failed, invalid json input",
                   path);
  return Call{.method = "POST",
              .path = std::string(path),
              .body = std::move(json),
              .content_type = "application/json; charset=utf-8"};
}

Result<Call> PostMessage(std::string_view path, const wire::Message& body) {
  ASSIGN_OR_RETURN(const std::string bytes, wire::Encode(body),
                   "auth request %v failed, invalid proto input", path);
  return PostEncoded(path, bytes, body);
}

Call PostEncoded(std::string_view path, std::string_view bytes, const wire::Message& type) {
  return {.method = "POST",
          .path = std::string(path),
          .body = std::string(bytes),
          .content_type = "application/protobuf; proto=" + type.GetDescriptor()->name()};
}

Result<std::string> authRequest(Auth& auth, const Call& call, wire::Message* out) {
  if (out == nullptr) return Exchange(auth, call);
  return Decoded(auth, call, "proto",
                 [&](std::string_view body) { return wire::Decode(body, *out); });
}

Result<std::string> authRequestJson(Auth& auth, const Call& call, Ref out) {
  return Decoded(auth, call, "json", [&](std::string_view body) { return ReadJson(body, out); });
}

Status Send(Auth& auth, const Call& call) {
  RETURN_IF_ERROR(Exchange(auth, call));
  return {};
}

}  // namespace ovra::auth
