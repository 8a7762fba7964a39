/*
 * Turns a measure's price settings and its reported work into one amount. The area-priced
 * functions pass straight on to AreaPricedCost, ditch cleaning chooses between metres and hours
 * for itself, and planting adds up carrying, work and plants. Hourly prices take their hours from
 * getHours, and decimal texts end in parseFloat, where one that cannot be read becomes 0. No state
 * is kept between calls, so their order does not matter.
 */
#include "documents/cost/cost.h"

#include "base/log/log.h"
#include "base/text/oqstring.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "base/text/utf8.h"

namespace ovra::cost {
namespace {

// Which measure an area-priced function serves; soil preparation alone traces its inputs.
enum class AreaMeasure { kOther, kMarkberedning };

// What the user typed in place of hours may be anything, a name or a phone number too: a log line
// gives its length.
std::string TypedForLog(std::string_view text) { return text::TextSizeForLog(text); }

double AreaPricedCost(AreaMeasure measure, std::string_view price_model, int64_t price, double area,
                      int64_t hours, std::string_view hours_decimal) {
  // The trace is written before the price model is looked at, so an unknown model leaves two debug
  // lines for this measure and one for the others.
  if (measure == AreaMeasure::kMarkberedning) {
    log::Debugf(
        "Getting markberedning cost or price_model %v, price %v, area %v, hours %v, "
        "hours_decimal2 %v",
        price_model, price, area, hours, TypedForLog(hours_decimal));
  }
  if (price_model == kPerDekar) return area * static_cast<double>(price);
  // The area plays no part here: a price of 600 with 3 whole hours and "2,5" typed gives 600 * 2.5
  // = 1500.
  if (price_model == kTimespris) return static_cast<double>(price) * getHours(hours, hours_decimal);
  log::Debugf("Unknown price model '%v'", price_model);
  return 0;
}

}  // namespace

double parseFloat(std::string_view text) {
  if (text::IsBlank(text)) return 0;
  // Each comma becomes a dot, so a thousands separator is not understood: "1.234,5" turns into
  // "1.234.5", which is no number and ends as 0.
  const Result<double> number = text::ParseFiniteDouble(text::ReplaceAll(text, ",", "."));
  if (!number) {
    log::Warnf("Unable to parse float value: a text of %d characters", text::CharCount(text));
    return 0;
  }
  return *number;
}

double parseFloatWithFallback(std::string_view text, std::string_view fallback) {
  return text::IsBlank(text) ? parseFloat(fallback) : parseFloat(text);
}

double getHours(int64_t hours, std::string_view hours_decimal) {
  // A text that is not blank wins even when it cannot be read: "x" beside 3 whole hours gives 0
  // hours, not 3.
  return text::IsBlank(hours_decimal) ? static_cast<double>(hours) : parseFloat(hours_decimal);
}

double GetForhandsryddingCost(std::string_view price_model, int64_t price, double area,
                              int64_t hours, std::string_view hours_decimal) {
  return AreaPricedCost(AreaMeasure::kOther, price_model, price, area, hours, hours_decimal);
}

double GetMarkberedningCost(std::string_view price_model, int64_t price, double area, int64_t hours,
                            std::string_view hours_decimal) {
  return AreaPricedCost(AreaMeasure::kMarkberedning, price_model, price, area, hours,
                        hours_decimal);
}

double GetUngskogpleieCost(std::string_view price_model, int64_t price, double area, int64_t hours,
                           std::string_view hours_decimal) {
  return AreaPricedCost(AreaMeasure::kOther, price_model, price, area, hours, hours_decimal);
}

double GetSaaingCost(std::string_view price_model, int64_t price, double area, int64_t hours,
                     std::string_view hours_decimal) {
  return AreaPricedCost(AreaMeasure::kOther, price_model, price, area, hours, hours_decimal);
}

double GetSkogskadeCost(std::string_view price_model, int64_t price, double area, int64_t hours,
                        std::string_view hours_decimal) {
  return AreaPricedCost(AreaMeasure::kOther, price_model, price, area, hours, hours_decimal);
}

double GetSproytingCost(std::string_view price_model, int64_t price, double area, int64_t hours,
                        std::string_view hours_decimal) {
  return AreaPricedCost(AreaMeasure::kOther, price_model, price, area, hours, hours_decimal);
}

double GetGrofterenskCost(std::string_view price_model, int64_t price, int64_t meters,
                          int64_t hours, std::string_view hours_decimal) {
  // Both factors are converted before they are multiplied, so a large product cannot overflow
  // int64_t.
  if (price_model == kPerMeter) return static_cast<double>(meters) * static_cast<double>(price);
  if (price_model == kTimespris) return static_cast<double>(price) * getHours(hours, hours_decimal);
  log::Debugf("Unknown price model '%v'", price_model);
  return 0;
}

double GetPlantingCost(const PlantingCostInput& input) {
  double plant_cost = 0;
  for (size_t line = 0; line < 4; ++line) {
    plant_cost += static_cast<double>(input.planted[line]) * parseFloat(input.plant_prices[line]);
  }
  // Exactly 1 charges the carrying; a flag of 2 counts like 0.
  const double carry_cost = input.carry_flag == 1 ? static_cast<double>(input.carry_hour_price) *
                                                        input.hours_carried_plants
                                                  : 0;

  double work_cost = 0;
  if (input.price_model == kTimespris) {
    // By the hour the first work price is the rate and the other three are ignored.
    work_cost = parseFloat(input.work_prices[0]) * getHours(input.hours, input.hours_decimal);
  } else {
    work_cost = static_cast<double>(input.planted[0]) * parseFloat(input.work_prices[0]);
    for (size_t line = 1; line < 4; ++line) {
      work_cost += static_cast<double>(input.planted[line]) *
                   parseFloatWithFallback(input.work_prices[line], input.work_prices[0]);
    }
  }
  // The brackets fix the order of rounding; another grouping can change the last bit of the
  // amount.
  return carry_cost + (work_cost + plant_cost);
}

}  // namespace ovra::cost
