/*
 * Translates between the name of a stand collection and that of its control counts, by trying the
 * job types in turn and matching the end of the name. Both translations pass over job types
 * without count reporting.
 */
#include "devadav/controlcounts/collections.h"

#include <algorithm>

#include "base/text/strings.h"
#include "org/geomjobtypes/job_types.h"

namespace ovra::controlcounts {

using geomjobtypes::AllJobTypes;
using geomjobtypes::GeomJobType;

std::string countCollectionForSubCol(std::string_view geom_collection) {
  for (const GeomJobType& type : AllJobTypes()) {
    if (type.SupportsCountReporting && geom_collection.ends_with(type.GeomColTorso + "Geom")) {
      return type.CountingCollection(geom_collection);
    }
  }
  return "";
}

std::string subCollectionFromCountCollection(std::string_view count_collection) {
  for (const GeomJobType& type : AllJobTypes()) {
    if (!type.SupportsCountReporting) continue;
    if (const auto prefix = text::CutSuffix(count_collection, type.GeomColTorso + "Telling")) {
      // With the torso Planting, "ZZPlantingTelling" leaves the prefix "ZZ" and becomes
      // "ZZPPlantingGeom".
      return text::Concat({*prefix, "P", type.GeomColTorso, "Geom"});
    }
  }
  return "";
}

bool RequiresStrictGpsForTelling(std::string_view collection) {
  return collection.ends_with("Telling") &&
         std::ranges::any_of(AllJobTypes(), [&](const GeomJobType& type) {
           // Equality rejects longer names that merely end alike, such as
           // "ZZSluttrapportPlantingTelling".
           return type.CountingCollection(collection) == collection;
         });
}

}  // namespace ovra::controlcounts
