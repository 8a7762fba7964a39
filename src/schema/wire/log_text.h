// Messages in log lines and error texts, without their secrets.
//
// A secret is a text field named "password" or "token", or with a name that ends in "Token". The
// runtime's DebugString() and its relatives would print them, so the library never calls those.
#pragma once

#include <memory>
#include <string>

#include "schema/wire/wire.h"

namespace ovra::wire {

// The text format on one line: `orgNum: "123" user { firstName: "Åse" }`.
std::string LogText(const Message& message);

// A copy with every secret at any depth blanked. It also lacks the fields that the schema does not
// know, since nothing says what they hold.
std::unique_ptr<Message> WithoutSecrets(const Message& message);

}  // namespace ovra::wire
