// How the boundary of a property is drawn, on the map and in search hits.
#pragma once

#include "model/featurelayer/symbol.h"

namespace ovra::propertyinfo {

// Blue dashes over a red line. Any thread may call this.
const featurelayer::Symbol& PropertyBoundarySymbol();

}  // namespace ovra::propertyinfo
