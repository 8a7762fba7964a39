// What the authentication server knows about the user who is logged in. Without a login, whatever
// can fail does so with NotLoggedIn, and the server is not asked.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "auth/session/auth.h"
#include "schema/messages/messages.h"

namespace ovra::auth {

// The user, with the organisations that they belong to and administer. `bytes` gets the answer as
// it came. In a mode that reads only the cache, a miss is an error. An empty answer, or one that
// cannot be read, is no record and an error too; in kCacheThenWeb, where either may be a stored
// copy, the server is asked again. Neither takes the place of the stored record.
Result<pb::PBUser> GetMe(Auth& auth, cache::CollectionMode mode = cache::kCacheThenWeb,
                         std::string* bytes = nullptr);
inline Result<pb::PBUser> PBGetMe(Auth& auth) { return GetMe(auth); }
// Makes `bytes`, a record that GetMe answered before, the stored copy again: a refresh stores the
// server's answer whatever it is, also one that is no record.
Status KeepMe(Auth& auth, std::string_view bytes);

// The numbers of the organisations that the user belongs to, in the record's order.
std::vector<std::string> OrgNumsOf(const pb::PBUser& user);

// The field user, with teams, boxes and trade-system logins: encoded, or as a message. It is
// fetched once and kept sealed. A refresh asks the server, but takes the kept record if no answer
// comes.
Result<std::string> User(Auth& auth, bool refresh = false);
Result<pb::PBOvraloggUser> PBUser(Auth& auth, bool refresh = false);

// False, and the empty text, on any failure.
bool IsSuperUser(Auth& auth, cache::CollectionMode mode = cache::kCacheThenWeb);
std::string GetFullName(Auth& auth);

// Fails when no company has the collection's prefix.
Result<bool> IsPartOfOrgOwningCollection(Auth& auth, std::string_view collection,
                                         cache::CollectionMode mode = cache::kCacheThenWeb);

}  // namespace ovra::auth
