// Keeps a job from being completed until its work is documented (checks.h), and tells the job's
// screens what is left. Any thread may call these.
#pragma once

#include <map>
#include <string>

#include "base/error/error.h"
#include "devadav/completion/checks.h"
#include "devadav/documents/action.h"
#include "devadav/state/snapshot.h"

namespace ovra::completion {

// Succeeds when the action may go on. One that completes a silviculture job, in an organisation
// that has switched the validation on, is refused with a text for the user that names the first
// check to fail, and also when a check cannot be made.
Status validateJobCompletion(const appstate::Snapshot& app, const appdoc::Action& action);

// Each check's message and colour under the names that view-model templates use, whatever the
// switch says. A check that cannot be made is logged and left out.
std::map<std::string, std::string> getAllValidations(const appstate::Snapshot& app, const Job& job);

// Why the check stands in the way, in the current language; empty when it does not.
std::string completionValidationMessage(const Validation& validation);

}  // namespace ovra::completion
