// ZIP and gzip archives from outside, listed and unpacked under a small limit.
#include <cstdint>
#include <string_view>
#include <tuple>

#include "base/archive/gzip.h"
#include "base/archive/zip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kLimit = 4 << 20;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::ignore = ovra::archive::ListZip(bytes);
  std::ignore = ovra::archive::ReadZip(bytes, kLimit);
  if (ovra::archive::IsGzip(bytes)) std::ignore = ovra::archive::Gunzip(bytes, kLimit);
  return 0;
}
