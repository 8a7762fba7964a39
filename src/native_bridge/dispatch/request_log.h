// The debug line with which an operation begins.
#pragma once

#include <google/protobuf/message.h>

#include <string_view>

namespace ovra::native_bridge {

// Logs the operation's name and, for some, the one field that says what it works on. Nothing else
// of a request is logged: it can hold phone numbers, one-time codes and passwords.
void LogRequest(std::string_view operation, const google::protobuf::Message& request);

}  // namespace ovra::native_bridge
