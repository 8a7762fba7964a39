// Mustache templates over Value.
//
//   ASSIGN_OR_RETURN(std::string title, mustache::Render("{{name}} ({{area}} daa)", attributes));
//
// Variables, sections, inverted sections, comments, dotted names, "." and changes of delimiters are
// understood. There are no partials and no lambdas.
//
//  - A value is shown in its printed form (Value::String); a missing name and null show nothing.
//  - False are: missing, null, false, "", 0 and an empty list.
//  - A record becomes a context through ToValue() (declared names) or ToJsonValue() (JSON keys).
//  - The work of one render is bounded, since sections nested over lists repeat their contents
//    the product of the lists' lengths times: past kMaxRenderSteps tags and texts, or past
//    kMaxRenderBytes of output, rendering stops with an error.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/value/value.h"

namespace ovra::mustache {

inline constexpr size_t kMaxRenderSteps = 10'000'000;
inline constexpr size_t kMaxRenderBytes = 64 << 20;

enum class Mode {
  kEscapeHtml,  // {{name}} escapes & < > " and '; {{{name}}} and {{&name}} do not.
  kRaw,         // Nothing is escaped.
};

// A parsed template. It is immutable, cheap to copy, and may be shared between threads.
class Template {
 public:
  // The error names the line and the fault: "line 3: section rows has no closing tag".
  static Result<Template> Parse(std::string_view source);

  // Fails only past the bounds on the work of one render.
  Result<std::string> Render(const Value& context, Mode mode = Mode::kEscapeHtml) const;

  // With several root contexts, the first that has a name wins. A ValueList could be either one
  // context or several, so pass it as Value(list) or std::span(list).
  Result<std::string> Render(std::span<const Value> contexts, Mode mode = Mode::kEscapeHtml) const;

 private:
  struct Parsed;
  explicit Template(std::shared_ptr<const Parsed> parsed);

  std::shared_ptr<const Parsed> parsed_;
};

// What kEscapeHtml makes of a value's text.
std::string EscapeHtml(std::string_view text);

// Parses and renders in one step.
Result<std::string> Render(std::string_view source, const Value& context,
                           Mode mode = Mode::kEscapeHtml);
Result<std::string> Render(std::string_view source, std::span<const Value> contexts,
                           Mode mode = Mode::kEscapeHtml);

}  // namespace ovra::mustache
