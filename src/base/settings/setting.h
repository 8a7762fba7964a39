// One text that a deployment supplies, and may have left out.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "base/error/error.h"

namespace ovra {

class JsonNode;
class JsonWriter;

// An address, an organisation number, a receiver or a credential. The empty text means "not set".
// It has no printed form, so that a credential does not reach a log by accident.
class Setting {
 public:
  Setting& operator=(std::string_view value) {
    value_ = value;
    return *this;
  }

  bool IsSet() const { return !value_.empty(); }

  // Empty when not set.
  const std::string& value() const { return value_; }

  // The value, or the error "the setting servers.config is not set".
  Result<std::string> Require() const;

  // Whether `text` is the value. A setting that is not set matches nothing, not even "".
  bool Matches(std::string_view text) const { return IsSet() && text == value_; }

  // Its path in the settings file. The loader gives every setting its own.
  void set_name(std::string name) { name_ = std::move(name); }

 private:
  std::string value_;
  std::string name_;
};

void MarshalJSON(JsonWriter& writer, const Setting& setting);
Status UnmarshalJSON(const JsonNode& node, Setting& setting);

}  // namespace ovra
