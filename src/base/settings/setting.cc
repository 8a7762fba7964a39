/*
 * Reads and writes a setting as plain JSON text, and turns an unset one into an error that names
 * it.
 */
#include "base/settings/setting.h"

#include "base/value/json.h"

namespace ovra {

Result<std::string> Setting::Require() const {
  if (!IsSet()) return Errorf("the setting %s is not set", name_);
  return value_;
}

void MarshalJSON(JsonWriter& writer, const Setting& setting) { writer.Text(setting.value()); }

Status UnmarshalJSON(const JsonNode& node, Setting& setting) {
  if (!node.Text()) return node.Mismatch("text");
  // Assigns the value only; the name stays.
  setting = *node.Text();
  return {};
}

}  // namespace ovra
