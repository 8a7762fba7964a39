// The floor of what a list built from collections costs: every row read and decoded once. For one
// thread at a time.
#pragma once

#include <cstddef>
#include <initializer_list>

#include "devadav/state/snapshot.h"

namespace ovra::fixture {

// Reads every row of the collections and decodes it to its texts and its geometry. Answers how
// many texts and geometries that gave, for the caller to keep from the optimiser. Ends the process
// when a collection cannot be read: no measure can go on without it.
size_t DecodeEveryRow(const appstate::Snapshot& app,
                      std::initializer_list<const char*> collections);

}  // namespace ovra::fixture
