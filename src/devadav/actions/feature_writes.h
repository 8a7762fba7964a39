// The steps of an action that write records directly, without a form: creating or filling a record
// from configured values, writing fields, deleting a record. Writes go through the sync databases,
// so they are pushed like any other change; collections that the admin may only read are left
// alone. Any thread may call these, but not under a lock: they tell the host what changed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "devadav/documents/action.h"
#include "devadav/state/snapshot.h"

namespace ovra::appactions {

// "DoneWork" builds the job's done work; "Sluttrapport" fills the end report; any other tag does
// nothing.
Status createFeatureAction(const appstate::Snapshot& app,
                           const appdoc::CreateFeatureAction& create);

// Creates the target record if need be, and sets the values. Nothing is written when a value
// cannot be worked out.
Status setOrCreateFeatureWithValues(
    const appstate::Snapshot& app, std::string_view source_global_id,
    std::string_view source_collection, std::string_view source_sub_collection,
    std::string target_global_id, std::string_view target_collection,
    const std::vector<appdoc::FieldValue>& values, const std::vector<std::string>& inputs);

Status writeToField(const appstate::Snapshot& app, const appdoc::Action& action);
// The argument is the text that the user typed.
Status writeToFields(const appstate::Snapshot& app, const appdoc::Action& action,
                     std::string_view argument);
Status deleteFeature(const appstate::Snapshot& app, const appdoc::Action& action);

// Whether the collection is one that sync never pushes and that an all-features organisation reads.
bool shouldSkipReadOnlyAdminWrite(const appstate::Snapshot& app, std::string_view collection);
// The same, except that a job's work status may always be written to its end report.
bool shouldSkipReadOnlyAdminFieldWrite(const appstate::Snapshot& app,
                                       const appdoc::WriteToFieldAction* write);

}  // namespace ovra::appactions
