/*
 * Logs a user in with two steps that share the activation kept in Auth. Asking for a code posts
 * the phone number or email address, and RequestCode stores the answer's id together with the text
 * as typed. Validating reads that activation back, compares the typed text with it, and lets LogIn
 * trade the id and the code for a token that Auth saves. Checks that need no server come before
 * the request in both steps. Errors end here: they become flags and a text in the result.
 */
#include "auth/login/login.h"

#include <algorithm>

#include "auth/session/request.h"
#include "base/error/kinds.h"
#include "base/language/language.h"
#include "base/log/log.h"
#include "base/text/strings.h"

namespace ovra::auth {

RECORD(ActivationResponse) = {
    FIELD(ActivationId, "activationId"),
    FIELD(PhoneNumber, "phoneNumber", kOmitEmpty),
    FIELD(Email, "email", kOmitEmpty),
};

namespace {

constexpr char kInvalidPhoneNumber[] = "Invalid phone number";
constexpr char kInvalidEmail[] = "Invalid email";
constexpr char kNoActiveSession[] = "No active session";

struct ActivationRequest {
  std::string MobileNumber;
  std::string Email;
  std::string App;
  bool Impersonate = false;
};
// Empty optional fields stay out of the JSON, so a request for phone "1" from "App" is sent as
// {"mobileNumber":"1","app":"App"}. The app has no such option.
RECORD(ActivationRequest) = {
    FIELD(MobileNumber, "mobileNumber", kOmitEmpty),
    FIELD(Email, "email", kOmitEmpty),
    FIELD(App, "app"),
    FIELD(Impersonate, "impersonate", kOmitEmpty),
};

// LogIn fills this by position, code first and id second, so the order of the fields matters.
struct AuthLoginRequest {
  int64_t ActivationCode = 0;
  std::string ActivationId;
};
RECORD(AuthLoginRequest) = {
    FIELD(ActivationCode, "activationCode"),
    FIELD(ActivationId, "activationId"),
};

struct LoginResponse {
  std::string AccessToken;
};
RECORD(LoginResponse) = {
    FIELD(AccessToken, "accessToken"),
};

// A loose test that leaves the real judgement to the server: "1" passes and "phone" does not.
// Empty text has no digit and fails too, which the validation below relies on.
bool HasDigit(std::string_view phone) { return std::ranges::any_of(phone, text::IsAsciiDigit); }

// Picks the text for the user by the kind of error, in both languages. The kinds known here are
// tried first, then an explanation that came with the error, and the general text is left for the
// rest.
LocalizedError ExplainFailure(const Error& error) {
  if (error.Is(kNoImpersonationServer)) {
    return {
        "Fant ingen lokal auth-server for impersonate. Slå av impersonate eller start lokal "
        "auth-server.",
        "No local auth server found for impersonation. Turn impersonation off or start a local "
        "auth server."};
  }
  if (error.Is(errNoResponse)) {
    return {"Får ikke kontakt med innloggingstjeneren. Sjekk nettforbindelsen og prøv igjen.",
            "Cannot reach the login server. Check your network connection and try again."};
  }
  if (error.Is(errReadResponseBody)) {
    return {"Fikk et uventet svar fra innloggingstjeneren. Prøv igjen.",
            "Got an unexpected response from the login server. Please try again."};
  }
  if (const auto* from_server = error.As<LocalizedError>()) return *from_server;
  return {"Innlogging feilet. Prøv igjen, og kontakt support hvis det fortsetter.",
          "Login failed. Please try again, and contact support if it continues."};
}

std::string requestActivationFailureMessage(const Error& error) {
  return ExplainFailure(error).ErrorInLan(language::Current());
}

// Takes the request by value because it fills in the impersonation setting itself. The stored
// activation is replaced in the last step, so a failure at any earlier point leaves the previous
// code usable.
Status RequestCode(Auth& auth, ActivationRequest request) {
  request.Impersonate = auth.impersonateEnabled();
  ASSIGN_OR_RETURN(const Call call, PostJson("authorization/requestActivationCode", request));
  ActivationResponse activation;
  RETURN_IF_ERROR(authRequestJson(auth, call, activation));
  // Without an id no code is pending that the user could type, and the earlier one stays.
  if (activation.ActivationId.empty()) {
    // Wrapping errReadResponseBody makes ExplainFailure choose the "unexpected response" text, as
    // it does for a body that cannot be read.
    return Errorf("auth request %v failed: the answer names no activation: %w", call.path,
                  Error(errReadResponseBody));
  }

  // Validation compares with what was typed, not with the server's spelling of it.
  if (!request.MobileNumber.empty()) activation.PhoneNumber = request.MobileNumber;
  if (!request.Email.empty()) activation.Email = request.Email;
  auth.SetCurrentActivation(std::move(activation));
  return {};
}

// An answer without a token is not an error here: it gives an empty string, which LogIn has to
// test for.
Result<std::string> FetchToken(Auth& auth, const AuthLoginRequest& request) {
  ASSIGN_OR_RETURN(const Call call, PostJson("authorization/login", request));
  LoginResponse response;
  RETURN_IF_ERROR(authRequestJson(auth, call, response));
  // The move is needed to avoid a copy, since a member of a local variable is not moved implicitly
  // on return.
  return std::move(response.AccessToken);
}

// `Outcome` is either of the two results of a validation.
template <class Outcome>
Outcome LogIn(Auth& auth, const ActivationResponse& activation, int64_t code) {
  const Result<std::string> token = FetchToken(auth, {code, activation.ActivationId});
  // Any failed exchange counts as an invalid code, a lost connection included.
  if (!token) return {.InvalidCode = true, .Failure = "Invalid code"};
  // The server accepted the request but sent no token. No flag fits this, so Failure alone tells
  // it, as in the two cases below.
  if (token->empty()) {
    log::Error("Server gave an empty access token");
    return {.Failure = "Server error"};
  }
  // The pointer may be null and is tested before it is used. This stands after the exchange, so a
  // refused code is reported as such even when the proxy is down, and before the save, so no token
  // is stored without a running proxy.
  if (const auto cache_server = auth.cacheServer(); !cache_server || !cache_server->IsRunning()) {
    log::Warn("Cache server is not running");
    return {.Failure = "Cache server is not running"};
  }
  if (const Status saved = auth.SetAuthToken(*token); !saved) {
    log::Errorf("Unable to persist auth token in local db: %v", saved.error());
    return {.Failure = "Unable to save data"};
  }
  return {.Success = true};
}

}  // namespace

RequestResult RequestActivationCode_PhoneNumber(Auth& auth, std::string_view phone,
                                                std::string_view app) {
  // Returns before anything is sent, so a mistyped number leaves the earlier activation in place.
  if (!HasDigit(phone)) return {.InvalidPhoneNumber = true, .Failure = kInvalidPhoneNumber};
  const Status sent =
      RequestCode(auth, {.MobileNumber = std::string(phone), .App = std::string(app)});
  if (sent) return {.Success = true};
  // The log gets the error itself, while the host gets only the text made for the user.
  log::Errorf("Activation code request failed: %v", sent.error());
  return {.SmsServiceFailed = true, .Failure = requestActivationFailureMessage(sent.error())};
}

EmailRequestResult RequestActivationCode_Email(Auth& auth, std::string_view email,
                                               std::string_view app) {
  if (!email.contains('@')) return {.InvalidEmail = true, .Failure = kInvalidEmail};
  const Status sent = RequestCode(auth, {.Email = std::string(email), .App = std::string(app)});
  if (sent) return {.Success = true};
  log::Errorf("Email activation code request failed: %v", sent.error());
  return {.EmailServiceFailed = true, .Failure = requestActivationFailureMessage(sent.error())};
}

ActivationResult ValidateActivationCode_PhoneNumber_Code(Auth& auth, std::string_view phone,
                                                         int64_t code) {
  // A copy, so the comparison and the exchange below use the same activation even if a new code is
  // requested meanwhile.
  const std::optional<ActivationResponse> activation = auth.currentActivation();
  if (!activation) return {.NoSessionActive = true, .Failure = kNoActiveSession};
  // The digit test also keeps an empty phone from matching an activation that was requested by
  // email and has no number. The comparison is exact: a number typed with spaces before and
  // without them now is refused.
  if (!HasDigit(phone) || phone != activation->PhoneNumber) {
    return {.InvalidPhoneNumber = true, .Failure = kInvalidPhoneNumber};
  }
  return LogIn<ActivationResult>(auth, *activation, code);
}

EmailActivationResult ValidateActivationCode_Email_Code(Auth& auth, std::string_view email,
                                                        int64_t code) {
  const std::optional<ActivationResponse> activation = auth.currentActivation();
  if (!activation) return {.NoSessionActive = true, .Failure = kNoActiveSession};
  // The empty text is refused first for the same reason: an activation requested by phone may hold
  // no email. Upper and lower case count as different.
  if (email.empty() || email != activation->Email) {
    return {.InvalidEmail = true, .Failure = kInvalidEmail};
  }
  return LogIn<EmailActivationResult>(auth, *activation, code);
}

}  // namespace ovra::auth
