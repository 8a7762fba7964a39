/*
 * Keeps the access token sealed in the proxy's store and clears what was fetched with it when the
 * login changes. SetAuthToken, Logout and RemoveAuthToken work under change_mutex_ and raise
 * login_number_ once the token is written or removed, which lets IfStillLoggedIn recognise an
 * answer from an earlier login. Reading does not wait for that lock: GetAuthToken opens what is
 * stored and, on meeting an unsealed token, tries to seal it. The login checks and the header
 * setters all build on GetAuthToken.
 */
#include "auth/session/auth.h"

#include <utility>

#include "auth/session/stored_keys.h"
#include "base/cache/secret_values.h"
#include "base/cache/values.h"
#include "base/crypto/hash.h"
#include "base/crypto/random.h"
#include "base/log/log.h"
#include "base/text/encoding.h"

namespace ovra::auth {
namespace {

constexpr Sentinel kNoCacheServer{"no cache server"};

// Lets store() answer something callable when there is no proxy: requests fail with
// kNoCacheServer, and callers need no null check.
class MissingStore final : public cache::CacheRequestHandler {
 public:
  Result<cache::CacheServerResponse> HandleRequest(http::Request) override {
    return Error(kNoCacheServer);
  }
  int Port(std::optional<std::string_view>) override { return -1; }
};

// A failure is only a warning, so one key that cannot be removed does not keep the rest from being
// tried.
void clearCachedUserState(proxy::CacheServer& cache_server) {
  const auto warn_on_failure = [](std::string_view name, const auto& removed) {
    if (!removed) log::Warnf("Unable to clear cached auth state %q: %v", name, removed.error());
  };
  for (const char* key : {kUserKey, kTeamIdKey, kTeamMemberIdKey, kTeamMemberStampKey}) {
    warn_on_failure(key, cache::RemoveFromCache(cache_server, key));
  }
  warn_on_failure(kSealedAnswersCollection,
                  cache_server.DeleteCollection(kSealedAnswersCollection));
}

// Unlike clearCachedUserState this returns its failure, and SetAuthToken then stops before it
// stores a new token beside the old login's answers.
Status DeleteCachedAnswers(proxy::CacheServer& cache_server) {
  RETURN_IF_ERROR(cache_server.DeleteCollection(kAnswersCollection), "unable to clean cache");
  return {};
}

// A version that kept the token in the clear also let the proxy cache the answers with passwords.
Status DeleteAnswersWithPasswords(proxy::CacheServer& cache_server) {
  ASSIGN_OR_RETURN(const auto keys, cache_server.GetKeysFromColl(kAnswersCollection));
  for (const std::string& key : keys) {
    // Judged by the key alone: "host/admin/setup/greenBoxes/1" goes and "host/getMe" stays. The
    // boxes path may stand anywhere in the key, since a number can follow it.
    if (key.ends_with(kFieldUserPath) || key.contains(kBoxesPath)) {
      RETURN_IF_ERROR(cache_server.DeleteUrl(kAnswersCollection, key));
    }
  }
  return {};
}

}  // namespace

Auth::Auth(Options options, std::shared_ptr<proxy::CacheServer> cache_server,
           std::shared_ptr<secrets::SecretStore> secrets)
    : options_(std::move(options)),
      secrets_(std::move(secrets)),
      cache_server_(std::move(cache_server)) {}

void Auth::WithCacheServer(std::shared_ptr<proxy::CacheServer> cache_server) {
  cache_server_.Store(std::move(cache_server));
}

// The caller shares ownership, so the store it holds stays alive even if WithCacheServer replaces
// the proxy meanwhile.
std::shared_ptr<cache::CacheRequestHandler> Auth::store() const {
  if (auto cache_server = cacheServer()) return cache_server;
  return std::make_shared<MissingStore>();
}

void Auth::SetImpersonateEnabled(bool enabled) {
  if (enabled && !options_.test_build) {
    log::Info("Impersonate is ignored: only a test build logs in with a substitute server");
    return;
  }
  impersonate_enabled_ = enabled;
}

void Auth::SetCurrentActivation(ActivationResponse activation) {
  activation_.Store(std::move(activation));
}

Status Auth::SetAuthToken(std::string_view token) {
  const auto cache_server = cacheServer();
  if (!cache_server) return Error(kNoCacheServer);

  const std::lock_guard lock(change_mutex_);
  clearCachedUserState(*cache_server);
  // An absent or unreadable token equals nothing, not even an empty string, so it leads to the
  // full change. Logging in again with the same token ends here, with the answers and
  // login_number_ kept. GetAuthToken may seal an older token on the way, which works under this
  // lock because the mutex is recursive.
  if (GetAuthToken().value_or(std::nullopt) == token) return {};
  RETURN_IF_ERROR(DeleteCachedAnswers(*cache_server));
  RETURN_IF_ERROR(cache::SecretToCache(*cache_server, *secrets_, kTokenKey, token));
  ++login_number_;
  return {};
}

// A store that fails gives an error, and no token gives nullopt. An empty token is answered as a
// value, so callers must test for that themselves.
Result<std::optional<std::string>> Auth::GetAuthToken() {
  const auto cache_server = cacheServer();
  if (!cache_server) return Error(kNoCacheServer);
  ASSIGN_OR_RETURN(auto stored, cache::BytesFromCache(*cache_server, kTokenKey));
  if (!stored) return std::nullopt;
  if (!secrets::SecretStore::IsSealed(*stored)) {
    // The token is answered whether or not the sealing succeeds, so an older login keeps working.
    SealOlderToken(*cache_server, *stored);
    return stored;
  }

  Result<std::string> token = secrets_->Open(kTokenKey, *stored);
  if (token) return *std::move(token);
  // Only the first failure is logged, as requests would otherwise repeat it. SealOlderToken shares
  // the flag.
  if (!warned_of_token_.exchange(true)) {
    log::Warnf("Unable to decrypt the stored auth token: %v", token.error());
  }
  return std::nullopt;
}

void Auth::SealOlderToken(proxy::CacheServer& cache_server, const std::string& token) {
  // Whoever holds the lock is sealing or replacing the token already.
  const std::unique_lock lock(change_mutex_, std::try_to_lock);
  // Read again under the lock: another login may have replaced the token since the caller read it,
  // and sealing the old one would overwrite the new.
  if (!lock || cache::BytesFromCache(cache_server, kTokenKey).value_or(std::nullopt) != token) {
    return;
  }
  Status sealed = cache::SecretToCache(cache_server, *secrets_, kTokenKey, token);
  if (sealed) sealed = DeleteAnswersWithPasswords(cache_server);
  if (!sealed && !warned_of_token_.exchange(true)) {
    log::Warnf("Unable to encrypt the stored auth token: %v", sealed.error());
  }
}

bool Auth::IsLoggedIn() { return GetTokenForURL("").has_value(); }

Status Auth::RequireLogin() {
  if (!IsLoggedIn()) return Error(NotLoggedIn);
  return {};
}

Status Auth::Logout() {
  log::Debug("Logout()");
  const auto cache_server = cacheServer();
  if (!cache_server) return {};

  const std::lock_guard lock(change_mutex_);
  activation_.Store(std::nullopt);
  clearCachedUserState(*cache_server);
  RETURN_IF_ERROR(DeleteCachedAnswers(*cache_server));
  // Takes change_mutex_ a second time, which a recursive mutex allows, and raises login_number_.
  return RemoveAuthToken();
}

Status Auth::RemoveAuthToken() {
  const std::lock_guard lock(change_mutex_);
  RETURN_IF_ERROR(cache::RemoveFromCache(*store(), kTokenKey));
  ++login_number_;
  return {};
}

// The comparison and `keep` run under the lock that logins and logouts take. If 3 was taken before
// the request and the number is now 4, `keep` is not run.
bool Auth::IfStillLoggedIn(uint64_t login_number, const std::function<void()>& keep) {
  const std::lock_guard lock(change_mutex_);
  if (login_number != login_number_) return false;
  keep();
  return true;
}

// Answers false both when nobody is logged in and when the store fails, leaving the headers
// untouched; only the latter is logged.
bool Auth::SetAuthHeader(http::Request& request) {
  const auto token = GetAuthToken();
  if (!token) {
    log::Errorf("Unable to fetch token from local storage: %v", token.error());
    return false;
  }
  if (!*token || (*token)->empty()) return false;
  request.headers.SetBearerToken(**token);
  request.headers.Set("BearerSource", GetBearerSource());
  return true;
}

Status Auth::SetBearer(http::Request& request) {
  ASSIGN_OR_RETURN(const auto token, GetAuthToken());
  if (!token || token->empty()) return Error(NotLoggedIn);
  request.headers.SetBearerToken(*token);
  return {};
}

// The address plays no part. An empty token must fail here, because IsLoggedIn() looks only at
// whether this succeeds.
Result<std::string> Auth::GetTokenForURL(std::string_view /*url*/) {
  ASSIGN_OR_RETURN(auto token, GetAuthToken());
  if (!token) return Errorf("missing token");
  if (token->empty()) return Errorf("empty token");
  return *std::move(token);
}

std::string Auth::SyncBatchAuthContextKey() const {
  // Made once for the process and not destroyed, so it can still be used during shutdown.
  static const auto* const process_key = new std::string(crypto::RandomBytes(32));
  const std::string address = Sprintf("%x", reinterpret_cast<uintptr_t>(this));
  // Half of the 32-byte digest is kept: 16 bytes give 32 hex digits after the prefix. Keyed
  // hashing keeps the object's address from being read out of the result.
  return "oq:" + text::HexEncode(crypto::HmacSha256(*process_key, address).substr(0, 16));
}

}  // namespace ovra::auth
