// Takes secrets and personal data out of a log before it leaves the device.
#pragma once

#include <string>

namespace ovra::supportlogs {

// Replaces bearer tokens, web tokens, e-mail addresses, the values of tokens, keys and passwords
// that are named, and phone numbers that have a country code or a label. The text need not be valid
// UTF-8, and may grow. Any thread may call this.
std::string Redact(std::string log);

}  // namespace ovra::supportlogs
