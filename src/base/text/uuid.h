// UUIDs as text. base/crypto/random.h makes new ones.
#pragma once

#include <string>
#include <string_view>

#include "base/error/error.h"

namespace ovra::text {

inline constexpr char kNilUuid[] = "00000000-0000-0000-0000-000000000000";

// Answers the standard form: 36 characters, lower-case, with hyphens. Reads that in any case, also
// within braces or after "urn:uuid:", and the 32 digits alone.
Result<std::string> ParseUuid(std::string_view text);

}  // namespace ovra::text
