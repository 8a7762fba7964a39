// What the user may do with a feature. Any thread may call these.
#pragma once

#include <string_view>

#include "devadav/state/snapshot.h"
#include "model/featurelayer/attributes.h"
#include "schema/messages/messages.h"

namespace ovra::jobs {

// Whether a "_createdBy" names this installation, or another of the same user.
bool isAuthor(const appstate::Snapshot& app, std::string_view author);

// Without attributes it is for a new feature of the user's own. What cannot be looked up is logged,
// and grants nothing.
pb::PBEditConfig EditConfig(const appstate::Snapshot& app, std::string_view collection,
                            const featurelayer::FeatureAttributes* attributes = nullptr);

}  // namespace ovra::jobs
