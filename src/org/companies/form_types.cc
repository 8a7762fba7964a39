/*
 * Works out which app feature and collection serve each API form type for a company. The company
 * is first matched by number against a few registry rows; ulvmark has a fixed answer, and the
 * others are derived from features through a rule table. The two finders search that same list, so
 * a change to the rules reaches them too.
 */
#include "org/companies/form_types.h"

#include "org/companies/registry.h"

namespace ovra::companies {
namespace {

using enum companypb::CompanyFeature;

constexpr char kHarvesterPre[] = "harvester-pre-production";
constexpr char kForwarderPre[] = "forwarder-pre-production";
constexpr char kHarvesterPost[] = "harvester-post-production";
constexpr char kForwarderPost[] = "forwarder-post-production";

std::vector<FormTypeMapping> DerivedMappings(const Company& company) {
  const auto has = [&](CompanyFeature feature) { return HasFeature(&company, feature); };
  const bool group = has(GROUP_TJODLA);
  const bool post_check = has(POST_HARVESTER_CHECK);  // Decides for the forwarder too.
  // In the group both machines share one collection: tjodlund has the check and gets
  // TLEgenkontroll, elvskar lacks it and gets EVWorkReport.
  const char* const shared_form = post_check ? "Egenkontroll" : "WorkReport";

  // Rules that apply are answered in table order. The post-production rules appear twice, but
  // `group` and `!group` exclude each other, so no form type is answered twice.
  const struct {
    bool applies;
    const char* form_type;
    const char* app_feature;
    const char* collection;
  } rules[] = {
      {has(PRE_HARVESTER_CHECK), kHarvesterPre, "PRE_HARVESTER_CHECK", "PreHarvesterCheck"},
      {has(PRE_FORWARDER_CHECK), kForwarderPre, "PRE_FORWARDER_CHECK", "PreForwarderCheck"},
      {group, kHarvesterPost, "EgenkontrollShared", shared_form},
      {group, kForwarderPost, "EgenkontrollShared", shared_form},
      {!group && post_check, kHarvesterPost, "EgenkontrollHogst", "EgenkontrollHogst"},
      {!group && post_check, kForwarderPost, "EgenkontrollLass", "EgenkontrollLass"},
      {has(REMAINING_TASKS), "remaining-tasks", "REMAINING_TASKS", "RemainingTask"},
      {has(OPERATING_COST_ESTIMATE), "operating-cost-estimate", "OPERATING_COST_ESTIMATE",
       "OperatingCostEstimate"},
  };
  std::vector<FormTypeMapping> mappings;
  for (const auto& rule : rules) {
    if (!rule.applies) continue;
    mappings.push_back({rule.form_type, rule.app_feature, company.prefix() + rule.collection});
  }
  return mappings;
}

}  // namespace

std::vector<FormTypeMapping> FormTypeMappings(const Company* company) {
  if (company == nullptr) return {};
  // Comes before the derivation, so ulvmark's features play no part in its answer.
  if (IsCompany(*company, {&Ulvmark()})) return {{"incident", "Incidents", "UMIncident"}};
  // For these the number decides, whatever features the given record lists.
  for (const Company* row : {&Tjodlund(), &Elvheim(), &Elvskar()}) {
    // Passes the registry's row and not the given record, so the prefix comes from the row too. A
    // record without a number matches none and is derived from its own features.
    if (IsCompany(*company, {row})) return DerivedMappings(*row);
  }
  return DerivedMappings(*company);
}

std::optional<FormTypeMapping> FindFormTypeMapping(const Company* company,
                                                   std::string_view api_form_type) {
  for (FormTypeMapping& mapping : FormTypeMappings(company)) {
    // Compares exactly, so "Incident" does not find "incident". Moving is fine because the list is
    // a temporary of this call.
    if (mapping.APIFormType == api_form_type) return std::move(mapping);
  }
  return std::nullopt;
}

std::string CollectionForAPIFormType(const Company* company, std::string_view api_form_type) {
  // A null company and an unknown form type both end here as an empty mapping, and so as the empty
  // text.
  return FindFormTypeMapping(company, api_form_type).value_or(FormTypeMapping()).Collection;
}

}  // namespace ovra::companies
