// Base64 in each of its forms: decoding takes any text, and what it answers encodes back to the
// same bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <tuple>

#include "base/text/encoding.h"

using ovra::text::Base64;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (Base64 form : {Base64::kStandard, Base64::kStandardRaw, Base64::kUrl, Base64::kUrlRaw}) {
    const auto decoded = ovra::text::Base64Decode(text, form);
    if (!decoded) continue;
    const auto again = ovra::text::Base64Decode(ovra::text::Base64Encode(*decoded, form), form);
    if (!again || *again != *decoded) std::abort();
  }
  std::ignore = ovra::text::HexDecode(text);
  return 0;
}
