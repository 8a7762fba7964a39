// The simple list and the tabbed list: configured item prototypes filled from the records of the
// synced collections, grouped and sorted, and the whole screen filled for its job. A tab with the
// id "countreports" that groups by stand shows every stand that needs control counts, with how many
// are done. Any thread may call these.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "devadav/controlcounts/registered.h"
#include "devadav/documents/view_model.h"
#include "devadav/results/results.h"
#include "devadav/state/col_attrs.h"
#include "devadav/state/snapshot.h"
#include "model/collection/collection.h"
#include "model/collection/value_texts.h"

namespace ovra::screens {

results::PBByteResult simpleListViewModel(const appstate::Snapshot& app, appdoc::Route route);
results::PBByteResult tabbedListViewModel(const appstate::Snapshot& app, appdoc::Route route);

// A count row, as the tab reads them: a flat map of texts.
using CountRow = appstate::ColAttrs;

// The rows under the stands' current titles, then a placeholder without "_globalId" for each stand
// that needs counts and has none. The count numbers of every stand come from the same read.
struct CountTabRows {
  std::vector<CountRow> rows;
  std::map<std::string, controlcounts::NumCounts, std::less<>> numbers;  // By stand id.
};
CountTabRows ensureAllBestandWithCountRequirementsAreIncluded(
    const appstate::Snapshot& app, std::vector<CountRow> rows,
    const appdoc::Destination& destination);

// "12345678, 1/3 TR(tellinger)". A long name without a blank is cut after its last whole character
// within 8 bytes.
std::string formatSectionTitle(std::string_view name,
                               const std::optional<controlcounts::NumCounts>& numbers, bool format);

// "Planter: 12, Merknad: tett", from the fields that the user may edit.
std::string renderFieldsEditedByUser(const model::Collection& col,
                                     const model::AttributeTexts& attributes,
                                     std::string_view language);

}  // namespace ovra::screens
