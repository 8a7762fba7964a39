/*
 * Builds the archive in memory from three entries: the JPEG bytes as they are, a world file made
 * from the message's pixel sizes and corner, and a constant projection text. A failure to write
 * the ZIP goes back to the caller.
 */
#include "map/geojpg/archive.h"

#include "base/archive/zip.h"
#include "base/file/path.h"
#include "base/log/log.h"

namespace ovra::geojpg {
namespace {

// Written for all images alike, so the corner and pixel sizes in the message must be in
// EPSG:25833.
constexpr char kWkt25833[] =
    R"(PROJCS["ETRS89 / UTM zone 33N",)"
    R"(GEOGCS["ETRS89",DATUM["European_Terrestrial_Reference_System_1989",)"
    R"(SPHEROID["GRS 1980",6378137,298.257222101,AUTHORITY["EPSG","7019"]],)"
    R"(TOWGS84[0,0,0,0,0,0,0],AUTHORITY["EPSG","6258"]],)"
    R"(PRIMEM["Greenwich",0,AUTHORITY["EPSG","8901"]],)"
    R"(UNIT["degree",0.0174532925199433,AUTHORITY["EPSG","9122"]],AUTHORITY["EPSG","4258"]],)"
    R"(PROJECTION["Transverse_Mercator"],PARAMETER["latitude_of_origin",0],)"
    R"(PARAMETER["central_meridian",15],PARAMETER["scale_factor",0.9996],)"
    R"(PARAMETER["false_easting",500000],PARAMETER["false_northing",0],)"
    R"(UNIT["metre",1,AUTHORITY["EPSG","9001"]],AXIS["Easting",EAST],AXIS["Northing",NORTH],)"
    R"(AUTHORITY["EPSG","25833"]])";

// The order of the six lines is fixed by the world file format: pixel width, two rotation terms,
// pixel height, then x and y. The height is negative for an image with north up, as its rows run
// southwards.
std::string WorldFile(const pb::PBGeoJpg& image) {
  return Sprintf("%f\n0.0\n0.0\n%f\n%f\n%f\n", image.xpixelincrement(), image.ypixelincrement(),
                 image.xtopleft(), image.ytopleft());
}

}  // namespace

Result<std::string> GeoJpgZipArchive(const pb::PBGeoJpg& image, std::string_view name) {
  const auto named = [&](std::string_view extension) {
    return file::SafeFileName(Sprintf("%s.%s", name, extension));
  };
  const archive::ZipEntry entries[] = {
      {named("jpg"), image.bytes()}, {named("jgw"), WorldFile(image)}, {named("prj"), kWkt25833}};
  ASSIGN_OR_RETURN(std::string zip, archive::WriteZip(entries));
  log::Debugf("%v created in-memory zip with %d bytes", name, zip.size());
  return zip;
}

}  // namespace ovra::geojpg
