/*
 * Turns a map picture into the border points of the area around its centre. Fill collects the area
 * in a Mask, whose Edges gives the unfilled pixels around it; SimplifyGrid thins these to one
 * point per cell, and TraceEdges links the points into loops. The order of the points matters
 * throughout: Edges gives them row by row, SimplifyGrid keeps that order, and Pool uses it to
 * settle ties. TraceEdges relies on the odd coordinates from SimplifyGrid, since it looks for
 * neighbours exactly one cell away.
 */
#include "geo/floodfill/outline.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <unordered_map>
#include <unordered_set>

namespace ovra::floodfill {
namespace {

constexpr image::Rgba kBlack = {0, 0, 0, 255};
constexpr image::Rgba kWhite = {255, 255, 255, 255};

constexpr Pixel kSides[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
constexpr Pixel kCorners[] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
// Must match the rounding in SimplifyGrid: odd coordinates of neighbouring cells differ by 2, so
// with another step Pool would miss neighbours.
constexpr int kCellSize = 2;

struct PixelHash {
  // Different pixels get different hashes while x is from 0 to 65536. Pool may also look up a
  // negative coordinate at the picture's border; the unsigned sum then wraps, and the comparison
  // of keys still decides.
  size_t operator()(Pixel p) const { return static_cast<size_t>(p.y) * 65537 + p.x; }
};

bool IsWhiteOrBlack(image::Rgba colour) {
  // Alpha is ignored here, so a fully transparent white also counts as background, whereas Fill
  // compares colours with their alpha.
  colour.a = 255;
  return colour == kWhite || colour == kBlack;
}

// The cells that no loop has taken yet.
class Pool {
 public:
  explicit Pool(const Pixels& cells) {
    // The value is the cell's rank in the input. The size is read before the insertion, which
    // gives 0, 1, 2 and so on.
    for (const Pixel& cell : cells) order_.emplace(cell, order_.size());
  }

  // False when the cell was taken before or never was in the pool, which is how TraceEdges skips
  // used starts.
  bool Take(Pixel cell) { return order_.erase(cell) > 0; }

  std::optional<Pixel> NearestTouching(Pixel cell) const {
    // A cell beside is 2 pixels away and one at a corner about 2.8, so corners are tried only when
    // no side is free.
    const std::optional<Pixel> beside = Earliest(cell, kSides);
    return beside ? beside : Earliest(cell, kCorners);
  }

 private:
  std::optional<Pixel> Earliest(Pixel from, std::span<const Pixel> directions) const {
    auto earliest = order_.end();
    for (const Pixel& d : directions) {
      const auto found = order_.find({from.x + kCellSize * d.x, from.y + kCellSize * d.y});
      if (found == order_.end()) continue;
      if (earliest == order_.end() || found->second < earliest->second) earliest = found;
    }
    if (earliest == order_.end()) return std::nullopt;
    return earliest->first;
  }

  std::unordered_map<Pixel, size_t, PixelHash> order_;
};

// Bresenham's algorithm.
void DrawLine(image::Image& canvas, Pixel from, Pixel to) {
  const int dx = std::abs(to.x - from.x), dy = std::abs(to.y - from.y);
  const int step_x = from.x < to.x ? 1 : -1, step_y = from.y < to.y ? 1 : -1;
  int error = dx - dy;
  // An error term tells which axis to step, and both may step at once. From (0, 0) to (3, 1) it
  // starts at 3 - 1 = 2 and the line takes (0, 0), (1, 0), (2, 1), (3, 1).
  for (Pixel p = from; p != to;) {
    canvas.Set(p.x, p.y, kBlack);
    const int twice = 2 * error;
    if (twice >= -dy) {
      error -= dy;
      p.x += step_x;
    }
    if (twice <= dx) {
      error += dx;
      p.y += step_y;
    }
  }
  // The loop stops before the end point, so it is drawn here; this also covers a line whose ends
  // are equal.
  canvas.Set(to.x, to.y, kBlack);
}

}  // namespace

void Mask::Add(Pixel p) {
  filled_[Index(p)] = true;
  // The corners start beyond the opposite borders, so the first pixel sets both of them.
  top_left_ = {std::min(top_left_.x, p.x), std::min(top_left_.y, p.y)};
  bottom_right_ = {std::max(bottom_right_.x, p.x), std::max(bottom_right_.y, p.y)};
}

Pixels Mask::Edges() const {
  const auto touches_fill = [this](Pixel p, std::span<const Pixel> directions) {
    return std::ranges::any_of(directions, [&](Pixel d) {
      const Pixel q{p.x + d.x, p.y + d.y};
      // The range is checked before Has, which indexes without a check of its own.
      return q.x >= 0 && q.y >= 0 && q.x < width_ && q.y < height_ && Has(q);
    });
  };
  // A stand covers little of the image, so only its surroundings are searched.
  const Pixel first{std::max(top_left_.x - 1, 0), std::max(top_left_.y - 1, 0)};
  // Exclusive, hence 2 and not 1: a fill that ends in column 4 has edge pixels in column 5, so the
  // search stops before 6.
  const Pixel end{std::min(bottom_right_.x + 2, width_), std::min(bottom_right_.y + 2, height_)};
  Pixels edges;
  for (Pixel p = first; p.y < end.y; ++p.y) {
    for (p.x = first.x; p.x < end.x; ++p.x) {
      if (!Has(p) && (touches_fill(p, kSides) || touches_fill(p, kCorners))) edges.push_back(p);
    }
  }
  return edges;
}

image::Image Mask::ToImage() const {
  image::Image picture(width_, height_);
  for (size_t i = 0; i < filled_.size(); ++i) {
    if (filled_[i]) picture.pixels()[i] = kBlack;
  }
  return picture;
}

Result<std::optional<Mask>> Fill(const image::Image& map) {
  const Pixel centre{map.width() / 2, map.height() / 2};
  const image::Rgba colour = map.At(centre.x, centre.y);
  if (IsWhiteOrBlack(colour)) return std::nullopt;

  Mask mask(map.width(), map.height());
  mask.Add(centre);
  for (Pixels pending = {centre}; !pending.empty();) {
    const Pixel p = pending.back();
    pending.pop_back();
    // Tested before the neighbours are read, so those reads stay inside the picture. In a width of
    // 5 only column 2 passes.
    if (p.x <= 1 || p.y <= 1 || p.x >= map.width() - 2 || p.y >= map.height() - 2) {
      return Error(kOutOfBounds);
    }
    for (const Pixel& side : kSides) {
      const Pixel next{p.x + side.x, p.y + side.y};
      if (mask.Has(next) || map.At(next.x, next.y) != colour) continue;
      // Marked when pushed, not when popped, so a pixel enters the stack once at most.
      mask.Add(next);
      pending.push_back(next);
    }
  }
  return mask;
}

Pixels SimplifyGrid(const Pixels& points) {
  std::unordered_set<Pixel, PixelHash> seen;
  Pixels cells;
  for (const Pixel& p : points) {
    // Setting the lowest bit maps 2 and 3 to 3, and 4 and 5 to 5.
    const Pixel cell{p.x | 1, p.y | 1};
    if (seen.insert(cell).second) cells.push_back(cell);
  }
  return cells;
}

std::vector<Pixels> TraceEdges(const Pixels& cells) {
  Pixels starts = cells;
  // Distance is measured from pixel (0, 0), with 64-bit squares so that large coordinates do not
  // overflow. The outer border encloses the holes' borders, so its start sorts first. Stable
  // sorting leaves ties in input order.
  std::ranges::stable_sort(starts, {},
                           [](Pixel p) { return int64_t{p.x} * p.x + int64_t{p.y} * p.y; });
  // Built from `cells` and not from `starts`, so ties between neighbours follow the input order
  // and not the distance.
  Pool pool(cells);
  std::vector<Pixels> loops;
  for (const Pixel& start : starts) {
    Pixels loop;
    // Take both tests and removes the cell. A start that an earlier loop has used gives an empty
    // loop, which is dropped below.
    for (std::optional<Pixel> p = start; p && pool.Take(*p); p = pool.NearestTouching(*p)) {
      loop.push_back(*p);
    }
    if (!loop.empty()) loops.push_back(std::move(loop));
  }
  return loops;
}

image::Image DrawLinesBetweenPoints(const Pixels& points) {
  int side = 0;
  for (const Pixel& p : points) side = std::max({side, p.x, p.y});
  image::Image canvas(side, side, kWhite);
  // Starts at the second point, so no points or a single one leave the canvas white, and the last
  // point is not joined to the first.
  for (size_t i = 1; i < points.size(); ++i) DrawLine(canvas, points[i - 1], points[i]);
  return canvas;
}

}  // namespace ovra::floodfill
