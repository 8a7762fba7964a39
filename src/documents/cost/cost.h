// What one silviculture measure costs: its price settings (from the measure's planning record)
// applied to the work reported for it (from its done-work record).
//
// Price models are compared exactly: "Per dekar" (per decare of area), "Timespris" (per working
// hour) and "Per meter" (ditch cleaning). Decimal texts, as the field forms store them in fields
// whose names end in "_Decimal2", may use a decimal comma.
//
// Nothing here fails: a text that does not read as a number counts as 0 and is logged as a
// warning, and an unknown price model gives 0 and a debug line. Amounts keep full precision; only
// printing rounds them. Any thread may call these functions.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ovra::cost {

inline constexpr std::string_view kPerDekar = "Per dekar";
inline constexpr std::string_view kPerMeter = "Per meter";
inline constexpr std::string_view kTimespris = "Timespris";

// A blank text is 0. Otherwise "," reads as "." and the text, not trimmed, must be a finite
// decimal number with an optional sign and exponent.
double parseFloat(std::string_view text);
// parseFloat of the fallback when the text is blank.
double parseFloatWithFallback(std::string_view text, std::string_view fallback);
// The decimal hours when they are not blank, else the whole hours.
double getHours(int64_t hours, std::string_view hours_decimal);

// Measures priced by area or by hour.
double GetForhandsryddingCost(std::string_view price_model, int64_t price, double area,
                              int64_t hours, std::string_view hours_decimal);
double GetMarkberedningCost(std::string_view price_model, int64_t price, double area, int64_t hours,
                            std::string_view hours_decimal);
double GetUngskogpleieCost(std::string_view price_model, int64_t price, double area, int64_t hours,
                           std::string_view hours_decimal);
double GetSaaingCost(std::string_view price_model, int64_t price, double area, int64_t hours,
                     std::string_view hours_decimal);
double GetSkogskadeCost(std::string_view price_model, int64_t price, double area, int64_t hours,
                        std::string_view hours_decimal);
double GetSproytingCost(std::string_view price_model, int64_t price, double area, int64_t hours,
                        std::string_view hours_decimal);

// Ditch cleaning, priced by metre or by hour.
double GetGrofterenskCost(std::string_view price_model, int64_t price, int64_t meters,
                          int64_t hours, std::string_view hours_decimal);

// Planting: the measure's prices for its four plant lines and the work done on them.
struct PlantingCostInput {
  std::array<std::string, 4> plant_prices;  // plant_price_Decimal2, plant_price_2_Decimal2, ...
  std::string price_model;                  // Only "Timespris" is known; else per plant.
  int64_t carry_flag = 0;                  // forestowner_covers_cost_for_300_m_Boolean; 1 to charge
  int64_t carry_hour_price = 0;            // hour_price_to_carry_plants
  std::array<std::string, 4> work_prices;  // work_price_Decimal2, work_price_2_Decimal2, ...
  std::array<int64_t, 4> planted = {};     // Plants of each line.
  int64_t hours = 0;
  std::string hours_decimal;
  double hours_carried_plants = 0;
};

// Carrying + (work + plants). The plants count under every price model. Per plant, a line
// without a work price of its own costs the work price of line 1.
double GetPlantingCost(const PlantingCostInput& input);

}  // namespace ovra::cost
