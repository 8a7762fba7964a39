// The last step of a view model on its way to the host. Throughout the document:
//
//  - a destination gets its "route" and an action its "arguments", texts that the host hands back
//    unread (parse.h), and a "protoDestination" becomes "protoArguments";
//  - intents are disabled and nodes removed as their conditions say (conditions.h);
//  - a PruneableBool that stays becomes `true`;
//  - the markers in texts are translated, except in texts that are elements of a list.
//
// What cannot be routed is logged and left as it is. Any thread may call these.
#pragma once

#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/value/ref.h"
#include "base/value/value.h"
#include "devadav/results/results.h"
#include "devadav/state/snapshot.h"

namespace ovra::routing {

void routifyMap(const appstate::Snapshot& app, ValueMap& document);

// For a record: its JSON form, routed.
Result<ValueMap> routifyObj(const appstate::Snapshot& app, ConstRef record);
Result<std::string> routifyObjJson(const appstate::Snapshot& app, ConstRef record);

// For the text of a JSON object, whose texts are first translated, each on its own.
Result<std::string> routifyIntentJSON(const appstate::Snapshot& app, std::string_view json);
// The same as an answer for the host.
results::PBByteResult routifyIntentString(const appstate::Snapshot& app, std::string_view json);
inline results::PBByteResult routifyIntentBytes(const appstate::Snapshot& app,
                                                std::string_view json) {
  return routifyIntentString(app, json);
}

}  // namespace ovra::routing
