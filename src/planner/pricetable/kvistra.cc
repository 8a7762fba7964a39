/*
 * Turns the rows of a price table and the contract's data map into figures and display texts,
 * written back into the same map. addKvistraContractFields drives it: it settles who harvests and
 * the price basis, sums the rows with estimatedPriceSummary and, from cost model version 2, takes
 * the costs from the income. Inputs found among the additional fields are copied to the top level
 * as they are read, and later steps use those entries, so the order of steps matters. A text sits
 * beside its number under the same key with "_formatted" added.
 */
#include "planner/pricetable/kvistra.h"

#include <array>
#include <charconv>
#include <cmath>

#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/value/number.h"

namespace ovra::planner {
namespace {

// The last loop of addKvistraContractFields writes a text for each of these that holds a number by
// then. A new cost or total must be listed here to get one.
constexpr std::array<std::string_view, 16> kSummaryKeys = {
    "estimatedMeasuringFeePerCubicMeter",
    "estimatedMeasuringFeeTotal",
    "estimatedRelayingCost",
    "estimatedRelayingCostTotal",
    "estimatedOperationCostTotal",
    "estimatedRiggingCost",
    "otherEstimatedCosts",
    "estimatedForestRoadExcavationCost",
    "estimatedTrackRepairCost",
    "estimatedRoadLandingMeasuresCost",
    "estimatedSignageCost",
    "estimatedManualFellingCost",
    "estimatedTotalCosts",
    "estimatedNetBeforeForestryFund",
    "estimatedForestryFundAmount",
    "estimatedNetAfterForestryFund",
};
// The lump sums of the newer cost model after the per-m³ relaying cost, in the order read.
constexpr std::array<std::string_view, 7> kLumpSums = {
    "estimatedRiggingCost",
    "otherEstimatedCosts",
    "estimatedForestRoadExcavationCost",
    "estimatedTrackRepairCost",
    "estimatedRoadLandingMeasuresCost",
    "estimatedSignageCost",
    "estimatedManualFellingCost",
};

// The text has to be a number to its last character: "250,5" gives 250.5, while "12a" and "1 234"
// give nothing. from_chars also accepts "inf" and "nan", so callers check that the result is
// finite.
std::optional<double> ParseDecimal(std::string_view text) {
  std::string cleaned = text::ReplaceAll(text::TrimSpace(text), ",", ".");
  double number = 0;
  const char* end = cleaned.data() + cleaned.size();
  const auto [at, error] = std::from_chars(cleaned.data(), end, number);
  if (error != std::errc() || at != end || cleaned.empty()) return std::nullopt;
  return number;
}

ValueMap* Additional(ValueMap& data) {
  const auto found = data.find("additionalFields");
  return found == data.end() ? nullptr : found->second.IfMap();
}

// The top-level text, else the additional field's, which is then copied up.
std::string LookupText(ValueMap& data, const std::string& key) {
  // An entry that is empty or not a text counts as missing, so the additional field can still
  // supply the value.
  if (const auto top = data.find(key); top != data.end()) {
    if (const std::string* text = top->second.IfText(); text != nullptr && !text->empty()) {
      return *text;
    }
  }
  if (ValueMap* additional = Additional(data)) {
    if (const auto found = additional->find(key); found != additional->end()) {
      if (const std::string* text = found->second.IfText(); text != nullptr && !text->empty()) {
        // Copied before data is written to, as text points into a map held by data.
        std::string copy = *text;
        data[key] = copy;
        return copy;
      }
    }
  }
  return "";
}

// A number of 0 or more at the top level; else from the additional fields, then copied up.
std::optional<double> CostNumber(ValueMap& data, const std::string& key) {
  // A readable number here settles the matter: -5 gives nothing, even if the additional fields
  // hold 1000. A missing, null or unreadable entry lets the search go on there.
  if (const std::optional<double> top = contractNumber(data, key)) {
    if (*top >= 0) return top;
    return std::nullopt;
  }
  const ValueMap* additional = Additional(data);
  if (additional == nullptr) return std::nullopt;
  const std::optional<double> found = contractNumber(*additional, key);
  if (!found || *found < 0) return std::nullopt;
  // Stored as a number even if the field was a text, so "12,5" becomes 12.5 at the top level.
  data[key] = *found;
  return found;
}

std::optional<double> HeadNumber(const ValueMap& data, std::string_view key) {
  const auto head = data.find("head");
  if (head == data.end() || head->second.IfMap() == nullptr) return std::nullopt;
  const std::optional<double> number = contractNumber(*head->second.IfMap(), key);
  if (!number || *number < 0) return std::nullopt;
  return number;
}

std::string Formatted(std::string_view key) { return std::string(key) + "_formatted"; }

// A sum of the estimate, left out when it runs beyond the range of a double: the map is written
// as JSON, which holds no infinity.
void SetEstimate(ValueMap& data, std::string_view key, double amount) {
  if (std::isfinite(amount)) {
    data[std::string(key)] = amount;
  } else if (const auto found = data.find(key); found != data.end()) {
    // A value left from before would pass for the result and be given a text at the end.
    data.erase(found);
  }
}

}  // namespace

std::string formatKvistraAmount(double amount, int decimals) {
  // The largest double has 309 digits before the point, so 400 characters hold any finite amount
  // with up to 89 decimals.
  std::array<char, 400> buffer{};
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), amount,
                                          std::chars_format::fixed, decimals);
  if (error != std::errc()) return "";
  std::string_view plain(buffer.data(), static_cast<size_t>(end - buffer.data()));
  std::string sign;
  // The sign is set aside before grouping; counted as a digit, it would turn -123 into "- 123".
  if (plain.starts_with('-')) {
    sign = "-";
    plain.remove_prefix(1);
  }
  const size_t point = plain.find('.');
  const std::string_view whole = plain.substr(0, point);
  std::string grouped;
  for (size_t i = 0; i < whole.size(); ++i) {
    // A blank goes in where the digits left are a multiple of three: 1234567 gets one before the 2
    // and one before the 5.
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ' ';
    grouped += whole[i];
  }
  std::string out = sign + grouped;
  if (point != std::string_view::npos) out += "," + std::string(plain.substr(point + 1));
  return out;
}

