// The texts in which the plant-inventory screens carry their destinations and actions. The host
// keeps them unread and hands them back; each holds a whole message as padded base64url.
//
// Failures are logged, never returned. Any thread may call these.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "schema/messages/messages.h"

namespace ovra::routes {

// "NAME/protoPAYLOAD", for PBDestination.route. The payload is empty when the details cannot be
// encoded.
std::string CreateDestinationRoute(const vm::PBDestinationDetails& details);

// Reads what follows the first "proto"; the name before it is ignored. None for an empty or
// unreadable route.
std::optional<vm::PBDestinationDetails> ParseDestinationRoute(std::string_view route);

// "proto/PAYLOAD", for PBAction.arguments. The payload is empty when the action cannot be encoded.
std::string CreateActionArg(const vm::PBActionType& action);

// Also accepts a bare payload, with a warning. None for an empty or unreadable argument.
std::optional<vm::PBActionType> ParseActionArg(std::string_view argument);

}  // namespace ovra::routes
