// What the routes of the stand-in for the authentication server share. Private to this module.
#pragma once

#include <span>
#include <string_view>

#include "schema/wire/wire.h"
#include "testing/auth_server/directory.h"
#include "testing/http/server.h"

namespace ovra::standin::auth_routes {

// kAdministrator: of the organisation that the pattern captures as "{org}", which must exist.
enum class Access { kAnybody, kUser, kAdministrator };

// One request, with the directory locked.
struct Exchange {
  const Call& call;
  Directory& directory;
  Account* user = nullptr;  // Set unless anybody has access.
  pb::PBLoginIdentifierType logged_in_by = pb::LOGIN_IDENTIFIER_TYPE_UNKNOWN;
  Organisation* org = nullptr;  // Set if "{org}" is known.
};

struct Route {
  std::string_view pattern;
  Access access;
  http::Response (*handler)(const Exchange&);
};

std::span<const Route> UserRoutes();
std::span<const Route> AdminRoutes();

http::Response Answer(const wire::Message& message);

// 400, 401, 403 or 404, with texts.
http::Response Refusal(int status);

}  // namespace ovra::standin::auth_routes
