// Packs a geo-referenced JPEG so that other map programs can place it.
#pragma once

#include <string>
#include <string_view>

#include "base/error/error.h"
#include "schema/messages/messages.h"

namespace ovra::geojpg {

// A ZIP archive of NAME.jpg, the world file NAME.jgw, and NAME.prj for EPSG:25833. The entries have
// no folder, whatever the name: see file::SafeFileName.
Result<std::string> GeoJpgZipArchive(const pb::PBGeoJpg& image, std::string_view name);

}  // namespace ovra::geojpg
