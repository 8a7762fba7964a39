// Access grants, "org:ORGNUM:ROLE", which tell the sync server in what role an app acts for an
// organisation.
#pragma once

#include <string>
#include <string_view>

#include "base/error/error.h"

namespace ovra::accesscontrol {

inline constexpr std::string_view kRoleContractor = "contractor";
inline constexpr std::string_view kRoleClient = "client";
inline constexpr std::string_view kRolePlanner = "planner";

struct AccessGrant {
  std::string OrgNum;  // Nine ASCII digits.
  std::string Role;    // One of the three above.
};

// Letter case matters, and white space is not trimmed.
Result<AccessGrant> Parse(std::string_view grant);

// Fails as Parse() would on the result.
Result<std::string> Format(std::string_view org_num, std::string_view role);

}  // namespace ovra::accesscontrol
