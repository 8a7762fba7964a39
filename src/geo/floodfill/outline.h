// The pixel work of finding a stand: filling an area of one colour and tracing its border.
#pragma once

#include <optional>
#include <vector>

#include "base/error/error.h"
#include "base/image/image.h"

namespace ovra::floodfill {

// The area reaches the second row or column from the image's border, so it may go on beyond it.
inline constexpr Sentinel kOutOfBounds{"out of bounds"};

// x to the right and y downwards from the top left.
struct Pixel {
  int x = 0;
  int y = 0;

  bool operator==(const Pixel&) const = default;
};
using Pixels = std::vector<Pixel>;

// Which pixels of an image are filled.
class Mask {
 public:
  Mask(int width, int height)
      : width_(width), height_(height), filled_(static_cast<size_t>(width) * height) {}

  // These two take only pixels of the image.
  bool Has(Pixel p) const { return filled_[Index(p)]; }
  void Add(Pixel p);

  // The unfilled pixels that touch a filled one, diagonally too, row by row. They lie around the
  // area and inside its holes.
  Pixels Edges() const;

  // Black where filled, else transparent.
  image::Image ToImage() const;

 private:
  size_t Index(Pixel p) const { return static_cast<size_t>(p.y) * width_ + p.x; }

  int width_;
  int height_;
  std::vector<bool> filled_;
  Pixel top_left_ = {width_, height_};  // of the filled area
  Pixel bottom_right_ = {-1, -1};
};

// The 4-connected area that has exactly the colour of the centre pixel. None when that is white or
// black, which is background and border lines. Fails only with kOutOfBounds.
Result<std::optional<Mask>> Fill(const image::Image& map);

// One point for every cell of 2 x 2 pixels that holds any, at the cell's odd coordinates, in order
// of first appearance.
Pixels SimplifyGrid(const Pixels& points);

// Links the points that SimplifyGrid gave into open loops. Each starts at the free point nearest to
// the top left and goes on to the nearest free point of a touching cell, the earliest on a tie,
// until there is none. The first loop is the outer one.
std::vector<Pixels> TraceEdges(const Pixels& cells);

// A white picture with black lines from each point to the next, for looking at the steps.
image::Image DrawLinesBetweenPoints(const Pixels& points);

}  // namespace ovra::floodfill
