/*
 * Checks the binary form in both directions: exact bytes for writing, round trips for every kind,
 * and hand-made or damaged input for reading. Hex strings are grouped by field, and one sample
 * with all seven kinds serves the round trip, the truncations and the random damage.
 */
#include "geo/geometry/wkb.h"

#include <random>

#include "testing/check/check.h"

namespace ovra::geometry {
namespace {

std::string FromHex(std::string hex) {
  std::erase(hex, ' ');
  std::string bytes;
  for (size_t i = 0; i < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

Geometry OneOfEachKind() {
  const Ring ring = {{0, 0}, {1, 0}, {1, 1.5}, {0, 0}};
  // The empty ring, line, polygon and collection make sure that counts of zero are covered too.
  return GeometryCollection{{Point{1, 2}, LineString{ring}, Polygon{{ring, {}, ring}},
                             MultiPoint{ring}, MultiLineString{{{ring}, {}}},
                             MultiPolygon{{{{ring}}, {}}}, GeometryCollection{}}};
}

TEST(Wkb, WritesBigEndian) {
  EXPECT_EQ(MarshalWkb(MultiLineString{{{{{1, 2}}}}}),
            FromHex("00 00000005 00000001 00 00000002 00000001 3ff0000000000000 4000000000000000"));
}

TEST(Wkb, EveryKindComesBack) {
  EXPECT_EQ(UnmarshalWkb(MarshalWkb(OneOfEachKind())).value(), OneOfEachKind());
  EXPECT_TRUE(UnmarshalWkb(MarshalWkb(Point::Empty()))->IsEmpty());
}

TEST(Wkb, ReadsMixedByteOrdersAndDropsHeights) {
  // The outer header is little-endian, the first member big-endian with a height, the second
  // little-endian without one. Keeping the byte order or vertex size of an earlier header would
  // misread what follows.
  const std::string bytes = FromHex(
      "01 04000000 02000000"
      "00 000003e9 3ff0000000000000 4000000000000000 4008000000000000"
      "01 01000000 0000000000000040 000000000000f03f");
  EXPECT_EQ(UnmarshalWkb(bytes).value(), Geometry(MultiPoint{{{1, 2}, {2, 1}}}));
}

TEST(Wkb, EveryTruncationIsAnError) {
  const std::string whole = MarshalWkb(OneOfEachKind());
  for (size_t size = 0; size < whole.size(); ++size) {
    EXPECT_THAT(UnmarshalWkb(whole.substr(0, size)), FailsWith("wkb: ")) << size;
  }
}

TEST(Wkb, RefusesMalformedInputBeforeAllocatingForIt) {
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += FromHex("00 00000007 00000001");
  // In the third case 0x10000000 vertices of 16 bytes make 2^32, a product that would wrap to 0 in
  // 32 bits.
  const std::pair<std::string, const char*> kCases[] = {
      {FromHex("00 00000002 ffffffff 0000000000000000"), "4294967295 elements do not fit"},
      {FromHex("00 00000003 7fffffff 00000000"), "do not fit"},
      {FromHex("00 00000003 00000001 10000000"), "do not fit"},
      {FromHex("01 06000000 ffffff7f"), "do not fit"},
      {FromHex("7b 00000001"), "unknown byte order: 123"},
      {FromHex("00 00000008"), "unknown type: 8"},
      {FromHex("00 20000001"), "unknown type"},
      {FromHex("00 00000006 00000001 00 00000002 00000000"), "member of type LineString"},
      {deep, "nested deeper"},
  };
  for (const auto& [bytes, error] : kCases) EXPECT_THAT(UnmarshalWkb(bytes), FailsWith(error));
}

TEST(Wkb, DamagedBytesNeverYieldMoreThanTheyHold) {
  std::mt19937 random(1);
  for (int round = 0; round < 3000; ++round) {
    std::string bytes = MarshalWkb(OneOfEachKind());
    // Values from 0 to 8 often form valid orders, types and counts, so damage gets past the header
    // checks. The fixed seed repeats the same rounds.
    for (int i = 0; i < 3; ++i) bytes[random() % bytes.size()] = static_cast<char>(random() % 9);
    if (const auto geom = UnmarshalWkb(bytes)) {
      // Writing back can only shrink the data, as heights and trailing bytes are gone.
      EXPECT_LE(MarshalWkb(*geom).size(), bytes.size());
    }
  }
}

}  // namespace
}  // namespace ovra::geometry
