/*
 * Works out how many control counts a stand needs, from rules handed in or from built-in ones
 * chosen by the company that owns the collection. The built-in rules are put together as the same
 * messages as configured ones, so one calculation serves both. Tiers answer for areas under their
 * limits, and a scaling takes over above them: a base count plus a multiple of how many times the
 * divisor goes into the area. A job-type rule without an answer passes the question on to the
 * defaults.
 */
#include "devadav/controlcounts/rules.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string>

#include "base/value/number.h"
#include "org/companies/registry.h"

namespace ovra::controlcounts {
namespace {

using Rules = pb::ConfigControlCountRules;
using JobTypeRule = pb::ConfigControlCountJobTypeRule;
using Tiers = google::protobuf::RepeatedPtrField<pb::ConfigControlCountRule>;

constexpr auto kFloor = pb::CONFIG_CONTROL_COUNT_ROUNDING_MODE_FLOOR;
constexpr auto kRound = pb::CONFIG_CONTROL_COUNT_ROUNDING_MODE_ROUND;

// --- Evaluation

// The tiers are in ascending order.
std::optional<int64_t> CountByTiers(const Tiers& tiers, double area) {
  for (const auto& tier : tiers) {
    // A limit is not part of its own tier: with limits 2 and 10, an area of exactly 2 gets the
    // second count. From the last limit up there is no answer.
    if (area < tier.maxarea()) return tier.count();
  }
  return std::nullopt;
}

std::optional<int64_t> CountByScaling(const pb::ConfigControlCountScaling& scaling, double area) {
  // The negated comparison turns away NaN along with negatives and 0, which is what an unset
  // divisor reads as. No answer, unlike 0, lets the caller go on to the defaults.
  if (!(scaling.divisor() > 0)) return std::nullopt;
  const double quotient = area / scaling.divisor();
  // Any mode but ROUND cuts off the fraction, an unset one included.
  const double steps =
      scaling.roundingmode() == kRound ? std::round(quotient) : std::trunc(quotient);
  // An unset multiplier reads as 0, which taken literally would make the area irrelevant.
  const int32_t multiplier = scaling.multiplier() == 0 ? 1 : scaling.multiplier();
  // The multiplier applies to whole steps: 37 decares with base 4, divisor 10 and multiplier 2
  // make trunc(3.7) = 3 steps, and 3 * 2 + 4 = 10 counts.
  return TruncateToInt64(steps * multiplier + scaling.basecount());
}

std::optional<int64_t> CountBy(const Tiers& tiers, const pb::ConfigControlCountScaling& scaling,
                               double area) {
  if (const auto count = CountByTiers(tiers, area)) return count;
  return CountByScaling(scaling, area);
}

// 0 when the rule does not match. A sub-type says more than a suffix, and both say most.
int Specificity(const JobTypeRule& rule, std::string_view collection, std::string_view sub_type) {
  const bool by_suffix = !rule.collectionsuffix().empty();
  const bool by_sub_type = !rule.subtype().empty();
  if (by_suffix && !collection.ends_with(rule.collectionsuffix())) return 0;
  if (by_sub_type && sub_type != rule.subtype()) return 0;
  // Gives 1 for a suffix, 2 for a sub-type and 3 for both. A rule that names neither ends at 0
  // too, and is never chosen.
  return (by_suffix ? 1 : 0) + (by_sub_type ? 2 : 0);
}

const JobTypeRule* MostSpecificRule(const Rules& rules, std::string_view collection,
                                    std::string_view sub_type) {
  const JobTypeRule* chosen = nullptr;
  int best = 0;
  for (const JobTypeRule& rule : rules.jobtyperules()) {
    // Strictly greater, so among equally specific rules the first in the list stays.
    if (const int specificity = Specificity(rule, collection, sub_type); specificity > best) {
      chosen = &rule;
      best = specificity;
    }
  }
  return chosen;
}

void Sort(Tiers& tiers) {
  // Swaps pointers and not whole messages. Being stable, it keeps tiers with equal limits in the
  // order given, and the first of them wins.
  std::stable_sort(tiers.pointer_begin(), tiers.pointer_end(),
                   [](const auto* a, const auto* b) { return a->maxarea() < b->maxarea(); });
}

// --- The built-in rules

struct Tier {
  double below;
  int32_t count;
};

struct Scaling {
  int32_t base_count;
  double divisor;
  int32_t multiplier;
  pb::ConfigControlCountRoundingMode rounding;
};

void Append(Tiers& tiers, std::initializer_list<Tier> more) {
  for (const Tier& tier : more) {
    auto& added = *tiers.Add();
    added.set_maxarea(tier.below);
    added.set_count(tier.count);
  }
}

// The tiers given, and from there one more count for every 5 decares, up to 20 below 100.
Tiers RisingFrom(std::initializer_list<Tier> first) {
  Tiers tiers;
  Append(tiers, first);
  // The list given must hold at least one tier, as its last count sets the start: after {22.5, 4}
  // come 5 below 27.5, 6 below 32.5 and so on to 19 below 97.5.
  for (int32_t count = tiers.rbegin()->count() + 1; count < 20; ++count) {
    Append(tiers, {{5 * count + 2.5, count}});
  }
  Append(tiers, {{100, 20}});
  return tiers;
}

// The second limit lets exactly 10 decares pass with 4.
Tiers markberedningOtherCustomerTiers() {
  return RisingFrom({{5, 3}, {10.000000001, 4}, {32.5, 6}});
}

pb::ConfigControlCountScaling ToMessage(const Scaling& scaling) {
  pb::ConfigControlCountScaling message;
  message.set_basecount(scaling.base_count);
  message.set_divisor(scaling.divisor);
  message.set_multiplier(scaling.multiplier);
  message.set_roundingmode(scaling.rounding);
  return message;
}

void AddRule(Rules& rules, std::string suffix, std::string sub_type,
             std::initializer_list<Tier> tiers, const Scaling& scaling) {
  JobTypeRule& rule = *rules.add_jobtyperules();
  rule.set_collectionsuffix(std::move(suffix));
  rule.set_subtype(std::move(sub_type));
  Append(*rule.mutable_tiers(), tiers);
  *rule.mutable_scaling() = ToMessage(scaling);
}

Rules BuiltInRulesFor(std::string_view collection) {
  // Forest owners are picked out before the group is tested for. They get 3 even for an area of 0,
  // since no minimum is set.
  if (companies::HasFeature(companies::ByPrefix(collection), companypb::FOREST_OWNER)) {
    Rules rules;
    rules.set_fixedcount(3);
    return rules;
  }
  return companies::IsElvkretsGroupCol(collection) ? DefaultElvkretsGroupRules()
                                                   : DefaultOtherCustomerRules();
}

}  // namespace

int64_t Calculate(Rules rules, std::string_view collection, std::string_view sub_type,
                  double area) {
  // The rules are this call's own copy, so sorting them leaves the caller's message as it was.
  NormalizeRules(rules);
  if (area < rules.minarea()) return 0;
  if (rules.fixedcount() > 0) return rules.fixedcount();
  if (const JobTypeRule* rule = MostSpecificRule(rules, collection, sub_type)) {
    // When the chosen rule has no answer the defaults are next; less specific job-type rules are
    // not tried.
    if (const auto count = CountBy(rule->tiers(), rule->scaling(), area)) return *count;
  }
  return CountBy(rules.defaulttiers(), rules.defaultscaling(), area).value_or(0);
}

void NormalizeRules(Rules& rules) {
  Sort(*rules.mutable_defaulttiers());
  for (JobTypeRule& rule : *rules.mutable_jobtyperules()) Sort(*rule.mutable_tiers());
}

Rules DefaultElvkretsGroupRules() {
  Rules rules;
  rules.set_minarea(1);
  AddRule(rules, "SaaingGeom", "", {{5, 1}}, {1, 50, 1, kFloor});
  // A sub-type rule outweighs the suffix rule of the same collection: at 12 decares
  // "Markberedning" needs 1 + trunc(12 / 50) = 1, while a sub-type without a rule in
  // MarkberedningGeom needs 3 + trunc(12 / 10) = 4.
  AddRule(rules, "", "MarkberedningMedSåing", {{5, 1}}, {1, 50, 1, kFloor});
  AddRule(rules, "", "Markberedning", {{5, 1}}, {1, 50, 1, kFloor});
  AddRule(rules, "PlantingGeom", "", {{2, 1}, {10, 2}}, {2, 10, 1, kFloor});
  AddRule(rules, "UngskogpleieGeom", "", {{2, 2}, {10, 4}}, {4, 10, 2, kFloor});
  AddRule(rules, "ForhandsryddingGeom", "", {{2, 1}, {10, 3}}, {3, 10, 2, kFloor});
  AddRule(rules, "MarkberedningGeom", "", {{2, 1}, {10, 3}}, {3, 10, 1, kFloor});
  // No defaults are set, so job types without a rule above need 0.
  return rules;
}

Rules DefaultOtherCustomerRules() {
  // Carries on from the last tier, 20 below 100: 104.9 gives 10 + round(10.49) = 20, and 105 gives
  // 10 + round(10.5) = 21.
  constexpr Scaling kFrom100Decares = {10, 10, 1, kRound};
  Rules rules;
  rules.set_minarea(0.000000001);  // Only a stand without any area needs none.
  // Added without tiers, which are then filled in through index 0; that holds as long as this is
  // the first rule added.
  AddRule(rules, "MarkberedningGeom", "", {}, kFrom100Decares);
  *rules.mutable_jobtyperules(0)->mutable_tiers() = markberedningOtherCustomerTiers();
  *rules.mutable_defaulttiers() = RisingFrom({{22.5, 4}});
  *rules.mutable_defaultscaling() = ToMessage(kFrom100Decares);
  return rules;
}

int64_t NumCountsRequired(std::string_view collection, std::string_view sub_type, double area) {
  return Calculate(BuiltInRulesFor(collection), collection, sub_type, area);
}

}  // namespace ovra::controlcounts
