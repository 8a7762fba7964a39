// The user's organisations, the one that they work in, and the one that they administer.
//
// A function whose name ends in a message type answers that message encoded, and also fills `out`
// if there is one. Unless a mode is given, a list comes from the server, or from the cache when
// the server cannot be reached.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "auth/session/auth.h"
#include "schema/messages/messages.h"

namespace ovra::auth {

// The user's organisations, or all that the server knows. If the current organisation is not among
// the user's, the first that is takes its place; the list of all leaves it as it is.
Result<pb::PBOrganizations> GetOrganizations(Auth& auth);
Result<std::string> GetOrganizations_PBOrganizations(Auth& auth,
                                                     pb::PBOrganizations* out = nullptr);
Result<std::string> GetAllOrganizations_PBOrganizations(Auth& auth,
                                                        pb::PBOrganizations* out = nullptr,
                                                        cache::CollectionMode mode = {});

// One organisation, though both answer it as an encoded PBOrganizations.
Result<std::string> GetOrganization_SinglePBOrganization(Auth& auth, std::string_view org_num,
                                                         pb::PBOrganizations* out = nullptr);
Result<std::string> GetCurrentOrganization_PBOrganization(Auth& auth);

// A stored number is answered unchecked. Without one the user's first organisation is chosen, and
// a user who has none gets a LocalizedError.
Result<std::string> GetCurrentOrganizationNum(Auth& auth);
Status SetCurrentOrganizationNum(Auth& auth, std::string_view org_num);

// The numbers of the organisations that the user record says the user administers. An empty one
// names none: calls for it would go to the tables of every organisation.
std::vector<std::string> AdministeredNumbers(const pb::PBUser& me);

// The stored number if the user still administers it, else the first that they do, which is then
// stored. A user who administers none gets a LocalizedError.
Result<std::string> GetCurrentOrgAdminOrgNum(Auth& auth);
Status SetCurrentOrgAdminOrgNum(Auth& auth, std::string_view org_num);

// Those of the user's organisations that they administer.
Result<pb::PBOrganizations> GetOrgAdminOrganizations(Auth& auth);

}  // namespace ovra::auth
