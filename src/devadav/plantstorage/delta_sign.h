// The sign of a change in a plant store. The user types a plain number into "delta", on a form
// that was opened either for adding or for taking out. Plants that are added are stored negative
// and those taken out positive, so that the sum is what has left the store.
//
// The choice travels to the host's form and back as a value that belongs to no field.
#pragma once

#include <string_view>

#include "base/error/error.h"
#include "model/collection/collection.h"
#include "schema/messages/messages.h"

namespace ovra::plantstorage {

// The text of that value, and the flag of the destination that opens the form.
inline constexpr std::string_view kDeltaTypeAdd = "delta_type_add";
inline constexpr std::string_view kDeltaTypeSubtract = "delta_type_subtract";

// Mark a new feature, and label its "delta" in the current language.
void setDeltaFieldToAdding(pb::PBFeature& feature);
void setDeltaFieldToSubtracting(pb::PBFeature& feature);

// Leaves a feature alone that has no mark, or whose collection has no "delta". A marked "delta"
// whose text is no integer fails, and the feature is not to be stored.
Status setDeltaSignsBeforeSaving(const model::Collection& col, pb::PBSlimFeature& feature);

}  // namespace ovra::plantstorage
