/*
 * Checks picture sizes and builds, tests and crops pictures, whose pixels lie row after row in one
 * vector.
 */
#include "base/image/image.h"

#include <algorithm>

namespace ovra::image {

Status CheckSize(int64_t width, int64_t height) {
  // The sides are checked first, so the product is at most 65500 * 65500 and fits in 64 bits.
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide ||
      width * height > kMaxPixels) {
    return Errorf("image: unsupported size %d x %d", width, height);
  }
  return {};
}

Image::Image(int width, int height, Rgba fill)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), pixels_(Index(0, height_), fill) {}

bool Image::IsOpaque() const {
  return std::ranges::all_of(pixels_, [](Rgba pixel) { return pixel.a == 255; });
}

Result<Image> Crop(const Image& source, int x, int y, int width, int height) {
  RETURN_IF_ERROR(CheckSize(width, height));
  // Subtracting from the source's size cannot overflow as x + width could. In a picture 8 wide, x
  // = 6 leaves room for 2.
  if (!source.Contains(x, y) || width > source.width() - x || height > source.height() - y) {
    return Errorf("image: %d x %d at (%d, %d) lies outside the picture", width, height, x, y);
  }
  Image cut(width, height);
  for (int row = 0; row < height; ++row) {
    std::ranges::copy(source.Row(y + row).subspan(x, width), cut.Row(row).begin());
  }
  return cut;
}

}  // namespace ovra::image
