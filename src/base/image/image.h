// A picture in memory, and cutting and scaling it. See codec.h for PNG and JPEG.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/error/error.h"

namespace ovra::image {

// The colour is not multiplied by the alpha; 255 is opaque.
struct Rgba {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  uint8_t a = 0;

  bool operator==(const Rgba&) const = default;
};
static_assert(sizeof(Rgba) == 4, "the codecs read and write rows of these in place");

// No picture that is decoded or scaled has more pixels than this, or a longer side.
inline constexpr int64_t kMaxPixels = int64_t{1} << 27;
inline constexpr int kMaxSide = 65500;

// Fails for a size that is empty or beyond those limits.
Status CheckSize(int64_t width, int64_t height);

// A grid of pixels, with x to the right and y downward from (0, 0). A plain value.
class Image {
 public:
  Image() = default;
  // A size from outside passes CheckSize first. A negative side counts as 0.
  Image(int width, int height, Rgba fill = {});

  int width() const { return width_; }
  int height() const { return height_; }
  bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

  // Outside the picture, At answers transparent black and Set does nothing.
  Rgba At(int x, int y) const { return Contains(x, y) ? pixels_[Index(x, y)] : Rgba{}; }
  void Set(int x, int y, Rgba colour) {
    if (Contains(x, y)) pixels_[Index(x, y)] = colour;
  }

  // Row after row, from the top.
  std::span<const Rgba> pixels() const { return pixels_; }
  std::span<Rgba> pixels() { return pixels_; }
  // `y` must be inside the picture.
  std::span<const Rgba> Row(int y) const { return pixels().subspan(Index(0, y), Index(width_, 0)); }
  std::span<Rgba> Row(int y) { return pixels().subspan(Index(0, y), Index(width_, 0)); }

  bool IsOpaque() const;

  bool operator==(const Image&) const = default;

 private:
  size_t Index(int x, int y) const {
    return static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x);
  }

  int width_ = 0;
  int height_ = 0;
  std::vector<Rgba> pixels_;
};

// A copy of the rectangle whose top-left corner is (x, y). It must lie inside the picture.
Result<Image> Crop(const Image& source, int x, int y, int width, int height);

// Scales up or down with Lanczos resampling (a = 3). Transparent pixels lend no colour.
Result<Image> Resize(const Image& source, int width, int height);
// The same, with the height (at least 1) following the aspect ratio.
Result<Image> ResizeToWidth(const Image& source, int width);

}  // namespace ovra::image
