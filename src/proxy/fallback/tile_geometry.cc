#include "proxy/fallback/tile_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace ovra::vectortile {
namespace {

// A command is a number with its kind in the low three bits and a count above them. It is followed
// by that many steps (dx, dy) from the last point, each with its sign in the lowest bit.
enum Command : uint32_t { kMoveTo = 1, kLineTo = 2, kClosePath = 7 };

double DecodeStep(uint32_t step) { return step % 2 == 0 ? step / 2.0 : -(step + 1.0) / 2; }
uint32_t EncodeStep(double step) {
  return static_cast<uint32_t>(step >= 0 ? 2 * step : -2 * step - 1);
}

class CommandWriter {
 public:
  void Write(Command command, std::span<const Point> points) {
    commands_.push_back(command | static_cast<uint32_t>(points.size()) << 3);
    for (const Point& point : points) {
      commands_.push_back(EncodeStep(point.x - pen_.x));
      commands_.push_back(EncodeStep(point.y - pen_.y));
      pen_ = point;
    }
  }
  void Close() { commands_.push_back(kClosePath | 1 << 3); }
  std::vector<uint32_t> Finish() { return std::move(commands_); }

 private:
  std::vector<uint32_t> commands_;
  Point pen_;
};

// One side of the square, and the half of the plane that lies inside it.
struct Edge {
  double Point::* axis;
  double at;
  bool inside_is_above;

  bool Holds(const Point& p) const { return inside_is_above ? p.*axis >= at : p.*axis <= at; }

  // `a` and `b` lie on different sides.
  Point Crossing(const Point& a, const Point& b) const {
    const double t = (at - a.*axis) / (b.*axis - a.*axis);
    Point crossing{std::lerp(a.x, b.x, t), std::lerp(a.y, b.y, t)};
    crossing.*axis = at;
    return crossing;
  }
};

using Square = std::array<Edge, 4>;

// Positive for a ring that runs clockwise on the screen.
double TwiceArea(const Path& ring) {
  double sum = 0;
  for (size_t i = 0; i < ring.size(); ++i) {
    const Point& next = ring[(i + 1) % ring.size()];
    sum += ring[i].x * next.y - next.x * ring[i].y;
  }
  return sum;
}

// The format allows no step of zero length.
void SnapToUnits(Path& path) {
  for (Point& point : path) point = {std::round(point.x), std::round(point.y)};
  path.erase(std::unique(path.begin(), path.end()), path.end());
}

std::vector<Path> ClipPoints(const std::vector<Path>& paths, const Square& square) {
  std::vector<Path> inside;
  for (const Path& path : paths) {
    for (const Point& point : path) {
      if (std::ranges::all_of(square, [&](const Edge& edge) { return edge.Holds(point); })) {
        SnapToUnits(inside.emplace_back(Path{point}));
      }
    }
  }
  return inside;
}

// A line falls apart where it leaves the half-plane and comes back.
void CutLine(const Path& line, const Edge& edge, std::vector<Path>& pieces) {
  for (size_t i = 0; i < line.size(); ++i) {
    const bool inside = edge.Holds(line[i]);
    const bool was_inside = i > 0 && edge.Holds(line[i - 1]);
    if (inside && !was_inside) pieces.emplace_back();
    if (i > 0 && inside != was_inside) pieces.back().push_back(edge.Crossing(line[i - 1], line[i]));
    if (inside) pieces.back().push_back(line[i]);
  }
}

std::vector<Path> ClipLines(std::vector<Path> lines, const Square& square) {
  for (const Edge& edge : square) {
    std::vector<Path> pieces;
    for (const Path& line : lines) CutLine(line, edge, pieces);
    lines = std::move(pieces);
  }
  for (Path& line : lines) SnapToUnits(line);
  std::erase_if(lines, [](const Path& line) { return line.size() < 2; });
  return lines;
}

// Sutherland and Hodgman: the ring stays one ring, and runs along the edge where it was outside.
Path ClipRing(Path ring, const Square& square) {
  for (const Edge& edge : square) {
    Path kept;
    for (size_t i = 0; i < ring.size(); ++i) {
      const Point& previous = i == 0 ? ring.back() : ring[i - 1];
      if (edge.Holds(previous) != edge.Holds(ring[i]))
        kept.push_back(edge.Crossing(previous, ring[i]));
      if (edge.Holds(ring[i])) kept.push_back(ring[i]);
    }
    ring = std::move(kept);
  }
  SnapToUnits(ring);
  if (ring.size() > 1 && ring.front() == ring.back()) ring.pop_back();
  return ring;
}

// The first ring is an outer one, and so is every ring that runs the same way.
std::vector<Path> ClipRings(const std::vector<Path>& rings, const Square& square) {
  std::vector<Path> kept;
  std::optional<bool> outer_direction;
  bool outer_kept = false;
  for (const Path& ring : rings) {
    const double area = TwiceArea(ring);
    if (area == 0) continue;
    if (!outer_direction) outer_direction = area > 0;
    Path clipped = ClipRing(ring, square);
    const bool visible = TwiceArea(clipped) * area > 0;
    if ((area > 0) == *outer_direction) outer_kept = visible;
    if (visible && outer_kept) kept.push_back(std::move(clipped));
  }
  return kept;
}

}  // namespace

Result<std::vector<Path>> DecodePaths(std::span<const uint32_t> commands) {
  std::vector<Path> paths;
  Point pen;
  while (!commands.empty()) {
    const uint32_t command = commands.front() & 7;
    const size_t count = commands.front() >> 3;
    commands = commands.subspan(1);
    if (command == kClosePath) continue;
    if (command != kMoveTo && (command != kLineTo || paths.empty())) {
      return Errorf("unexpected geometry command %d", command);
    }
    if (count > commands.size() / 2) return Errorf("geometry cut short");
    for (size_t i = 0; i < count; ++i, commands = commands.subspan(2)) {
      pen = {pen.x + DecodeStep(commands[0]), pen.y + DecodeStep(commands[1])};
      if (command == kMoveTo) paths.emplace_back();
      paths.back().push_back(pen);
    }
  }
  return paths;
}

std::vector<uint32_t> EncodePaths(Shape shape, const std::vector<Path>& paths) {
  CommandWriter writer;
  if (shape == Shape::kPoints) {
    Path points;
    for (const Path& path : paths) points.push_back(path.front());
    if (!points.empty()) writer.Write(kMoveTo, points);
    return writer.Finish();
  }
  for (const std::span<const Point> path : paths) {
    writer.Write(kMoveTo, path.first(1));
    writer.Write(kLineTo, path.subspan(1));
    if (shape == Shape::kRings) writer.Close();
  }
  return writer.Finish();
}

std::vector<Path> Clip(Shape shape, const std::vector<Path>& paths, double side) {
  const Square square = {{{&Point::x, 0, true},
                          {&Point::x, side, false},
                          {&Point::y, 0, true},
                          {&Point::y, side, false}}};
  switch (shape) {
    case Shape::kPoints:
      return ClipPoints(paths, square);
    case Shape::kLines:
      return ClipLines(paths, square);
    case Shape::kRings:
      break;
  }
  return ClipRings(paths, square);
}

}  // namespace ovra::vectortile
