/*
 * Fills a Mustache template that is itself JSON text, by escaping the values for JSON before an
 * unescaped render.
 */
#include "devadav/rendering/json_template.h"

#include <utility>
#include <vector>

#include "base/mustache/mustache.h"
#include "base/value/json.h"

namespace ovra::rendering {

std::string jsonTemplateString(std::string_view text) {
  auto quoted = ToJson(Value(text));
  if (!quoted || quoted->size() < 2) return std::string(text);
  // Drops the quotes that ToJson puts around a text: a"b becomes "a\"b" and then a\"b.
  return quoted->substr(1, quoted->size() - 2);
}

Value jsonTemplateContext(const Value& value) {
  if (const std::string* text = value.IfText()) return jsonTemplateString(*text);
  if (const ValueMap* map = value.IfMap()) {
    ValueMap safe;
    // Keys stay as they are, since the template looks values up by them.
    for (const auto& [key, entry] : *map) safe.emplace(key, jsonTemplateContext(entry));
    return safe;
  }
  return value;
}

Result<std::string> renderJSONTemplate(std::string_view source, std::span<const Value> contexts) {
  ASSIGN_OR_RETURN(const mustache::Template parsed, mustache::Template::Parse(source));
  return renderJSONTemplate(parsed, contexts);
}

Result<std::string> renderJSONTemplate(const mustache::Template& parsed,
                                       std::span<const Value> contexts) {
  std::vector<Value> safe;
  safe.reserve(contexts.size());
  for (const Value& context : contexts) safe.push_back(jsonTemplateContext(context));
  // Raw mode, as HTML escaping would turn \" into \&quot;, which is not valid JSON.
  return parsed.Render(std::span<const Value>(safe), mustache::Mode::kRaw);
}

}  // namespace ovra::rendering
