// Logging in, the user's own records, and devices.
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "base/value/json.h"
#include "testing/auth_server/routes.h"

namespace ovra::standin::auth_routes {
namespace {

http::Response Json(const ValueMap& object) {
  return http::JsonResponse(200, ToJson(object).value());
}

Value JsonBody(const Exchange& x) {
  // Only the start is compared, so a charset after the type is accepted. Another type, or a body
  // that does not parse, gives an empty value, and the handlers then treat the fields as missing.
  if (!x.call.headers.Get("Content-Type").starts_with(http::kJsonContentType)) return {};
  return ParseJson(x.call.body).value_or(Value());
}

http::Response Ping(const Exchange&) { return http::TextResponse(200, "pong"); }

http::Response SendCode(const Exchange& x) {
  const Value request = JsonBody(x);
  // The phone number wins if both are given.
  const std::string identifier =
      text::FirstNonEmpty({request.Get("mobileNumber").AsText(), request.Get("email").AsText()});
  if (identifier.empty()) return Refusal(400);
  const Account* account = x.directory.FindAccount(identifier);
  if (account == nullptr) return Refusal(404);

  // Taken before the entry is added, so it is the index the entry will have. Entries must keep
  // their places, as LogIn looks them up by it. The code follows from it too: id 0 gets 482913 and
  // id 2 gets 482915.
  const auto id = std::ssize(x.directory.activations);
  x.directory.activations.push_back({identifier, request.Get("app").AsText(), 482'913 + id});
  const bool by_email = identifier.contains('@');
  // Answers with the number or address as the account has it, not as it was typed.
  return Json({{"activationId", Sprintf("%d", id)},
               {by_email ? "email" : "phoneNumber", by_email ? account->email : account->mobile}});
}

http::Response LogIn(const Exchange& x) {
  const Value request = JsonBody(x);
  const Result<uint64_t> id = text::ParseUint(request.Get("activationId").AsText());
  // With three codes sent, ids 0 to 2 are accepted.
  if (!id || *id >= x.directory.activations.size()) return Refusal(400);
  const Directory::Activation& sent = x.directory.activations[*id];
  // JSON numbers arrive as double, which holds codes of this size exactly. The account is looked
  // up again because it may have gone since the code was sent, and IssueToken needs it to exist.
  if (request.Get("activationCode").Number() != static_cast<double>(sent.code) ||
      x.directory.FindAccount(sent.identifier) == nullptr) {
    return Refusal(401);
  }
  return Json(
      {{"accessToken", x.directory.IssueToken(sent.identifier, sent.app)}, {"newUser", false}});
}

http::Response GetMe(const Exchange& x) {
  pb::PBUser me = x.directory.Me(*x.user);
  // Me knows the account but not the login, so how the user logged in is added here from the
  // token's entry.
  me.set_loginidentifiertype(x.logged_in_by);
  return Answer(me);
}

http::Response GetFieldUser(const Exchange& x) {
  pb::PBOvraloggUser user = x.directory.FieldUser(*x.user);
  user.set_loginidentifiertype(x.logged_in_by);
  return Answer(user);
}

http::Response VerifyUser(const Exchange& x) {
  return Json({{"user_uuid", x.user->Uuid()}, {"isSuperUser", x.user->super_user}});
}

http::Response RegisterDevice(const Exchange& x) {
  const std::string identifier = JsonBody(x).Get("identifier").AsText();
  if (identifier.empty()) return Refusal(400);
  const std::string device_id = "device-" + identifier;
  // Does nothing for a known device, so registering again gives the same id and keeps its push
  // token.
  x.directory.push_tokens.try_emplace(device_id);
  return Json({{"deviceId", device_id}});
}

http::Response PutPushToken(const Exchange& x) {
  // A device has to be registered first; an unknown or absent id gives 404.
  const auto device = x.directory.push_tokens.find(x.call.headers.Get("X-Device-Id"));
  if (device == x.directory.push_tokens.end()) return Refusal(404);
  device->second = JsonBody(x).Get("pushToken").AsText();
  return {.status = 204};
}

// The first three must work before there is a token. The others use x.user untested and so need
// kUser.
constexpr Route kRoutes[] = {
    {"GET /ping", Access::kAnybody, Ping},
    {"POST /authorization/requestActivationCode", Access::kAnybody, SendCode},
    {"POST /authorization/login", Access::kAnybody, LogIn},
    {"GET /getMe", Access::kUser, GetMe},
    {"GET /authorization/user", Access::kUser, GetFieldUser},
    {"GET /verifyuser", Access::kUser, VerifyUser},
    {"POST /devices/register", Access::kUser, RegisterDevice},
    {"PUT /devices/pushtoken", Access::kUser, PutPushToken},
};

}  // namespace

std::span<const Route> UserRoutes() { return kRoutes; }

}  // namespace ovra::standin::auth_routes
