// Reads what a JSON Web Token says of itself.
#pragma once

#include <string_view>

#include "base/error/error.h"
#include "base/value/value.h"

namespace ovra::jwt {

// The claims of a token in compact form, with numbers as doubles. Neither the signature nor the
// time claims are checked, so this is only for tokens that we hold and a server will verify. An
// error quotes no part of the token.
Result<ValueMap> GetClaims(std::string_view token);

}  // namespace ovra::jwt
