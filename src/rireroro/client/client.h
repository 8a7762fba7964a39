// The client of the timber-trade system for one organisation endpoint and one login.
//
// It never opens a connection: every request is handed in process to the caching proxy, addressed
// as "/ORGNUM/HOST/PATH", and the proxy forwards it, keeps a copy of the answer in the
// organisation's collection, and answers from that copy when the cache mode says so. The client
// puts the login's bearer on each request, logs in again once when an answer says the token is no
// longer good, and decodes the JSON answers. The token lives sealed in the proxy's key/value store,
// not in the client. Each concern of the trade system (production, code books, orders, ...) is a
// module of free functions that are handed a client.
//
// A client is built once and then shared read-only: any number of threads may use it at once.
// Only its credential changes, when the trade system refuses it, and that under the client's own
// lock.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "auth/tradeendpoints/credentials.h"
#include "auth/tradeendpoints/endpoints.h"
#include "base/cache/request_handler.h"
#include "base/error/error.h"
#include "base/http/message.h"
#include "base/http/token_source.h"
#include "base/oqtime/clock.h"
#include "base/secrets/secret_store.h"
#include "base/task/guarded.h"
#include "base/value/ref.h"
#include "rireroro/client/token.h"
#include "rireroro/tradeclient/req_parms.h"
#include "rireroro/tradeclient/token.h"

namespace ovra::rireroro {

using tradeclient::OptParms;
using tradeclient::ReqParms;

// A copy of a client's login; changing it changes nothing in the client.
using CredentialPtr = std::shared_ptr<const tradeendpoints::MigrationCredentials>;

// Wrapped around every failure whose answer had a status from 400 to 499, or from 500.
inline constexpr Sentinel kErrClient{"client error"};
inline constexpr Sentinel kErrServer{"server error"};
// A contractor order that the user may not read.
inline constexpr Sentinel kErrContractorOrderForbidden{"contractor order forbidden"};

// The payload of a failed web-only request; its text is "http: STATUS. BODY".
struct HTTPStatusError {
  int StatusCode = 0;
  std::string Body;  // The readable part of the server's message.
  // How long the answer's "Retry-After" asks the client to wait, on the client's clock; zero when
  // it asks nothing of use (http::ParseRetryAfter). Not capped: the caller caps it.
  Duration RetryAfter{};
};

// How the trade system explains a refusal.
struct ErrorBody {
  std::string Message;
  std::map<std::string, std::vector<std::string>> ModelState;
};

// Where a JSON answer is decoded, or nothing.
using Target = std::optional<Ref>;

// What a request gives: the proxy's answer when there was one, and the failure when there was
// one. Both may be present: an answer of status 404 comes with its tradeclient::kNotFound.
struct Reply {
  std::optional<cache::CacheServerResponse> answer;
  std::optional<Error> error;

  bool ok() const { return !error.has_value(); }
  // The time of the proxy's copy, or 0 without an answer.
  double Updated() const { return answer ? answer->Updated : 0; }
  // The error, or a success.
  Status status() const;
};

// A credential that can renew its own token, which a forced token request then asks it to do.
class ForceRefresher {
 public:
  virtual ~ForceRefresher() = default;
  virtual Result<std::string> ForceRefresh() = 0;
};

// What all clients of the process share. The clock decides when tokens expire.
struct ClientEnv {
  std::shared_ptr<cache::CacheRequestHandler> cache;
  std::shared_ptr<secrets::SecretStore> secrets;
  const Clock* clock = &SystemClock();
};

class Client final : public http::TokenSource {
 public:
  // A credential that is also a tradeclient::IToken is used as the token itself, without a login.
  Client(ClientEnv env, tradeendpoints::Endpoint endpoint,
         std::shared_ptr<tradeendpoints::MigrationCredentials> credential);

  // Requests. `url` is a proxy path, built on GetRootUrl() or GetRetroRootUrl(). Without
  // parameters a read is a GET, web first with the proxy's copy as fall-back (DefaultReqParms()).

