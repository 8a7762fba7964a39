// The names of the collections that hold control counts. All of these are pure.
#pragma once

#include <string>
#include <string_view>

namespace ovra::controlcounts {

// From "UMPPlantingGeom" to "UMPlantingTelling", and back. Empty for a job type without counts.
std::string countCollectionForSubCol(std::string_view geom_collection);
std::string subCollectionFromCountCollection(std::string_view count_collection);

// Whether it holds a job type's control counts, which are refused without a position inside a
// stand. The counts of end reports and of field controls are not.
bool RequiresStrictGpsForTelling(std::string_view collection);

}  // namespace ovra::controlcounts
