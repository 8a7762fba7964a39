// Who may reach which collections on the sync server. The library only carries these definitions;
// it is the server that evaluates them.
#pragma once

#include <string_view>
#include <vector>

#include "schema/messages/messages.h"

namespace ovra::accesscontrol {

// Stands for the owning company's prefix in a definition's collection names.
inline constexpr std::string_view kCompanyPrefixPlaceholder = "{{COMPANY_PREFIX}}";

// Immutable, and valid for the life of the process.
const std::vector<aclpb::AccessControl>& Definitions();

}  // namespace ovra::accesscontrol
