// The destination routes and action arguments that the host hands back.
#include <cstdint>
#include <string_view>
#include <tuple>

#include "schema/routes/routes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto details = ovra::routes::ParseDestinationRoute(text)) {
    std::ignore = ovra::routes::CreateDestinationRoute(*details);
  }
  if (const auto action = ovra::routes::ParseActionArg(text)) {
    std::ignore = ovra::routes::CreateActionArg(*action);
  }
  return 0;
}