std::optional<double> contractNumber(const ValueMap& map, std::string_view key) {
  const auto found = map.find(key);
  if (found == map.end() || found->second.IsNull()) return std::nullopt;
  std::optional<double> number;
  if (const int64_t* whole = found->second.IfInt()) {
    number = static_cast<double>(*whole);
  } else if (const double* real = found->second.IfDouble()) {
    number = *real;
  } else if (const std::string* text = found->second.IfText()) {
    number = ParseDecimal(*text);
  }
  if (!number || !std::isfinite(*number)) return std::nullopt;
  return number;
}

std::optional<PriceSummary> estimatedPriceSummary(const std::vector<PriceListContractRow>& rows) {
  double volume = 0;
  double value = 0;
  for (const PriceListContractRow& row : rows) {
    // Skipped before the price is read, so a row without volume may hold an empty or unreadable
    // price.
    if (row.Volume <= 0) continue;
    std::string_view price = text::TrimSpace(row.Price);
    // One asterisk at the end is taken off: "200*" reads as 200, but "*250" stays unreadable.
    if (price.ends_with('*')) price.remove_suffix(1);
    const std::optional<double> number = ParseDecimal(price);
    // One unusable price voids the whole estimate, since skipping the row would give a sum for
    // part of the volume.
    if (!number || !std::isfinite(*number) || *number < 0) return std::nullopt;
    volume += static_cast<double>(row.Volume);
    value += static_cast<double>(row.Volume) * *number;
  }
  // Beyond the range of a double there is no estimate to show, nor one to write as JSON.
  if (volume == 0 || !std::isfinite(value)) return std::nullopt;
  // Weighted by volume: 100 at 300 and 100 at 200 give 50000 in all and 250 on average.
  return PriceSummary{.averagePrice = value / volume, .totalValue = value};
}

std::string asterixTextForPriceTable(const std::vector<PriceListContractRow>& rows) {
  // Unlike the sum, this also looks at rows without volume, and at an asterisk anywhere in the
  // text.
  for (const PriceListContractRow& row : rows) {
    if (row.Price.contains('*')) return "* Basispris ut fra pristabell. ";
  }
  return "";
}

