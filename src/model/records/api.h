// The vocabulary that the operations of the service interface share.
#pragma once

#include <string>

#include "base/error/error.h"

namespace ovra::model {

using JobType = std::string;

inline constexpr Sentinel kNotFound{"not found"};
inline constexpr Sentinel kForbidden{"forbidden"};
inline constexpr Sentinel kInvalidJobType{"invalid job type"};

}  // namespace ovra::model
