#include "org/accesscontrol/access_grant.h"

#include <array>

#include "base/text/lists.h"
#include "base/text/strings.h"

namespace ovra::accesscontrol {
namespace {

constexpr std::string_view kSubject = "org";
constexpr std::array kRoles = {kRoleContractor, kRoleClient, kRolePlanner};

}  // namespace

Result<AccessGrant> Parse(std::string_view grant) {
  const auto parts = text::Split(grant, ":");
  if (parts.size() != 3) return Errorf("access grant %q: want org:<orgnum>:<role>", grant);
  if (parts[0] != kSubject) {
    return Errorf("access grant %q: subject type %q, want %q", grant, parts[0], kSubject);
  }
  if (parts[1].size() != 9 || !text::IsDigits(parts[1])) {
    return Errorf("access grant %q: organization number must be nine digits", grant);
  }
  if (!text::ContainsString(kRoles, parts[2])) {
    return Errorf("access grant %q: role %q, want one of %v", grant, parts[2], kRoles);
  }
  return AccessGrant{parts[1], parts[2]};
}

Result<std::string> Format(std::string_view org_num, std::string_view role) {
  std::string grant = text::Join({kSubject, org_num, role}, ":");
  RETURN_IF_ERROR(Parse(grant));
  return grant;
}

}  // namespace ovra::accesscontrol
