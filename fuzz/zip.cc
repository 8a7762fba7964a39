// ZIP and gzip archives from outside, listed and unpacked under a small limit; and the same bytes
// as an HTTP body packed with deflate, which arrives in pieces of 1 to 16 bytes, as many as the
// first byte's low four bits say plus one.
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

  ovra::archive::Inflater inflater(ovra::archive::Inflater::Format::kDeflate);
  const size_t piece = 1 + (size > 0 ? data[0] % 16 : 0);
  size_t unpacked = 0;
  const auto take = [&](std::string_view out) -> ovra::Status {
    unpacked += out.size();
    if (unpacked > kLimit) return ovra::Errorf("unpacks past the limit");
    return {};
  };
  for (size_t at = 0; at < size; at += piece) {
    if (!inflater.Write(bytes.substr(at, piece), take)) break;
  }
  return 0;
}
