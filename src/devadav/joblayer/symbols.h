// The map symbol of a job: a disc in the colour of its state, under the pictogram of its type.
// Any thread may call these.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/image/image.h"
#include "devadav/joblayer/job_state.h"
#include "model/featurelayer/symbol.h"
#include "org/geomjobtypes/job_types.h"

namespace ovra::joblayer {

// What the layer is drawn by: "Planting|completed".
std::string RenderKey(std::string_view job_type_alias, std::string_view state_name);

// One entry for each state and, within it, each job type. Like the two below they are painted on
// first use, and live as long as the process.
const std::vector<featurelayer::UniqueValueInfos>& raravadadedUniqueValueInfos();
// The entry of one of geomjobtypes::AllJobTypes().
const featurelayer::UniqueValueInfos& UniqueValueFor(const geomjobtypes::GeomJobType& type,
                                                     JobState state);
// A dark disc, for a job whose key has no entry.
const featurelayer::Symbol& DefaultSymbol();

bool HasPictogram(std::string_view form_type);

// Paints a PNG of 36 by 36 pixels, as base64. A type without a pictogram gives the bare disc.
std::string symbolB64(std::string_view form_type, image::Rgba fill, image::Rgba icon);

// Lays `source` over `destination` to a `coverage` from 0 to 1. Its own alpha does not count.
image::Rgba blendOver(image::Rgba destination, image::Rgba source, double coverage);

}  // namespace ovra::joblayer
