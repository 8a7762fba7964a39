// Which entries of the assortment code book are offered.
#pragma once

#include "rireroro/records/codebook_entries.h"

namespace ovra::rireroro {

// Keeps the active entries of each list, in their order; a list left empty is written as null.
// The tree-species groups also lose the collective entries ("Diverse" and the like). Changes the
// code book in place, so no other thread may read it meanwhile.
void FilterInactive(SDRetroCodebookAssortment& book);

}  // namespace ovra::rireroro
