// Gives a job that is identified or opened the symbol that it has on the map. Features of other
// collections keep their own, as do all when the user's record cannot be read. Any thread may call
// these.
#pragma once

#include <span>
#include <string_view>

#include "devadav/joblayer/rewriter.h"
#include "devadav/state/snapshot.h"
#include "map/identify/features_at_point.h"
#include "model/collection/collection.h"
#include "schema/messages/messages.h"

namespace ovra::joblayer {

// Empty unless the login's feature server has the rewriter of rewriter.h.
SymbolsByGlobalId raravadadedSymbolsForPointFeatures(const appstate::Snapshot& app,
                                                     std::string_view collection,
                                                     std::span<const model::PointFeature> points);

void applyRaravadadedIdentifySymbols(const appstate::Snapshot& app, std::string_view collection,
                                     std::span<identify::StyledFeature> features);

void applyRaravadadedPBFeatureSymbol(const appstate::Snapshot& app, std::string_view collection,
                                     const model::Collection& col, pb::PBFeature& feature);

}  // namespace ovra::joblayer
