/*
 * Cuts a layout into fields and the literal text between them, one element a call. A call looks
 * for a field at the front of the layout, first in the table and then as a fraction, and otherwise
 * gathers characters up to where the next field begins.
 */
#include "base/oqtime/layout_element.h"

#include <algorithm>
#include <optional>

namespace ovra::oqtime::internal {
namespace {

// Where one begins another, the longer comes first.
constexpr Element kElements[] = {
    {"2006", Field::kYear},
    {"01", Field::kMonth},
    {"02", Field::kDay},
    {"15", Field::kHour},
    {"04", Field::kMinute},
    {"05", Field::kSecond},
    {"06", Field::kYear},
    {"03", Field::kHour12},
    {"_2", Field::kDay},
    {"1", Field::kMonth},
    {"2", Field::kDay},
    {"3", Field::kHour12},
    {"4", Field::kMinute},
    {"5", Field::kSecond},
    {"January", Field::kMonthName},
    {"Jan", Field::kMonthName},
    {"Monday", Field::kWeekdayName},
    {"Mon", Field::kWeekdayName},
    {"PM", Field::kMeridiem},
    {"pm", Field::kMeridiem},
    {"MST", Field::kZoneName},
    {"Z07:00", Field::kOffset},
    {"Z0700", Field::kOffset},
    {"Z07", Field::kOffset},
    {"-07:00", Field::kOffset},
    {"-0700", Field::kOffset},
    {"-07", Field::kOffset},
};

// A point or comma and a run of zeros or of nines. No digit may follow, as one does in "02.01".
std::optional<Element> FractionAt(std::string_view layout) {
  if (layout.size() < 2 || (layout[0] != '.' && layout[0] != ',')) return std::nullopt;
  if (layout[1] != '0' && layout[1] != '9') return std::nullopt;
  const size_t end = std::min(layout.find_first_not_of(layout[1], 1), layout.size());
  // In "02.01" the run after the point is "0" and a "1" follows, so the point is a literal and
  // "01" stays the month.
  if (end < layout.size() && layout[end] >= '0' && layout[end] <= '9') return std::nullopt;
  return Element{layout.substr(0, end), Field::kFraction};
}

// Needs a layout that is not empty, as it looks at the first character.
std::optional<Element> FieldAt(std::string_view layout) {
  // Without this, "_2" would match as a day in "log_2006" and leave "006" behind.
  if (layout.starts_with("_2006")) return std::nullopt;  // An underscore and the year.
  for (const Element& element : kElements) {
    if (layout[0] == element.text[0] && layout.starts_with(element.text)) return element;
  }
  return FractionAt(layout);
}

}  // namespace

Element TakeElement(std::string_view& layout) {
  size_t literal_length = 0;
  std::optional<Element> field;
  while (literal_length < layout.size() && !(field = FieldAt(layout.substr(literal_length)))) {
    ++literal_length;
  }
  // A field found behind literal text is left for the next call: "02/01" gives "02", then "/",
  // then "01".
  const Element element =
      field && literal_length == 0 ? *field : Element{layout.substr(0, literal_length)};
  layout.remove_prefix(element.text.size());
  return element;
}

}  // namespace ovra::oqtime::internal
