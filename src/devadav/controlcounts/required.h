// The control counts that a stand needs under its organisation's configuration. None of these
// fails: without a configuration the built-in rules hold, and nothing is waived. Areas are in
// decares. Any thread may call these.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "devadav/controlcounts/waivers.h"
#include "devadav/state/snapshot.h"
#include "geo/geometry/geometry.h"

namespace ovra::controlcounts {

// A stand's area as the rules take it.
double Decares(const geometry::MultiPolygon& stand);
double Decares(const pb::PBSlimFeature& stand);

// Without regard to waivers.
int64_t numCountsRequired(const appstate::Snapshot& app, std::string_view geom_collection,
                          std::string_view sub_type, double area);

bool controlCountsWaived(const appstate::Snapshot& app, std::string_view geom_collection,
                         std::string_view geom_global_id,
                         const std::optional<CurrentSource>& current = std::nullopt);

// The two together: 0 when it is waived.
int64_t numCountsRequiredForGeomWithCurrentSource(
    const appstate::Snapshot& app, std::string_view geom_collection, std::string_view sub_type,
    std::string_view geom_global_id, const std::optional<CurrentSource>& current, double area);

}  // namespace ovra::controlcounts