void addKvistraContractFields(ValueMap& data, const std::vector<PriceListContractRow>& rows) {
  // Case and outer blanks are ignored. Another text, or none, means that the buyer harvests.
  const bool owner_produces =
      text::EqualFold(text::TrimSpace(LookupText(data, "productionResponsible")), "Skogeier");
  data["buyerPerformsHarvesting"] = !owner_produces;
  data["timberPurchaseOnly"] = owner_produces;
  if (ValueMap* additional = Additional(data); additional != nullptr && owner_produces) {
    (*additional)["productionResponsible_Skogeier"] = true;
  }

  // Compared exactly, so "fast pris" sets neither flag to true.
  const std::string basis = LookupText(data, "contractPriceBasis");
  data["contractUsesFixedPrice"] = basis == "Fast pris";
  data["contractUsesCurrentPriceList"] = basis == "Gjeldende prisliste ved oppstart av hogst";

  std::optional<double> version = contractNumber(data, "_estimatedCostModelVersion");
  if (!version) {
    if (const ValueMap* additional = Additional(data)) {
      version = contractNumber(*additional, "_estimatedCostModelVersion");
    }
  }
  const bool newer = version.value_or(0) >= 2;

  // The older model shows the given costs without adding them up. This comes before the summary,
  // so they appear even when the rows give no estimate.
  if (!newer && !owner_produces) {
    if (const auto cost = HeadNumber(data, "OperationCost")) {
      data["operationCost_formatted"] = formatKvistraAmount(*cost, 0);
    }
    for (const char* key : {"estimatedRelayingCost", "otherEstimatedCosts"}) {
      if (const auto cost = CostNumber(data, key)) {
        data[Formatted(key)] = formatKvistraAmount(*cost, 0);
      }
    }
  }

  const std::optional<PriceSummary> summary = estimatedPriceSummary(rows);
  if (!summary) return;
  int64_t total_volume = 0;
  for (const PriceListContractRow& row : rows)
    total_volume = SaturatingAdd(total_volume, row.Volume);
  data["estimatedAveragePrice"] = summary->averagePrice;
  data["estimatedTotalIncome"] = summary->totalValue;
  data["estimatedAveragePrice_formatted"] = formatKvistraAmount(summary->averagePrice, 2);
  data["estimatedTotalIncome_formatted"] = formatKvistraAmount(summary->totalValue, 0);
  data["priceListTotalSum_formatted"] = formatKvistraAmount(static_cast<double>(total_volume), 0);
  if (!newer) return;

  if (owner_produces) data["operatingCostsExcluded"] = true;
  // Leaves a number under the key in either case: the one found, or 0 when it is missing, negative
  // or forced. A forced zero overwrites a given cost, so the map agrees with the totals.
  const auto cost = [&](std::string_view key, bool forced_zero) {
    const std::string name(key);
    if (!forced_zero) {
      if (const auto found = CostNumber(data, name)) return *found;
    }
    data[name] = 0.0;
    return 0.0;
  };
  const double measuring = cost("estimatedMeasuringFeePerCubicMeter", false);
  const double relaying = cost("estimatedRelayingCost", owner_produces);
  std::array<double, kLumpSums.size()> lump_sums{};
  for (size_t i = 0; i < kLumpSums.size(); ++i) lump_sums[i] = cost(kLumpSums[i], owner_produces);
  const double operation = owner_produces ? 0 : HeadNumber(data, "OperationCost").value_or(0);
  // Kept optional because 0 and no percentage differ: 0 gives a fund amount of 0, none leaves out
  // the fund and the net after it.
  const std::optional<double> fund_percentage = HeadNumber(data, "ForestryFundPercentage");
  data["estimatedRelayingCost_formatted"] = formatKvistraAmount(relaying, 0);
  data["otherEstimatedCosts_formatted"] =
      formatKvistraAmount(contractNumber(data, "otherEstimatedCosts").value_or(0), 0);
  data["operationCost_formatted"] = formatKvistraAmount(operation, 0);

  const double volume = static_cast<double>(total_volume);
  const double income = summary->totalValue;
  data["hasEstimatedCostSummary"] = true;
  SetEstimate(data, "estimatedMeasuringFeeTotal", measuring * volume);
  SetEstimate(data, "estimatedRelayingCostTotal", relaying * volume);
  SetEstimate(data, "estimatedOperationCostTotal", operation * volume);
  double total_costs = measuring * volume + relaying * volume + operation * volume;
  for (const double sum : lump_sums) total_costs += sum;  // Added in the order of the form.
  SetEstimate(data, "estimatedTotalCosts", total_costs);
  const double net_before = income - total_costs;
  SetEstimate(data, "estimatedNetBeforeForestryFund", net_before);
  if (fund_percentage) {
    // The share is taken of the income, not of the net: 10 percent of 50000 is 5000, however high
    // the costs.
    const double fund = *fund_percentage * income / 100;
    SetEstimate(data, "estimatedForestryFundAmount", fund);
    SetEstimate(data, "estimatedNetAfterForestryFund", net_before - fund);
  }
  // Comes last so that the totals are in place. An estimate that SetEstimate removed is not found
  // here and gets no text.
  for (std::string_view key : kSummaryKeys) {
    if (const auto number = contractNumber(data, key)) {
      data[Formatted(key)] = formatKvistraAmount(*number, 0);
    }
  }
}

}  // namespace ovra::planner
