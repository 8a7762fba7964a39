// What the feature store costs over bare SQLite, and how its costs grow with the collection.
#pragma once

#include "base/error/error.h"

namespace ovra::store {

// Prints one line per figure.
Status MeasureStore();

}  // namespace ovra::store
