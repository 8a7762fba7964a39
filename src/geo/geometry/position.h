// The coordinate lists of the ArcGIS JSON records: positions, and rings and paths of them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "base/value/record.h"
#include "geo/geometry/geometry.h"

namespace ovra::geometry {

// One point as JSON has it: x and y, perhaps followed by a height and a measure. It comes from
// outside, so it may also have fewer than two numbers: ask HasXY() first, or use ToVertices(). The
// numbers are held in place, since a map query makes millions of these.
class Position {
 public:
  Position() = default;
  Position(std::initializer_list<double> numbers) {
    for (double number : numbers) push_back(number);
  }

  // Numbers beyond the fourth have no meaning and are dropped.
  void push_back(double number) {
    if (size_ < numbers_.size()) numbers_[size_++] = number;
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  double operator[](size_t i) const { return numbers_.at(i); }
  double& operator[](size_t i) { return numbers_.at(i); }
  const double* begin() const { return numbers_.data(); }
  const double* end() const { return numbers_.data() + size_; }
  double* begin() { return numbers_.data(); }
  double* end() { return numbers_.data() + size_; }

  bool operator==(const Position&) const = default;

 private:
  std::array<double, 4> numbers_ = {};
  uint8_t size_ = 0;
};

// A list of numbers. Reading stops at a null, so [null, null] is an empty position and not (0, 0).
void MarshalJSON(JsonWriter& writer, const Position& position);
Status UnmarshalJSON(const JsonNode& node, Position& position);

using PointList = std::vector<Position>;    // a ring or a path
using PointLists = std::vector<PointList>;  // the rings of a polygon, the paths of a polyline

inline bool HasXY(const Position& position) { return position.size() >= 2; }

// The x and y of every position that has both.
std::vector<Point> ToVertices(const PointList& positions);
PointList ToPointList(std::span<const Point> vertices);

// Whether every number of every position is finite, as JSON needs it to be.
bool AllFinite(const PointLists& lists);

}  // namespace ovra::geometry
