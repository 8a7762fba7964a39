// Reads the routes and action arguments that the host hands back when the user taps something. Each
// is either query-escaped JSON (routify.h) or an encoded message (schema/routes). Any thread may
// call these.
#pragma once

#include <string_view>
#include <variant>

#include "base/error/error.h"
#include "devadav/documents/config.h"
#include "schema/messages/messages.h"

namespace ovra::routing {

// A Route always has its destination. That no view model has the name it gives is no error.
using ParsedDestination = std::variant<appdoc::Route, vm::PBDestinationDetails>;
using ParsedAction = std::variant<appdoc::Action, vm::PBActionType>;

// A JSON route comes without its target type and the "/" after that.
Result<ParsedDestination> parseDestinationRoute(const appdoc::Config& config,
                                                std::string_view route);

Result<ParsedAction> parseActionRoute(std::string_view route);

}  // namespace ovra::routing
