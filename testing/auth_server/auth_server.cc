/*
 * Connects the two route tables to the HTTP server and puts the checks of login and access in
 * front of their handlers. A request passes from the server to Serve, which fills an Exchange step
 * by step and then calls the handler or refuses. The directory stays locked from before the checks
 * until the response is made, so the pointers in an Exchange cannot be upset by another thread.
 * The functions for tests take the same lock.
 */
#include "testing/auth_server/auth_server.h"

#include <algorithm>
#include <cstdlib>

#include "base/log/log.h"
#include "base/text/strings.h"
#include "base/value/json.h"
#include "testing/auth_server/routes.h"

namespace ovra::standin {
namespace auth_routes {

http::Response Answer(const wire::Message& message) {
  return {.headers = {{"Content-Type", "application/protobuf"}},
          .body = wire::Encode(message).value()};
}

http::Response Refusal(int status) {
  // These four are all there is; at() throws for any other status.
  const std::map<int, LocalizedError> texts = {
      {400, {"Ugyldig forespørsel", "Invalid request"}},
      {401, {"Ikke logget inn", "Not logged in"}},
      {403, {"Ingen tilgang", "No access"}},
      {404, {"Finnes ikke", "Does not exist"}},
  };
  return http::JsonResponse(status, ToJson(texts.at(status)).value());
}

namespace {

http::Response Serve(const Route& route, const Call& call, Directory& directory) {
  Exchange exchange{.call = call, .directory = directory};
  if (route.access == Access::kAnybody) return route.handler(exchange);

  const std::string authorization = call.headers.Get("Authorization");
  const auto login = directory.logins.find(text::CutPrefix(authorization, "Bearer ").value_or(""));
  if (login == directory.logins.end() || call.headers.Get("BearerSource") != "oq") {
    return Refusal(401);
  }
  // A login holds the account's id and not a pointer, as the vector of accounts may move its
  // elements. A token whose account is gone gets 401.
  const auto user = std::ranges::find(directory.accounts, login->second.account_id, &Account::id);
  if (user == directory.accounts.end()) return Refusal(401);
  exchange.user = &*user;
  exchange.logged_in_by = login->second.by;

  if (call.captures.contains("org")) exchange.org = directory.FindOrganisation(call.Param("org"));
  if (route.access == Access::kAdministrator) {
    // Comes before the test for existence, so a user without rights gets 403 whether or not the
    // organisation exists.
    if (!user->Administers(call.Param("org"))) return Refusal(403);
    if (exchange.org == nullptr) return Refusal(404);
  }
  return route.handler(exchange);
}

}  // namespace
}  // namespace auth_routes

AuthServer::AuthServer() {
  for (const auto routes : {auth_routes::UserRoutes(), auth_routes::AdminRoutes()}) {
    for (const auth_routes::Route& route : routes) {
      server_.Route(route.pattern, [this, route](const Call& call) {
        // The temporary lock lasts until the full expression ends, hence until Serve has returned.
        // Handlers therefore run one at a time.
        return auth_routes::Serve(route, call, *directory_.Lock());
      });
    }
  }
}

void AuthServer::AddOrganisation(std::string_view org_num, std::string_view name) {
  pb::PBOrganization record;
  record.set_orgnum(std::string(org_num));
  record.set_name(std::string(name));
  directory_.Lock()->Put(record);
}

int64_t AuthServer::LastCode(std::string_view identifier) const {
  // A makeshift account, so that codes are matched by the same rules as logins: "900 00 001" finds
  // a code sent to "90000001".
  const Account asker = {.mobile = std::string(identifier)};
  const auto directory = directory_.Lock();
  int64_t code = 0;
  for (const Directory::Activation& sent : directory->activations) {
    // No early exit: later entries overwrite earlier ones, which leaves the newest code.
    if (asker.IsKnownAs(sent.identifier)) code = sent.code;
  }
  return code;
}

std::string AuthServer::IssueToken(std::string_view identifier, std::string_view app) {
  const auto directory = directory_.Lock();
  // The directory's IssueToken dereferences the account without a test, so a missing one has to be
  // caught here.
  if (directory->FindAccount(identifier) == nullptr) {
    log::Errorf("The authentication server has no user %q", identifier);
    std::abort();
  }
  return directory->IssueToken(identifier, app);
}

bool AuthServer::IsValidToken(std::string_view token) const {
  return directory_.Lock()->logins.contains(token);
}

}  // namespace ovra::standin