  // Picks the procedure by the mode, and wraps a failure whose answer had a 4xx or 5xx status in
  // kErrClient or kErrServer (a 404 as "client error: not found"). In every procedure but the
  // copy's alone, a 404 is an error of the kind tradeclient::kNotFound.
  Reply Unmarshal(std::string_view url, Target target, const OptParms& parms = {}) const;
  // The web; the proxy's copy when no token can be had, the trade system cannot be reached, or
  // its answer cannot be decoded. A 4xx or 5xx answer is a failure, not answered from the copy.
  Reply UnmarshalWebThenCache(std::string_view url, Target target,
                              const OptParms& parms = {}) const;
  // The proxy's copy if it has one, else the web, whose answer the proxy keeps.
  Reply UnmarshalCacheThenWeb(std::string_view url, Target target,
                              const OptParms& parms = {}) const;
  // The proxy's copy only. It always reads (GET, no body), whatever the parameters say, so that a
  // query can never be stored over the copy it asks for.
  Reply UnmarshalCache(std::string_view url, Target target, const OptParms& parms = {}) const;
  // The web, in the parameters' proxy mode.
  Reply UnmarshalFromWebOnly(std::string_view url, Target target, const OptParms& parms = {}) const;

  // Writes: the JSON of `body` (null when absent), sent in mode "WebNoCache".
  Reply WebNoCache(std::string_view method, std::string_view url, std::optional<ConstRef> body,
                   Target target) const;
  Reply Post(std::string_view url, ConstRef body, Target target) const;
  Reply Put(std::string_view url, ConstRef body, Target target) const;
  Reply Delete(std::string_view url, Target target) const;

  // A request of the older interface: `path` after GetRetroRootUrl(). PUT and POST send `body` as
  // JSON and DELETE sends null, as writes; any other method is a read of the web alone with the
  // default parameters. Answers the answer's body.
  Result<std::string> doWeb(std::string_view path, std::optional<ConstRef> body, Target answer,
                            std::string_view method = "GET") const;

  // "/ORGNUM/HOST/api/v1.1": the endpoint's address without its scheme, as a proxy path.
  std::string GetRootUrl() const;
  // The same for another path of the endpoint's address: "/ORGNUM/HOST" + `path`.
  std::string EndpointPath(std::string_view path) const;
  // The root of the older interface, from the token's address for it ("/ORGNUM/HOST...").
  Result<std::string> GetRetroRootUrl() const;

  // Tokens.

  // The stored token if it is still good, else one from a new login; always a new one when
  // `force`. Concurrent calls for the same organisation and user make one login.
  Result<tradeclient::ITokenPtr> GetToken(bool force = false) const { return doGetToken(force); }
  Result<tradeclient::ITokenPtr> doGetToken(bool force = false) const;
  // The stored token, expired or not; null when none is stored or it cannot be opened.
  Result<tradeclient::ITokenPtr> CachedToken() const;
  bool HasCachedToken() const;
  // Removes the stored token and the stored copy of the older interface's token.
  Status RemoveCachedToken() const;
  Status cacheToken(const Token& token) const;
  // The login. It sends the password to the trade system and nowhere else.
  Result<Token> fetchNewToken() const;
  // After the trade system has refused the login: forgets the stored credential, the stored
  // tokens and the client's own credential, so that the client cannot log in again.
  void handleInvalidLogin() const;

  // The older interface's own token. It is fetched past the proxy's store and kept sealed; the
  // mode says whether that copy is answered first ("CacheThenWeb"), only as a fall-back when the
  // trade system cannot be reached ("WebThenCache"), or never.
  Result<SDRetroToken> GetRetroToken(cache::CollectionMode mode) const;

  // Whether a stored token vouches for this client's credential, which it does only when that is
  // the credential stored for the organisation; otherwise the credential is tried by a login.
  Result<bool> EnsureValidAuthByCheckingCachedOrNewToken() const;

  Result<std::string> GetClientId() const;

  // An opaque key of this login: equal for equal logins in one process, new in each process, and
  // telling nothing of the password. Empty unless the credential is a stored one with a password.
  std::string SyncBatchAuthContextKey() const;
  // The user name that the trade system knows for this login.
  Result<std::string> GetVHUsername() const;

