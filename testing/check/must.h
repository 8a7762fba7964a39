// For fixtures that cannot go on without a result: a failure ends the process.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/error/error.h"

namespace ovra::fixture {

// The value; a failure writes "WHAT: ERROR" to standard error and aborts.
template <class T>
T OrAbort(Result<T> result, std::string_view what) {
  if (!result) {
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(what.size()), what.data(),
                 result.error().text().c_str());
    std::abort();
  }
  if constexpr (!std::is_void_v<T>) return *std::move(result);
}

}  // namespace ovra::fixture
