// The login state: the access token, and where the authentication server is.
//
// What can be done with a login are free functions that take an Auth: claims.h, auth/login,
// auth/user, auth/organisations and auth/teams. Any thread may call any of them.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/http/message.h"
#include "base/http/token_source.h"
#include "base/oqtime/clock.h"
#include "base/secrets/secret_store.h"
#include "base/task/guarded.h"
#include "proxy/server/cache_server.h"

namespace ovra::auth {

inline constexpr Sentinel NotLoggedIn{"ikke logget inn"};

struct Options {
  std::string AuthServer;       // The base address.
  std::string sdEnv;            // The timber-trade environment: empty in production, else "stg.".
  std::string configServerURL;  // The base address.

  // Only a test build sends its authentication requests to a developer's substitute server, and
  // only to one on this machine that the library's own user runs: the requests carry the token,
  // over plain HTTP, and any user may be the first to take a free port.
  bool test_build = false;
  std::vector<std::string> impersonation_servers = {"http://localhost:7777"};
  // The users that hold a port's loopback listeners. Null asks the kernel's TCP tables.
  std::function<std::vector<uid_t>(int port)> listener_owners;

  const Clock* clock = &SystemClock();
};

// The code that was last asked for, and where it was sent, as typed.
struct ActivationResponse {
  std::string ActivationId;
  std::string PhoneNumber;
  std::string Email;
};

// One for each process; threads may share it. The token is never refreshed: it stays, sealed in the
// proxy's store, until logout or the next login.
class Auth final : public http::TokenSource {
 public:
  // Without a proxy nobody is logged in, and whatever needs the store or the server fails.
  Auth(Options options, std::shared_ptr<proxy::CacheServer> cache_server,
       std::shared_ptr<secrets::SecretStore> secrets);

  const Options& options() const { return options_; }
  const Clock& clock() const { return *options_.clock; }
  secrets::SecretStore& secrets() const { return *secrets_; }

  // The proxy is replaced at logout. cacheServer() may be null; store() is the same but never null.
  void WithCacheServer(std::shared_ptr<proxy::CacheServer> cache_server);
  std::shared_ptr<proxy::CacheServer> cacheServer() const { return cache_server_.Load(); }
  std::shared_ptr<cache::CacheRequestHandler> store() const;

  // Whether requests go to a developer's substitute server. Outside a test build it stays off.
  void SetImpersonateEnabled(bool enabled);
  bool impersonateEnabled() const { return impersonate_enabled_; }

  void SetCurrentActivation(ActivationResponse activation);
  std::optional<ActivationResponse> currentActivation() const { return activation_.Load(); }

  // Logs in. The stored user record and team choice go, and so do the server's cached answers
  // unless the token is the one already stored.
  Status SetAuthToken(std::string_view token);

  // None when there is no token, or one that cannot be decrypted.
  Result<std::optional<std::string>> GetAuthToken();

  // Whether a token that is not empty can be read. RequireLogin() fails with NotLoggedIn if not.
  bool IsLoggedIn();
  Status RequireLogin();

  // Logout() forgets the token and all that was fetched with it; RemoveAuthToken() only the token.
  Status Logout();
  Status RemoveAuthToken();

  // An answer may arrive after its user has left. Take the number before asking; IfStillLoggedIn()
  // then runs `keep` only if no login or logout has come between, and holds them off meanwhile.
  uint64_t login_number() const { return login_number_; }
  bool IfStillLoggedIn(uint64_t login_number, const std::function<void()>& keep);

  // Sets "Authorization" and "BearerSource" and answers true, if somebody is logged in.
  bool SetAuthHeader(http::Request& request);

  // Sets "Authorization" alone. Fails with NotLoggedIn.
  Status SetBearer(http::Request& request);

  std::string GetBearerSource() const override { return "oq"; }
  std::string GetTemplateKey() const override { return "oqtoken"; }
  Result<std::string> GetTokenForURL(std::string_view url) override;

  // Identifies this object within this process, and tells nothing about it.
  std::string SyncBatchAuthContextKey() const;

 private:
  void SealOlderToken(proxy::CacheServer& cache_server, const std::string& token);

  const Options options_;
  const std::shared_ptr<secrets::SecretStore> secrets_;
  task::Guarded<std::shared_ptr<proxy::CacheServer>> cache_server_;
  task::Guarded<std::optional<ActivationResponse>> activation_;
  std::atomic<bool> impersonate_enabled_ = false;
  std::atomic<bool> warned_of_token_ = false;

  // Held while the stored token changes. Recursive, because the store logs meanwhile, and the
  // host's log callback may call back in.
  std::recursive_mutex change_mutex_;
  std::atomic<uint64_t> login_number_ = 0;  // Rises when such a change is complete.
};

}  // namespace ovra::auth
