// The documents of a silviculture job that are stored as attachments of the job feature, in the
// job collection (the first synced collection of the app feature "Skogkultur"): the forest-owner
// contract "skogeierkontrakt.pdf" and a work order "arbeidsinstruks-COLLECTION.pdf" for each
// measure collection; and the languages a measure type's work order may be asked in. Any thread
// may call these.
#pragma once

#include <string>
#include <string_view>

#include "planner/planner/env.h"
#include "planner/planner/results.h"

namespace ovra::planner {

// "skogeierkontrakt.pdf" for the empty text and the job collection, else the work order's name.
std::string AttachmentKeyForCollection(const PlannerStatePtr& state, std::string_view collection);

// The stored document of the job for that collection, fetched first when it is not here; no bytes
// and no failure when there is none.
ByteResult OpenSkPdfForFeature(const PlannerStatePtr& state, std::string_view global_id,
                               std::string_view collection);

// The languages configured for the measure collection's report, else "norsk", as for the empty
// name of a collection that the organisation leaves out.
Strings SkWorkOrderPdfLanguages(const PlannerStatePtr& state, std::string_view geom_col);

}  // namespace ovra::planner
