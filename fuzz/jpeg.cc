// JPEG pictures from outside, decoded and scaled down as a thumbnail would be.
#include <cstdint>
#include <string_view>
#include <tuple>

#include "base/image/codec.h"
#include "base/image/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto image =
      ovra::image::DecodeJpeg(std::string_view(reinterpret_cast<const char*>(data), size));
  if (image && image->width() > 1)
    std::ignore = ovra::image::ResizeToWidth(*image, image->width() / 2);
  return 0;
}
