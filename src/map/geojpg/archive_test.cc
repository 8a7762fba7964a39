/*
 * Writes an archive and reads it back, comparing names, order and content of the entries.
 */
#include "map/geojpg/archive.h"

#include "base/archive/zip.h"
#include "testing/check/check.h"

namespace ovra::geojpg {
namespace {

using archive::ZipEntry;

TEST(GeoJpgTest, PacksTheImageWithItsWorldFileAndProjection) {
  pb::PBGeoJpg image;
  // The explicit length keeps the bytes after the embedded zero, where a plain C string would end.
  image.set_bytes(std::string("\xff\xd8\0jpeg", 7));
  image.set_xpixelincrement(0.5);
  image.set_ypixelincrement(-0.5);
  image.set_xtopleft(600'000);
  image.set_ytopleft(6'700'000);

  ASSERT_OK_AND_ASSIGN(const auto entries, archive::ReadZip(*GeoJpgZipArchive(image, "job17")));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0], (ZipEntry{"job17.jpg", image.bytes()}));
  EXPECT_EQ(
      entries[1],
      (ZipEntry{"job17.jgw", "0.500000\n0.0\n0.0\n-0.500000\n600000.000000\n6700000.000000\n"}));
  EXPECT_EQ(entries[2].name, "job17.prj");
  // Pins the projection text by its length, without repeating it.
  EXPECT_EQ(entries[2].content.size(), 656u);

  // Slashes become underscores, so a name with path parts still yields a flat entry.
  EXPECT_EQ(archive::ListZip(*GeoJpgZipArchive(image, "../12/5"))->front(), ".._12_5.jpg");
}

}  // namespace
}  // namespace ovra::geojpg
