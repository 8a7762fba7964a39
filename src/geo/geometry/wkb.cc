/*
 * Turns geometries into well-known binary and back. The writer visits the shape and appends to one
 * string, recursing into parts; the reader takes bytes off the front of a view and recurses in the
 * same way. Members of multi-geometries and collections carry a full header, whereas rings within
 * a polygon have only a count. The reader's byte order and vertex size come from the latest
 * header, so that header has to be read before any count or vertex.
 */
#include "geo/geometry/wkb.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace ovra::geometry {
namespace {

// The values run from 1 to 7 without a gap; ReadHeader relies on this when it checks only the two
// ends of the range.
enum WkbType : uint32_t {
  kPoint = 1,
  kLineString,
  kPolygon,
  kMultiPoint,
  kMultiLineString,
  kMultiPolygon,
  kGeometryCollection,
};

constexpr char kBigEndian = 0;
constexpr char kLittleEndian = 1;
constexpr bool kHostIsBigEndian = std::endian::native == std::endian::big;

constexpr size_t kHeaderSize = 1 + sizeof(uint32_t);
constexpr size_t kCountSize = sizeof(uint32_t);
// The outermost geometry has depth 0, so 33 levels are accepted and the next one fails. This
// bounds the recursion, whatever the input says.
constexpr int kMaxNesting = 32;

class Writer {
 public:
  std::string Take() { return std::move(out_); }

  // Also serves the members of a collection, whose kind is known only at run time.
  void operator()(const Geometry& geom) { std::visit(*this, geom.shape()); }
  void operator()(const Point& point) {
    Header(kPoint);
    Vertex(point);
  }
  void operator()(const LineString& line) {
    Header(kLineString);
    (*this)(line.points);
  }
  // Writes no header, as rings in a polygon need it; the LineString overload puts its own header
  // in front.
  void operator()(const Ring& vertices) {
    Integer(static_cast<uint32_t>(vertices.size()));
    for (const Point& vertex : vertices) Vertex(vertex);
  }
  void operator()(const Polygon& polygon) { Parts(kPolygon, polygon.rings); }
  void operator()(const MultiPoint& multi) { Parts(kMultiPoint, multi.points); }
  void operator()(const MultiLineString& multi) { Parts(kMultiLineString, multi.lines); }
  void operator()(const MultiPolygon& multi) { Parts(kMultiPolygon, multi.polygons); }
  void operator()(const GeometryCollection& all) { Parts(kGeometryCollection, all.members); }

 private:
  template <typename Part>
  void Parts(WkbType type, const std::vector<Part>& parts) {
    Header(type);
    Integer(static_cast<uint32_t>(parts.size()));
    for (const Part& part : parts) (*this)(part);
  }

  void Header(WkbType type) {
    out_.push_back(kBigEndian);
    // The explicit type matters: a deduced WkbType would reach std::byteswap, which takes integers
    // but no enums.
    Integer<uint32_t>(type);
  }

  void Vertex(Point vertex) {
    Integer(std::bit_cast<uint64_t>(vertex.x));
    Integer(std::bit_cast<uint64_t>(vertex.y));
  }

  template <typename T>
  void Integer(T value) {
    if (!kHostIsBigEndian) value = std::byteswap(value);
    out_.append(reinterpret_cast<const char*>(&value), sizeof value);
  }

  std::string out_;
};

class Reader {
 public:
  explicit Reader(std::string_view bytes) : rest_(bytes) {}

  Result<Geometry> ReadGeometry(int depth) {
    if (depth > kMaxNesting) return Errorf("wkb: geometries nested deeper than %d", kMaxNesting);
    ASSIGN_OR_RETURN(const uint32_t type, ReadHeader());
    switch (type) {
      case kPoint:
        return ReadPoint();
      case kLineString:
        return As<LineString>(ReadVertices());
      case kPolygon:
        return As<Polygon>(ReadRings());
      case kMultiPoint:
        return As<MultiPoint>(ReadMembers<Point>(depth));
      case kMultiLineString:
        return As<MultiLineString>(ReadMembers<LineString>(depth));
      case kMultiPolygon:
        return As<MultiPolygon>(ReadMembers<Polygon>(depth));
      // Only a collection can arrive here, since ReadHeader refuses every type outside 1 to 7.
      default:
        return As<GeometryCollection>(ReadMembers<Geometry>(depth));
    }
  }

 private:
  template <typename Shape, typename Parts>
  static Result<Geometry> As(Result<Parts> parts) {
    if (!parts) return parts.error();
    return Geometry(Shape{*std::move(parts)});
  }

