// Logs who called, for states that are no failure but that nobody should have brought about.
#pragma once

#include <string_view>

#include "base/format/format.h"

namespace ovra::log {

namespace internal {
void WriteStackTrace(std::string_view label);
}  // namespace internal

// At DEBUG: the label, then "FILE:LINE FUNCTION" for each of the innermost 32 frames.
template <class... Args>
void LogStackTrace(FormatString<Args...> format, const Args&... args) {
  internal::WriteStackTrace(Sprintf(format, args...));
}

}  // namespace ovra::log
