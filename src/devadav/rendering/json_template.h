// Mustache over the JSON text of a view model: the values that fill its placeholders stand inside
// JSON strings, so they are escaped as such. Any thread may call these.
//
//   ASSIGN_OR_RETURN(std::string json, renderJSONTemplate(R"({"title": "{{name}}"})", {attrs}));
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/mustache/mustache.h"
#include "base/value/value.h"

namespace ovra::rendering {

// The text as it stands within the quotes of a JSON string, with <, > and & as \u003c, \u003e and
// \u0026.
std::string jsonTemplateString(std::string_view text);

// Every text in the value, down through its maps, made JSON-safe. Lists and numbers stay as they
// are.
Value jsonTemplateContext(const Value& value);

// Unescaped Mustache, the first context that has a name winning; each is made JSON-safe first. A
// template that cannot be parsed fails, and so does a render past the bounds of its work.
Result<std::string> renderJSONTemplate(std::string_view source, std::span<const Value> contexts);

// The same for a template that is parsed once and filled many times.
Result<std::string> renderJSONTemplate(const mustache::Template& parsed,
                                       std::span<const Value> contexts);

}  // namespace ovra::rendering
