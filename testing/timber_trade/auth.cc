// Logins, the older interface's token, and the bearer check of every other route.
#include "base/crypto/random.h"
#include "base/http/url.h"
#include "base/oqtime/layout.h"
#include "base/text/encoding.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/value/json.h"
#include "testing/timber_trade/timber_trade.h"

namespace ovra::standin {
namespace {

// Encodes with the URL alphabet and no padding, as a JWT needs. The output has no dot, so the dots
// that join the parts of a token stay unambiguous.
std::string Segment(std::string_view bytes) {
  return text::Base64Encode(bytes, text::Base64::kUrlRaw);
}

http::Response Json(int status, const Value& body) {
  return http::JsonResponse(status, ToJson(body).value());
}

// The error code is the same for every refusal made here; only the description tells them apart.
http::Response Refused(int status, std::string_view message) {
  return Json(status, ValueMap{{"error", "invalid_grant"}, {"error_description", message}});
}

// The user whose name and password the form carries, if there is one.
const TradeUser* Check(const std::map<std::string, TradeUser>& users, const http::Query& form) {
  // The result points into `users`, so the caller must hold the state's lock for as long as it
  // uses it. An unknown name and a wrong password both give null, and so the same answer.
  const auto user = users.find(form.Get("username"));
  if (user == users.end() || user->second.password != form.Get("password")) return nullptr;
  return &user->second;
}

}  // namespace

// The login and the older token route check a name and password themselves; the user name route
// goes through Authed(). Its path lacks "/vhx/", so it takes an access token and not a retro one.
void TimberTrade::AddAuthRoutes() {
  server_.Route(kLoginRoute, [this](const Call& call) { return Login(call); });
  RetroRoute("POST", "/token", [this](const Call& call) { return RetroToken(call); });
  server_.Route("GET /api/v1.1/Authorization/username",
                Authed([](const Call&, const TradeUser& user) {
                  // A JSON text, with white space around it as the trade system may send it.
                  return http::Response{.status = 200,
                                        .headers = {{"Content-Type", "application/json"}},
                                        .body = Sprintf(" \"%v\"\n", user.username)};
                }));
}

// One login issues two tokens: a retro token, carried as a claim, and the access token around it.
// The lock is held to the end because `user` points into the state.
http::Response TimberTrade::Login(const Call& call) {
  const http::Query form = http::Query::Parse(call.body);
  auto state = state_.Lock();
  // Counted before any check, so refused logins count as well.
  ++state->logins;
  // A prefix match, so that parameters such as a charset may follow the content type.
  if (!call.headers.Get("Content-Type").starts_with(http::kFormContentType) ||
      form.Get("grant_type") != "password") {
    return Refused(400, "unsupported_grant_type");
  }
  const TradeUser* user = Check(state->users, form);
  if (user == nullptr) return Refused(400, "The user name or password is incorrect.");

  // RetroToken() draws on the same counter, so no two retro tokens share a number.
  const int64_t serial = ++state->serial;
  const std::string retro = Sprintf("retro-%d-%s", serial, Segment(crypto::RandomBytes(12)));
  // Read once, so that the stored expiry, the "exp" claim and the "Date" header start from the
  // same moment.
  const Time now = clock_.Now();
  state->tokens[retro] = {user->username, oqtime::Add(now, state->retro_lifetime), true};

  // A single role is sent as a plain string, several or none as an array: one role "x" gives "x",
  // two give ["x","y"].
  Value roles = user->roles.size() == 1 ? Value(user->roles.front()) : Value(user->roles);
  // The retro lifetime is sent as text in whole seconds, with any fraction cut off: 90 minutes
  // becomes "5400".
  ValueMap claims = {
      {"jti", serial},
      {"retro_vh_access_token", retro},
      {"retro_vh_token_expires_in",
       Sprintf("%d",
               std::chrono::duration_cast<std::chrono::seconds>(state->retro_lifetime).count())},
      {"exp", oqtime::ToUnix(oqtime::Add(now, state->access_lifetime))},
      {"phone", user->phone},
      {"fullname", user->fullname},
      {"role", std::move(roles)},
      {"org_number", user->org_number},
      {"retro_vh_client_uri",
       state->retro_client_uri.empty() ? server_.url() : state->retro_client_uri},
  };
  // Removes claims only from what the client sees. A retro token whose claim is left out has been
  // stored above and still works.
  for (const std::string& omitted : state->omitted_claims) claims.erase(omitted);
  // Header, claims and 32 random bytes in place of a computed signature. The routes never parse
  // this token; they look up the whole string among the issued ones.
  const std::string token =
      text::Join({Segment(R"({"alg":"HS256","typ":"JWT"})"), Segment(ToJson(claims).value()),
                  Segment(crypto::RandomBytes(32))},
                 ".");
  state->tokens[token] = {user->username, oqtime::Add(now, state->access_lifetime), false};
  http::Response answer =
      Json(200, ValueMap{{"access_token", token},
                         {"token_type", "bearer"},
                         {"expires_in", oqtime::ToSeconds(state->access_lifetime)}});
  // The skew moves this header alone. With a skew of one hour, "exp" and the stored expiry stay on
  // the server's own clock.
  answer.headers.Set("Date", oqtime::Format(oqtime::Add(now, state->login_date_skew),
                                            oqtime::kHttpDate, oqtime::Zone::Utc()));
  return answer;
}

// Issues a retro token alone, and leaves the login count as it is.
http::Response TimberTrade::RetroToken(const Call& call) {
  const http::Query form = http::Query::Parse(call.body);
  auto state = state_.Lock();
  const TradeUser* user = Check(state->users, form);
  // The user name also follows "?u" in the address, unescaped.
  if (user == nullptr || form.Get("grant_type") != "password" ||
      http::SplitUrl(call.url).query != "u" + user->username) {
    // For a user "kari" the query must be exactly "ukari"; a wrong grant type or address gets the
    // same answer as a wrong password.
    return Refused(400, "The user name or password is incorrect.");
  }
  const std::string retro =
      Sprintf("retro-%d-%s", ++state->serial, Segment(crypto::RandomBytes(12)));
  const Time expires = oqtime::Add(clock_.Now(), state->retro_lifetime);
  state->tokens[retro] = {user->username, expires, true};
  // Unlike the claim in Login(), the role here is always one string: the first of the user's
  // roles, or empty when there are none.
  return Json(
      200,
      ValueMap{{"access_token", retro},
               {"token_type", "bearer"},
               {"expires_in", oqtime::ToSeconds(state->retro_lifetime)},
               {"userName", user->username},
               {"sdclient", "standin"},
               {"language", "no"},
               {"role", user->roles.empty() ? "" : user->roles.front()},
               {".issued", Now()},
               {".expires", oqtime::Format(expires, "2006-01-02T15:04:05Z", oqtime::Zone::Utc())}});
}

// Wraps a handler so that it runs only for a live token of the right kind. The result keeps
// `this`, so the object must outlive the route.
HttpServer::RouteHandler TimberTrade::Authed(AuthedHandler handler) {
  return [this, handler = std::move(handler)](const Call& call) {
    const std::string authorization = call.headers.Get("Authorization");
    const std::string_view bearer = text::TrimPrefix(authorization, "Bearer ");
    // Chooses the kind of token: paths with "/vhx/", in any letter case, take retro tokens, and
    // all others take access tokens.
    const bool retro = text::ToLowerAscii(call.Path()).contains("/vhx/");
    TradeUser user;
    {
      auto state = state_.Lock();
      const auto issued = state->tokens.find(std::string(bearer));
      // The end check has to come before the fields are read. A token is still good at the exact
      // moment of its expiry.
      if (bearer.empty() || issued == state->tokens.end() || issued->second.retro != retro ||
          clock_.Now() > issued->second.expires) {
        return Json(401, ValueMap{{"Message", "Authorization has been denied for this request."}});
      }
      // Copied under the lock, which is released before the handler runs, so a handler can use the
      // state without holding up this check. A token stores only a name, so the user's current
      // data applies.
      user = state->users.at(issued->second.username);
    }
    return handler(call, user);
  };
}

// The same test as Authed() makes outside "/vhx/"; a retro token is never live here.
bool TimberTrade::IsLiveToken(std::string_view bearer) const {
  auto state = state_.Lock();
  const auto issued = state->tokens.find(std::string(bearer));
  return !bearer.empty() && issued != state->tokens.end() && !issued->second.retro &&
         clock_.Now() <= issued->second.expires;
}

// Replaces a user of the same name whole; tokens already issued to that name then stand for the
// new data.
void TimberTrade::AddUser(TradeUser user) {
  auto state = state_.Lock();
  const std::string name = user.username;
  state->users[name] = std::move(user);
}

// The user must exist, since at() throws otherwise. Tokens issued under the old password stay
// good.
void TimberTrade::SetPassword(std::string_view username, std::string_view password) {
  state_.Lock()->users.at(std::string(username)).password = password;
}

int TimberTrade::LoginCount() const { return state_.Lock()->logins; }

// Affects later tokens only, as each expiry is fixed when the token is issued.
void TimberTrade::SetTokenLifetimes(Duration access, Duration retro) {
  auto state = state_.Lock();
  state->access_lifetime = access;
  state->retro_lifetime = retro;
}

void TimberTrade::SetLoginDateSkew(Duration skew) { state_.Lock()->login_date_skew = skew; }

// The tokens stay in the table with a long-past expiry, so the bearer checks refuse them while
// IssuedTokens() still lists them.
void TimberTrade::ExpireTokens() {
  auto state = state_.Lock();
  for (auto& [token, issued] : state->tokens) issued.expires = oqtime::kZeroTime;
}

// An empty address makes Login() send the server's own.
void TimberTrade::SetRetroClientUri(std::string uri) {
  state_.Lock()->retro_client_uri = std::move(uri);
}

// Names add up over calls and apply from the next login on.
void TimberTrade::OmitClaim(std::string claim) {
  state_.Lock()->omitted_claims.insert(std::move(claim));
}

std::vector<std::string> TimberTrade::IssuedTokens() const {
  std::vector<std::string> tokens;
  for (const auto& [token, issued] : state_.Lock()->tokens) tokens.push_back(token);
  return tokens;
}

}  // namespace ovra::standin
