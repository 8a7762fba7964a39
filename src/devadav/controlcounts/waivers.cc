#include "devadav/controlcounts/waivers.h"

#include <cmath>

#include "base/log/log.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "devadav/jobs/company.h"
#include "model/collection/read_values.h"
#include "model/messages/values.h"

namespace ovra::controlcounts {
namespace {

using Rule = pb::ConfigControlCountWaiveRule;

constexpr std::string_view kAllDeliveredPlants = "QuantityDeliveredPlants*_Decimal1";
constexpr int kPlantLines = 6;
constexpr double kTolerance = 0.0001;

// Both take null for an attribute without a value. The text is trimmed.
std::string controlCountWaiveStringValue(const pb::PBValue* entry) {
  if (!entry || entry->has_tableval() || entry->has_stringlistval()) return "";
  return std::string(text::TrimSpace(model::PrettyPrint(*entry)));
}

std::optional<double> controlCountWaiveNumericValue(const pb::PBValue* entry) {
  if (entry && entry->has_doubleval()) return entry->doubleval();
  if (entry && entry->has_intval()) return static_cast<double>(entry->intval());
  const auto number =
      text::ParseDouble(text::ReplaceAll(controlCountWaiveStringValue(entry), ",", "."));
  if (!number) return std::nullopt;
  return *number;
}

bool HoldsNumber(const pb::PBValue* entry, double wanted) {
  const std::optional<double> number = controlCountWaiveNumericValue(entry);
  return number && std::abs(*number - wanted) <= kTolerance;
}

bool controlCountWaivePlantingDeliveredPlantsRuleMatches(const Rule& rule,
                                                         const model::Collection& col,
                                                         const pb::PBValues& values) {
  if (!rule.has_numericequals()) return false;
  const auto entry_of = [&](const std::string& name) {
    return model::valueForAttrName(col, values, name).value_or(nullptr);
  };
  bool any_described = false;
  for (int line = 1; line <= kPlantLines; ++line) {
    const pb::PBValue* description = entry_of(Sprintf("plant_type_description_%d", line));
    if (controlCountWaiveStringValue(description).empty()) continue;
    const pb::PBValue* quantity = entry_of(Sprintf("QuantityDeliveredPlants%d_Decimal1", line));
    if (!HoldsNumber(quantity, rule.numericequals())) return false;
    any_described = true;
  }
  return any_described;
}

}  // namespace

bool controlCountsWaivedForConfig(const pb::Config& config, std::string_view geom_collection,
                                  std::string_view geom_global_id,
                                  const std::optional<CurrentSource>& current,
                                  const StoredRecordLookup& lookup) {
  for (const Rule& rule : config.controlcountrules().waivewhen()) {
    const std::string& suffix = rule.collectionsuffix();
    if (suffix.empty() || !geom_collection.ends_with(suffix)) continue;
    const std::string source = controlCountWaiveSourceCollection(geom_collection, rule);
    if (source.empty()) continue;

    if (current && current->collection.Name == source &&
        controlCountWaiveRuleMatchesFeature(rule, current->collection, current->values)) {
      log::Infof("Control count requirement waived for %s/%s by current %s.%s", geom_collection,
                 geom_global_id, source, rule.fieldname());
      return true;
    }

    const Result<syncfeatures::FoundFeature> stored = lookup(geom_global_id, source);
    if (!stored) {
      log::Warnf("Unable to evaluate control count waiver in %s for %s: %v", source, geom_global_id,
                 stored.error());
    } else if (stored->Feature && controlCountWaiveRuleMatchesFeature(rule, *stored->Coll,
                                                                      stored->Feature->values())) {
      log::Infof("Control count requirement waived for %s/%s by persisted %s.%s", geom_collection,
                 geom_global_id, source, rule.fieldname());
      return true;
    }
  }
  return false;
}

std::string controlCountWaiveSourceCollection(std::string_view geom_collection, const Rule& rule) {
  const std::string& source = rule.sourcecollectionsuffix();
  if (source.empty()) return "";
  const std::string prefix = jobs::ForestCompanyPrefix(geom_collection);
  return source.starts_with(prefix) ? source : prefix + source;
}

bool controlCountWaiveRuleMatchesFeature(const Rule& rule, const model::Collection& col,
                                         const pb::PBValues& values) {
  if (rule.fieldname().empty()) return false;
  if (rule.fieldname() == kAllDeliveredPlants) {
    return controlCountWaivePlantingDeliveredPlantsRuleMatches(rule, col, values);
  }
  const Result<const pb::PBValue*> entry = model::valueForAttrName(col, values, rule.fieldname());
  if (!entry) return false;
  if (rule.has_stringequals() &&
      controlCountWaiveStringValue(*entry) != text::TrimSpace(rule.stringequals())) {
    return false;
  }
  if (!rule.has_numericequals()) return rule.has_stringequals();
  return HoldsNumber(*entry, rule.numericequals());
}

}  // namespace ovra::controlcounts
