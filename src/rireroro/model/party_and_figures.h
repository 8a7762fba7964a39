// A register party as the older party record, and what an order's key figures say of an
// assortment. Pure functions.
#pragma once

#include <cstdint>

#include "rireroro/records/key_figures.h"
#include "rireroro/records/parties.h"

namespace ovra::rireroro {

RetroPartyResult ToParty(const SDMergedParty& party);

// Some of the assortment's lines have produced or shipped volume to the road.
bool AssortmentHasProducedOrForwardedVolume(const SDKeyFiguresResponse& figures,
                                            int64_t assortment);

}  // namespace ovra::rireroro