  // Every geometry, a member of another too, states its own byte order and dimensions.
  Result<uint32_t> ReadHeader() {
    RETURN_IF_ERROR(Need(kHeaderSize));
    const char order = Take<char>();
    if (order != kBigEndian && order != kLittleEndian) {
      return Errorf("wkb: unknown byte order: %d", static_cast<int>(static_cast<uint8_t>(order)));
    }
    // Must be set before the type code is taken, because Take swaps by it. A big-endian geometry
    // on a little-endian host gives true; equal orders give false. The order byte itself is a
    // single byte, so an earlier setting has no effect on it.
    swap_ = (order == kBigEndian) != kHostIsBigEndian;

    static constexpr size_t kDimensions[] = {2, 3, 3, 4};  // XY, XYZ, XYM, XYZM
    const uint32_t code = Take<uint32_t>();
    // Code 3003 splits into layout 3 and type 3, a polygon with four numbers or 32 bytes per
    // vertex.
    const uint32_t layout = code / 1000, type = code % 1000;
    if (layout >= std::size(kDimensions) || type < kPoint || type > kGeometryCollection) {
      return Errorf("wkb: unknown type: %d", code);
    }
    vertex_size_ = kDimensions[layout] * sizeof(double);
    return type;
  }

  // A count of things that take at least `least_size` bytes each.
  Result<size_t> ReadCount(size_t least_size) {
    RETURN_IF_ERROR(Need(kCountSize));
    const size_t count = Take<uint32_t>();
    // Dividing avoids the overflow that count * least_size could have. With 40 bytes left and 16
    // for each vertex, 2 pass and 3 are refused. Callers must pass a size above zero.
    if (count > rest_.size() / least_size) {
      return Errorf("wkb: %d elements do not fit in the remaining %d bytes", count, rest_.size());
    }
    return count;
  }

  Result<Geometry> ReadPoint() {
    RETURN_IF_ERROR(Need(vertex_size_));
    return Geometry(TakeVertex());
  }

  Result<Ring> ReadVertices() {
    ASSIGN_OR_RETURN(const size_t count, ReadCount(vertex_size_));
    // The count was checked against the exact vertex size, so the vertices can be allocated at
    // once and taken without further checks.
    Ring vertices(count);
    for (Point& vertex : vertices) vertex = TakeVertex();
    return vertices;
  }

  Result<std::vector<Ring>> ReadRings() {
    ASSIGN_OR_RETURN(const size_t count, ReadCount(kCountSize));
    // For rings the checked size is only a lower bound, four bytes for an empty one. The list
    // therefore grows with the rings actually read, and each ring checks its own count.
    std::vector<Ring> rings;
    while (rings.size() < count) {
      ASSIGN_OR_RETURN(Ring ring, ReadVertices());
      rings.push_back(std::move(ring));
    }
    return rings;
  }

  template <typename Member>
  Result<std::vector<Member>> ReadMembers(int depth) {
    ASSIGN_OR_RETURN(const size_t count, ReadCount(kHeaderSize + kCountSize));
    std::vector<Member> members;
    while (members.size() < count) {
      // The member's header replaces swap_ and vertex_size_, so nothing more may be taken in the
      // outer geometry's byte order after the count.
      ASSIGN_OR_RETURN(Geometry geom, ReadGeometry(depth + 1));
      if constexpr (std::is_same_v<Member, Geometry>) {
        members.push_back(std::move(geom));
      } else if (Member* member = geom.As<Member>()) {
        members.push_back(std::move(*member));
      } else {
        return Errorf("wkb: unexpected member of type %v", geom.TypeName());
      }
    }
    return members;
  }

  Status Need(size_t size) const {
    if (rest_.size() < size) return Errorf("wkb: unexpected end of data");
    return {};
  }

  // These two rely on an earlier Need or ReadCount.
  Point TakeVertex() {
    const double x = std::bit_cast<double>(Take<uint64_t>());
    const double y = std::bit_cast<double>(Take<uint64_t>());
    // Skips height and measure: 8 bytes for three numbers, 16 for four, none for two.
    rest_.remove_prefix(vertex_size_ - 2 * sizeof(double));
    return {x, y};
  }

  template <typename T>
  T Take() {
    T value;
    // Copying is needed because a number may start at any address, aligned or not.
    std::memcpy(&value, rest_.data(), sizeof value);
    rest_.remove_prefix(sizeof value);
    return swap_ ? std::byteswap(value) : value;
  }

  std::string_view rest_;
  bool swap_ = false;
  size_t vertex_size_ = 2 * sizeof(double);
};

}  // namespace

std::string MarshalWkb(const Geometry& geom) {
  Writer writer;
  writer(geom);
  return writer.Take();
}

Result<Geometry> UnmarshalWkb(std::string_view bytes) { return Reader(bytes).ReadGeometry(0); }

}  // namespace ovra::geometry
