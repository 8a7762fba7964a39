/*
 * Turns the stored fields of the billing records into numbers and labels, and numbers into the
 * text of table cells. The row builders read prices through floatOrZero and floatWithFallback, and
 * the tables print the results through Cell. A price that cannot be read and a plant count that
 * overflows both become 0 with a warning, and Cell prints 0 as empty, so callers have no error to
 * handle.
 */
#include <cmath>

#include "base/format/format.h"
#include "base/log/log.h"
#include "base/text/oqstring.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "documents/billing/cells.h"
#include "documents/billing/records.h"
#include "documents/cost/cost.h"

namespace ovra::billing {
namespace {

// A template, since each record declares its own stand fields. With neither field filled the
// result is "0", not empty, which is why titles such as "B0 Planting 2" occur.
template <class Geom>
std::string StandOf(const Geom& geom) {
  return geom.BESTAND_STR.empty() ? std::to_string(geom.BESTAND) : geom.BESTAND_STR;
}

}  // namespace

// With "2,5" and HOURS 3 the result is 2.5. HOURS is not consulted when the text is filled but
// unreadable.
double OQDoneWork::getHours() const {
  return text::IsBlank(HOURS_DECIMAL2) ? static_cast<double>(HOURS)
                                       : cost::parseFloat(HOURS_DECIMAL2);
}

std::string OQPPlantingGeom::GetStand() const { return StandOf(*this); }
std::string OQPSaaingGeom::GetStand() const { return StandOf(*this); }
std::string OQPForhandsryddingGeom::GetStand() const { return StandOf(*this); }
std::string OQPMarkberedningGeom::GetStand() const { return StandOf(*this); }
std::string OQPUngskogpleieGeom::GetStand() const { return StandOf(*this); }
std::string OQPGjodslingGeom::GetStand() const { return StandOf(*this); }

std::string Cell(double value) {
  // The test is on the exact value, so 0.004 still prints "0.00".
  if (value == 0 || !std::isfinite(value)) return "";
  return Sprintf("%.2f", value);
}

std::string Cell(int64_t value) { return value == 0 ? "" : std::to_string(value); }

int64_t AddPlants(int64_t total, int64_t more) {
  int64_t sum = 0;
  // The builtin reports overflow instead of performing a signed addition that would be undefined.
  if (!__builtin_add_overflow(total, more, &sum)) return sum;
  log::Warnf("A plant count sum overflows 64 bits, using 0");
  return 0;
}

std::string TitleWithStand(std::string_view stand, std::string_view title) {
  return stand.empty() ? std::string(title) : Sprintf("B%v %v", stand, title);
}

std::string JoinPresent(std::string_view a, std::string_view b, std::string_view separator) {
  if (!a.empty() && !b.empty()) return Sprintf("%s%s%s", a, separator, b);
  return std::string(a.empty() ? b : a);
}

double floatOrZero(std::string_view text) {
  if (text.empty()) return 0;
  const std::string replaced = text::ReplaceAll(text, ",", ".");
  const Result<double> number = text::ParseFiniteDouble(replaced);
  if (!number) {
    // The text is whatever was typed in a price field, and the parser's error quotes it.
    log::Warnf("Unable to parse %v: not a finite number", text::TextSizeForLog(replaced));
    return 0;
  }
  return *number;
}

double floatWithFallback(std::string_view text, std::string_view fallback) {
  // Only a blank text takes the fallback; an unreadable one gives 0.
  return text::IsBlank(text) ? floatOrZero(fallback) : floatOrZero(text);
}

std::string plantRefTreeKindLabel(std::string_view refnr, std::string_view tree_kind) {
  return JoinPresent(text::TrimSpace(refnr), text::TrimSpace(tree_kind), " ");
}

void appendPlantRefTreeKindLabel(std::vector<std::string>& labels, std::string_view refnr,
                                 std::string_view tree_kind) {
  // A reference without a tree kind is dropped: "R3" with " " adds nothing.
  if (text::IsBlank(tree_kind)) return;
  std::string label = plantRefTreeKindLabel(refnr, tree_kind);
  if (!label.empty()) labels.push_back(std::move(label));
}

}  // namespace ovra::billing
