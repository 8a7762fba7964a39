// The client's identity: the login, the stored token, the older interface's token and root, and
// the check of a newly entered credential.
#include "base/cache/secret_values.h"
#include "base/cache/values.h"
#include "base/file/environment.h"
#include "base/http/message.h"
#include "base/http/redact.h"
#include "base/http/url.h"
#include "base/log/call_stack.h"
#include "base/log/failure.h"
#include "base/log/log.h"
#include "base/settings/settings.h"
#include "base/task/single_flight.h"
#include "base/text/strings.h"
#include "base/value/json.h"
#include "base/value/number.h"
#include "org/companies/registry.h"
#include "rireroro/client/client.h"

namespace ovra::rireroro {
namespace {

using tradeclient::ITokenPtr;

constexpr char kClientIdKey[] = "client_id";

// Token fetches of one organisation and user in flight at the same time make one login.
task::SingleFlight<Result<std::shared_ptr<Token>>>& TokenFlights() {
  static auto* const flights = new task::SingleFlight<Result<std::shared_ptr<Token>>>;
  return *flights;
}

// The text of a login answer with every token's value blanked ("access_token", "refresh_token",
// the older interface's "retro_vh_access_token"), for error texts and logs. What it says of the
// user (the full name, the phone, the user name) is blanked too, and so is what the user typed
// wherever an answer that is not JSON repeats it.
std::string WithoutTokens(std::string_view body, std::string_view username,
                          std::string_view password) {
  // The longer first: one may hold the other (a password that is the name part of an e-mail
  // address), and blanking the shorter first would leave the rest of the longer one.
  const auto without_typed = [&](std::string text) {
    const bool name_first = username.size() >= password.size();
    for (const std::string_view typed :
         {name_first ? username : password, name_first ? password : username}) {
      if (!typed.empty()) text = text::ReplaceAll(text, typed, "");
    }
    return text;
  };
  Result<Value> decoded = ParseJson(body);
  if (!decoded || decoded->IfMap() == nullptr) {
    return without_typed(http::RedactPersonalJsonValues(body));
  }
  for (auto& [key, value] : *decoded->IfMap()) {
    if (key == "token" || key.ends_with("_token")) value = "";
  }
  return without_typed(http::RedactPersonalJsonValues(ToJson(*decoded).value_or("")));
}

std::string FormBody(std::initializer_list<std::pair<std::string_view, std::string_view>> fields) {
  std::vector<std::string> parts;
  for (const auto& [key, value] : fields) {
    parts.push_back(text::Concat({key, "=", http::QueryEscape(value)}));
  }
  return text::Join(parts, "&");
}

// How many seconds the trade system's clock is ahead of ours at the login of `token`, by the
// "Date" of its answer; zero without one. A Date by which the new token was spent as it was issued
// is not the clock of its issuer, and taken as that clock would have every request log in again.
int64_t ServiceAhead(const cache::CacheServerResponse& answer, const Token& token) {
  if (!answer.Response) return 0;
  const Result<Time> date = http::ParseHttpDate(answer.Response->headers.Get("Date"));
  if (!date) return 0;
  const int64_t service_now = oqtime::ToUnix(*date);
  if (service_now >= TruncateToInt64(token.Expires)) {
    log::Warnf(
        "The trade system's login answered a Date past the token's expiry, %v s from this "
        "clock; the expiry is judged by this clock",
        service_now - token.Created);
    return 0;
  }
  return service_now - token.Created;
}

std::string WithoutScheme(std::string_view address) {
  return text::ReplaceFirst(text::ReplaceFirst(address, "https://", ""), "http://", "");
}

}  // namespace

Client::Client(ClientEnv env, tradeendpoints::Endpoint endpoint,
               std::shared_ptr<tradeendpoints::MigrationCredentials> credential)
    : env_(std::move(env)),
      endpoint_(std::move(endpoint)),
      credentials_(env_.cache, env_.secrets),
      debug_(file::GetEnv("SD_CLIENT_DEBUG") == "true"),
      credential_(credential != nullptr ? std::move(credential)
                                        : std::make_shared<tradeendpoints::Credential>()) {}

std::string Client::Username() const {
  const std::lock_guard lock(credential_mutex_);
  return credential_->GetUsername();
}

std::string Client::Password() const {
  const std::lock_guard lock(credential_mutex_);
  return credential_->GetPassword();
}

std::shared_ptr<tradeclient::IToken> Client::TokenCredential() const {
  return std::dynamic_pointer_cast<tradeclient::IToken>(credential_);
}

CredentialPtr Client::GetCredential() const {
  const std::lock_guard lock(credential_mutex_);
  if (const auto* plain = dynamic_cast<const tradeendpoints::Credential*>(credential_.get())) {
    return std::make_shared<const tradeendpoints::Credential>(*plain);
  }
  return credential_;
}

tradeendpoints::SDEnvironment Client::GetEnv() const {
  return tradeendpoints::SdEnv(endpoint_.AppEnvironment);
}

std::string Client::tokenKey() const {
  return text::Concat({endpoint_.OrgNum, "/cached_token/", Username()});
}

std::string Client::retroTokenKey() const {
  return text::Concat({endpoint_.OrgNum, "/cached_retro_token/", Username()});
}

// Tokens.

Result<ITokenPtr> Client::doGetToken(bool force) const {
  if (const std::shared_ptr<tradeclient::IToken> token = TokenCredential()) {
    if (auto* refresher = dynamic_cast<ForceRefresher*>(credential_.get()); force && refresher) {
      RETURN_IF_ERROR(refresher->ForceRefresh());
    }
    return token;
  }
  // A forced fetch renews a token that was just refused, so it never joins a fetch that may answer
  // the stored token, which is that one; forced fetches join each other.
  const std::string key =
      text::Concat({endpoint_.OrgNum, "/", Username(), force ? "get_new_token" : "get_token"});
  ASSIGN_OR_RETURN(std::shared_ptr<Token> token,
                   TokenFlights().Do(key, [&] { return fetchToken(force); }));
  return ITokenPtr(std::move(token));
}

Result<std::shared_ptr<Token>> Client::fetchToken(bool force) const {
  if (!force) {
    const Result<std::shared_ptr<Token>> stored = storedToken();
    if (stored && *stored && !(*stored)->Expired()) return *stored;
  }
  ASSIGN_OR_RETURN(Token token, fetchNewToken());
  if (const Status cached = cacheToken(token); !cached) {
    static_cast<void>(log::Failure(cached.error(), "Unable to cache token"));
  }
  return std::make_shared<Token>(std::move(token));
}

Result<std::shared_ptr<Token>> Client::storedToken() const {
  const std::string key = tokenKey();
  ASSIGN_OR_RETURN(const std::optional<std::string> sealed, cache::BytesFromCache(*env_.cache, key),
                   "unable to fetch cached token");
  if (!sealed) return nullptr;
  if (auto opened = opened_.Lock(); opened->sealed == *sealed) return opened->token;
  // One that cannot be opened, by a lost key or an older version, counts as none: the next login
  // replaces it.
  const Result<std::string> json = env_.secrets->Open(key, *sealed);
  if (!json) {
    log::Warnf("Unable to open the cached token of %v: %v", endpoint_.OrgNum, json.error());
    return nullptr;
  }
  Result<Token> token = TokenFromJson(*json, *env_.clock);
  if (!token || token->AccessToken.empty()) return nullptr;
  auto opened = std::make_shared<Token>(*std::move(token));
  opened_.Store({*sealed, opened});
  return opened;
}

Result<ITokenPtr> Client::CachedToken() const {
  ASSIGN_OR_RETURN(std::shared_ptr<Token> token, storedToken());
  return ITokenPtr(std::move(token));
}

bool Client::HasCachedToken() const {
  const Result<std::shared_ptr<Token>> token = storedToken();
  return token && *token != nullptr;
}

Status Client::cacheToken(const Token& token) const {
  ASSIGN_OR_RETURN(const std::string json, TokenToJson(token));
  return cache::SecretToCache(*env_.cache, *env_.secrets, tokenKey(), json);
}

Status Client::RemoveCachedToken() const {
  RETURN_IF_ERROR(cache::RemoveFromCache(*env_.cache, tokenKey()));
  return cache::RemoveFromCache(*env_.cache, retroTokenKey());
}

Result<Token> Client::fetchNewToken() const { return login(/*forget_on_refusal=*/true); }

Result<Token> Client::login(bool forget_on_refusal) const {
  const std::string username = Username();
  const std::string password = Password();
  if (username.empty()) {
    log::LogStackTrace("fetchNewToken");
    return Errorf("missing username");
  }
  if (password.empty()) return Errorf("missing password");

  const std::string url = GetRootUrl() + "/Authorization/login";
  log::Debugf("Fetching token from %v", url);
  http::Request request{
      .method = "POST",
      .url = url,
      .body =
          FormBody({{"username", username}, {"password", password}, {"grant_type", "password"}})};
  request.headers.Set("Content-Type", http::kFormContentType);
  request.headers.Set(cache::kModeHeader, cache::kWebNoCache);

  Result<cache::CacheServerResponse> answer = env_.cache->HandleRequest(std::move(request));
  if (!answer) return Errorf("fetch new token got error %v", answer.error());
  const int status = answer->StatusCode;
  if (answer->Body.empty()) {
    return Errorf("fetch new token from %v gave empty response and response code %v", url, status);
  }
  if (status == 400) {
    if (forget_on_refusal) handleInvalidLogin();
    return Errorf("kunne ikke logge inn. Sjekk at brukernavn og passord er gyldig");
  }
  if (status == 503) {
    return Errorf("virkeshandelen er midlertidig nede. Prøv igjen senere, eller kontakt Rireroro");
  }
  if (status >= 300) {
    return Errorf("fetch new token from %v got unexpected status code %v with response: %v", url,
                  status, WithoutTokens(answer->Body, username, password));
  }
  Result<Token> token = TokenFromJson(answer->Body, *env_.clock);
  if (!token) {
    log::Errorf("Unable to unmarshal token: %v", token.error());
    return token.error();
  }
  if (status != 200) {
    return Errorf("token fetch got unexpected status code %v with response: %v", status,
                  WithoutTokens(answer->Body, username, password));
  }
  token->Created = oqtime::Epoch(*env_.clock);
  RETURN_IF_ERROR(token->Payload());
  token->ServiceAhead = ServiceAhead(*answer, *token);
  return token;
}

void Client::handleInvalidLogin() const {
  if (const Status deleted = credentials_.DeleteCredential(endpoint_.OrgNum); !deleted) {
    log::Warnf("Unable to delete persisted credentials for %v: %v", endpoint_.OrgNum,
               deleted.error());
  }
  if (const Status removed = RemoveCachedToken(); !removed) {
    log::Warnf("Unable to remove cached token for %v: %v", endpoint_.OrgNum, removed.error());
  }
  const std::lock_guard lock(credential_mutex_);
  credential_->Invalidate();
}

// The older interface.

Result<std::string> Client::GetRetroRootUrl() const {
  ASSIGN_OR_RETURN(const ITokenPtr token, doGetToken(false));
  if (const auto* own = dynamic_cast<const Token*>(token.get())) {
    const Setting& domain = GetSettings().TimberTrade.Domain;
    std::string_view address = own->RetroClient;
    if (domain.IsSet()) address = text::Cut(address, domain.value()).before;
    return text::Concat({"/", endpoint_.OrgNum, "/", WithoutScheme(address)});
  }
  const http::Url url = http::SplitUrl(endpoint_.EndpointURL);
  if (url.host.empty())
    return Errorf("parse %q: no host in the endpoint's address", endpoint_.EndpointURL);
  return Sprintf("/%s/%s", endpoint_.OrgNum, url.host);
}

Result<SDRetroToken> Client::GetRetroToken(cache::CollectionMode mode) const {
  if (!companies::HasVsys(endpoint_.OrgNum)) return SDRetroToken{};
  if (TokenCredential() != nullptr) {
    return Errorf("retro token fetch is unavailable for token credentials");
  }
  const std::string username = Username();
  if (username.empty()) return Errorf("retro token fetch missing username");

  const std::string key = retroTokenKey();
  const auto stored = [&]() -> std::optional<SDRetroToken> {
    const Result<std::optional<std::string>> json =
        cache::SecretFromCache(*env_.cache, *env_.secrets, key);
    if (!json || !*json) return std::nullopt;
    Result<SDRetroToken> token = ParseJson<SDRetroToken>(**json);
    if (!token || token->AccessToken.empty()) return std::nullopt;
    return *std::move(token);
  };
  if (mode == cache::kCacheThenWeb || mode == cache::kCacheOnly) {
    if (std::optional<SDRetroToken> copy = stored()) return *std::move(copy);
    if (mode == cache::kCacheOnly) return Errorf("no stored retro token for %v", endpoint_.OrgNum);
  }

  ASSIGN_OR_RETURN(const std::string root, GetRetroRootUrl());
  http::Request request{
      .method = "POST",
      .url = text::Concat({root, "/vhx/token?u", username}),
      .body =
          FormBody({{"grant_type", "password"}, {"username", username}, {"password", Password()}})};
  request.headers.Set("Content-Type", http::kFormContentType);
  request.headers.Set("Accept", "application/json");
  // The answer is a bearer, which the proxy would keep in the clear.
  request.headers.Set(cache::kModeHeader, cache::kWebNoCache);

  Result<cache::CacheServerResponse> answer = env_.cache->HandleRequest(std::move(request));
  if (!answer) {
    if (mode == cache::kWebThenCache) {
      if (std::optional<SDRetroToken> copy = stored()) return *std::move(copy);
    }
    return answer.error();
  }
  if (answer->StatusCode != 200) {
    if (answer->StatusCode == 400) handleInvalidLogin();
    // The user name may be an e-mail address, which no error text shows.
    return Errorf("unable to fetch retro token for %v, got %v", "", answer->StatusCode);
  }
  ASSIGN_OR_RETURN(SDRetroToken token, ParseJson<SDRetroToken>(answer->Body));
  // An answer of success without a bearer ("{}", null) is none: kept, it would stand for the
  // user's token, and its empty role would refuse the next login.
  if (token.AccessToken.empty()) {
    return Errorf("unable to fetch retro token for %v, got %v without a token", "",
                  answer->StatusCode);
  }
  if (const Status kept = cache::SecretToCache(*env_.cache, *env_.secrets, key, answer->Body);
      !kept) {
    log::Warnf("Unable to keep the retro token of %v: %v", endpoint_.OrgNum, kept.error());
  }
  return token;
}

// Checking a credential.

Result<bool> Client::EnsureValidAuthByCheckingCachedOrNewToken() const {
  const std::string username = Username();
  const std::string password = Password();
  const std::vector<tradeendpoints::Credential> stored = credentials_.GetPersistedCredentials();
  const bool is_stored = std::ranges::any_of(stored, [&](const tradeendpoints::Credential& c) {
    return c.OrgNum == endpoint_.OrgNum && c.Username == username && c.Password == password;
  });
  if (is_stored && HasCachedToken()) {
    log::Debug("Auth is valid from cached token");
    return true;
  }
  log::Debug("Did not find cached token");
  if (is_stored) {
    ASSIGN_OR_RETURN(const ITokenPtr token, doGetToken(false));
    if (token == nullptr) return Errorf("unable to fetch token");
    return false;
  }
  // Another password for the user may be a mistyped one: the login decides, and a refusal
  // leaves the stored credential and token of the good one as they are.
  ASSIGN_OR_RETURN(const Token token, login(/*forget_on_refusal=*/false));
  if (const Status cached = cacheToken(token); !cached) {
    static_cast<void>(log::Failure(cached.error(), "Unable to cache token"));
  }
  return false;
}

Result<ValidatedClient> ValidateAndPersistCredentials(
    ClientEnv env, const tradeendpoints::Endpoint& endpoint,
    const tradeendpoints::Credential& credential) {
  const tradeendpoints::CredentialStore store(env.cache, env.secrets);
  auto client = std::make_shared<Client>(std::move(env), endpoint,
                                         std::make_shared<tradeendpoints::Credential>(credential));
  ASSIGN_OR_RETURN(const bool cached, client->EnsureValidAuthByCheckingCachedOrNewToken());
  if (const Status persisted = store.PersistCredential(credential); !persisted) {
    static_cast<void>(log::Failure(persisted.error(), "Unable to persist credentials"));
  }
  return ValidatedClient{std::move(client), cached};
}

// Accessors.

Result<std::string> Client::GetClientId() const {
  const Result<std::string> id = cache::StringFromCacheDefaultEmpty(*env_.cache, kClientIdKey);
  if (!id) return log::Failure(id.error(), "Failed to fetch client id");
  if (id->empty()) return log::FailureMsg("Client id not set");
  return *id;
}

Result<std::string> Client::TokenForURL(std::string_view url) const {
  ASSIGN_OR_RETURN(const ITokenPtr token, doGetToken(false));
  return token->GetTokenForURL(url);
}

Result<std::string> Client::GetTokenForURL(std::string_view url) { return TokenForURL(url); }

std::string Client::GetPhone() const {
  const Result<ITokenPtr> token = doGetToken(false);
  if (token) return (*token)->GetPhone();
  log::Errorf("Unable to get token: %v, using email for phone", token.error());
  return Username();
}

std::string Client::Phone() const {
  const Result<std::shared_ptr<Token>> token = storedToken();
  return token && *token ? (*token)->Phone : "";
}

}  // namespace ovra::rireroro
