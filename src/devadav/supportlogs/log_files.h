// Reads the log files that the host names, and nothing else that it might be tricked into naming.
// Private to this module.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"

namespace ovra::supportlogs {

inline constexpr size_t kMaxFiles = 4;
// These hold for the files as they are read, and again when they have been redacted.
inline constexpr size_t kMaxFileBytes = size_t{2} << 20;
inline constexpr size_t kMaxTotalBytes = size_t{4} << 20;

struct validatedSupportLog {
  std::string name;  // Without its folder.
  std::string contents;
};

// Each path must be absolute and name a regular file, not a link, with the name of one of the
// host's logs. A file that is named twice is read once.
Result<std::vector<validatedSupportLog>> validatedSupportLogs(std::string_view ticket,
                                                              std::span<const std::string> paths);

}  // namespace ovra::supportlogs