  // The token source of the identity layer.
  std::string GetBearerSource() const override { return "sd"; }
  std::string GetTemplateKey() const override { return "sdtoken"; }
  Result<std::string> GetTokenForURL(std::string_view url) override;
  Result<std::string> TokenForURL(std::string_view url) const;

  // Accessors.

  // A copy of the credential: changing it changes nothing here.
  CredentialPtr GetCredential() const;
  const std::string& GetOrgNum() const { return endpoint_.OrgNum; }
  const tradeendpoints::Endpoint& GetEndpoint() const { return endpoint_; }
  tradeendpoints::SDEnvironment GetEnv() const;
  // The credential's user name.
  std::string GetEmail() const { return Username(); }
  std::string Email() const { return Username(); }
  // The token's phone, logging in when needed; the user name when no token can be had.
  std::string GetPhone() const;
  // The stored token's phone, or empty; never logs in.
  std::string Phone() const;

  cache::CacheRequestHandler& cache() const { return *env_.cache; }
  const Clock& clock() const { return *env_.clock; }

 private:
  enum class Procedure { kWebThenCache, kCacheThenWeb, kWebOnly };

  // Builds the request that every procedure starts from.
  http::Request NewRequest(std::string_view url, const ReqParms& parms) const;
  Status setBearerToken(http::Request& request) const;
  // Sends once more after a forced login when the answer says the token was not good (401).
  bool refreshTokenIf401(http::Request& request, const cache::CacheServerResponse& answer) const;
  Result<cache::CacheServerResponse> SendWithRefresh(http::Request& request) const;

  std::string Username() const;
  std::string Password() const;
  // The credential as a token, when it is one.
  std::shared_ptr<tradeclient::IToken> TokenCredential() const;

  Result<std::shared_ptr<Token>> fetchToken(bool force) const;
  Result<std::shared_ptr<Token>> storedToken() const;
  // The login itself; `refused` runs when the trade system answers 400.
  Result<Token> login(bool forget_on_refusal) const;
  std::string tokenKey() const;
  std::string retroTokenKey() const;

  const ClientEnv env_;
  const tradeendpoints::Endpoint endpoint_;
  const tradeendpoints::CredentialStore credentials_;
  const bool debug_;

  // The token last opened, by its sealed bytes: the same bytes need not be opened again.
  struct Opened {
    std::string sealed;
    std::shared_ptr<Token> token;
  };
  mutable task::Guarded<Opened> opened_;

  mutable std::mutex credential_mutex_;
  const std::shared_ptr<tradeendpoints::MigrationCredentials> credential_;
};

// Checks a newly entered credential: by the stored token when it is the credential stored for the
// organisation, else by a login. On success the credential is stored, and the client answered
// with whether a stored token vouched for it.
struct ValidatedClient {
  std::shared_ptr<Client> client;
  bool cached = false;
};
Result<ValidatedClient> ValidateAndPersistCredentials(ClientEnv env,
                                                      const tradeendpoints::Endpoint& endpoint,
                                                      const tradeendpoints::Credential& credential);

// For a write whose answer is the record that the trade system made or changed (a head, a line, a
// supply point, a service or contractor order): fails when the answer of a success holds none, an
// empty body or JSON null, or a record without its key, `key` being the decoded record's id. Each
// would pass for a record of defaults. `request` names the request ("POST URL") in the error.
Status RequireRecord(std::string_view body, std::string_view request, std::string_view key);
// The same for a read that is kept and has no key (a code book): an empty body or JSON null fails.
Status RequireRecord(std::string_view body, std::string_view request);
// For a read whose list replaces what is kept locally, so that an empty list deletes: fails when
// the answer of a success is not a JSON list (an empty body, null, or a value of another kind).
Status RequireList(std::string_view body, std::string_view request);

// The trade system's readable messages of a refusal, for the procedures and their tests.
std::string extractServerErrorMessage(std::string_view body);
std::string errMsg(std::string_view body);
std::string prettyBody(const cache::CacheServerResponse& answer);

}  // namespace ovra::rireroro
