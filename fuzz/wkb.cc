// Well-known binary from a peer: any bytes are read or refused, and what is read writes back to a
// form that reads as the same geometry.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <tuple>

#include "geo/geometry/encoding.h"
#include "geo/geometry/wkb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ovra::geometry;
  const auto geom = UnmarshalWkb(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!geom) return 0;
  const std::string written = MarshalWkb(*geom);
  const auto again = UnmarshalWkb(written);
  if (!again || MarshalWkb(*again) != written) std::abort();
  std::ignore = GeomToAgsJson(*geom);
  return 0;
}
