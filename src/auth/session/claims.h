// What the stored token says about the login. Its signature is the server's to check.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "auth/session/auth.h"
#include "base/value/value.h"
#include "schema/messages/messages.h"

namespace ovra::auth {

// These fail without a token, for one that is malformed, and for a claim that is missing or of
// another kind.
Result<Value> ValueFromToken(Auth& auth, std::string_view key);
Result<std::string> StringValueFromToken(Auth& auth, std::string_view key);

// The texts of a list, trimmed, without the empty ones.
Result<std::vector<std::string>> StrValuesFromToken(Auth& auth, std::string_view key);

// The application that the token was issued to.
Result<std::string> AppInToken(Auth& auth);

// Whether the user logged in by e-mail or by phone. Fails when the token names both or neither.
Result<pb::PBLoginIdentifierType> LoginIdentifierType(Auth& auth);

}  // namespace ovra::auth
