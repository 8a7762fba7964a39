// The look-ups and predicates of registry.h.
#include <algorithm>

#include "base/log/log.h"
#include "base/text/unicode.h"
#include "org/companies/registry.h"
#include "schema/json/message_json.h"

namespace ovra::companies {
namespace {

using enum companypb::CompanyFeature;

// Scans in registry order, so the earliest row wins when several match. The pointer leads into the
// registry and stays valid after the settings change.
template <class Predicate>
const Company* FirstWhere(Predicate matches) {
  for (const Company& company : CompanyRegistry().companies()) {
    if (matches(company)) return &company;
  }
  return nullptr;
}

// A row whose number is not set holds an empty one, so an empty `org_num` would match it without
// the first check.
bool HasNumber(const Company& company, std::string_view org_num) {
  return !org_num.empty() && company.orgnum() == org_num;
}

}  // namespace

const Company* ByOrgNum(std::string_view org_num) {
  if (org_num.empty()) return nullptr;
  return FirstWhere([&](const Company& row) { return text::EqualFold(row.orgnum(), org_num); });
}

const Company* ByPrefix(std::string_view name) {
  if (name.empty()) return nullptr;
  // A name of one character is compared as it is and cannot equal a two-letter prefix. "EVStand"
  // is cut to "EV"; letter case counts.
  return FirstWhere([&](const Company& row) { return row.prefix() == name.substr(0, 2); });
}

std::string PrefixForOrgNum(std::string_view org_num) {
  const Company* company = FirstWhere([&](const Company& row) { return HasNumber(row, org_num); });
  return company ? company->prefix() : "";
}

std::string OrgNumForPrefix(std::string_view name) {
  const Company* company = ByPrefix(name);
  return company ? company->orgnum() : "";
}

std::string ConfigFileForOrgNum(std::string_view org_num) {
  const Company* company = ByOrgNum(org_num);
  // A listed row without a configuration name gives the empty text; "default" is only for numbers
  // that are not found.
  return company ? company->configname() : "default";
}

ValueMap ContractJsonForOrgNum(std::string_view org_num) {
  const Company* company = ByOrgNum(org_num);
  if (company == nullptr) return {};
  auto fields = StructToMap(*company);
  if (!fields) {
    // A failed conversion is logged and then looks to the caller like an organisation that is not
    // listed.
    log::Errorf("Unable to marshal company: %v", fields.error());
    return {};
  }
  return *std::move(fields);
}

bool OrgHasFeature(std::string_view org_num, CompanyFeature feature) {
  // Number and feature are tested together, so if two rows shared a number, the feature on either
  // would do.
  return nullptr != FirstWhere([&](const Company& row) {
           return HasNumber(row, org_num) && HasFeature(&row, feature);
         });
}

bool HasVsys(std::string_view org_num) {
  // An empty number is found by no row, so it counts as not listed and gives true.
  return ByOrgNum(org_num) == nullptr || OrgHasFeature(org_num, HAS_VSYS);
}

bool HasStandFata(std::string_view org_num) { return OrgHasFeature(org_num, HAS_STAND_DATA); }
// Differs from HasStandFata() for ownerH, which has FOREST_OWNER but not HAS_STAND_DATA; estateC
// has both.
bool HasStandData(std::string_view org_num) { return IsForestOwner(org_num); }
bool IsForestOwner(std::string_view org_num) { return OrgHasFeature(org_num, FOREST_OWNER); }
bool HasSkogfond(std::string_view org_num) { return OrgHasFeature(org_num, SKOGFOND); }
bool HasZevireriredare(std::string_view org_num) {
  return OrgHasFeature(org_num, HAS_ZEVIRERIREDARE);
}
bool HasZedaVudav(std::string_view org_num) { return OrgHasFeature(org_num, ZEDAVUDAV); }
bool IsTjodla(std::string_view org_num) { return OrgHasFeature(org_num, GROUP_TJODLA); }
bool HasPlantSale(std::string_view org_num) {
  return OrgHasFeature(org_num, SILVICULTURE_PLANT_SALE);
}

std::vector<std::string> FilterZedaVudavOrgNums(std::span<const std::string> org_nums) {
  std::vector<std::string> admitted;
  // The registry is the outer loop, which gives the result its order. Swapping the loops would
  // return the numbers in the caller's order.
  for (const Company& company : CompanyRegistry().companies()) {
    if (!HasFeature(&company, ZEDAVUDAV)) continue;
    for (const std::string& org_num : org_nums) {
      if (HasNumber(company, org_num)) admitted.push_back(org_num);
    }
  }
  return admitted;
}

bool isCollectionOwner(std::span<const std::string> org_nums, std::string_view collection) {
  // An empty collection name would otherwise equal the prefix of a row that has none.
  if (collection.size() < 2) {
    log::Errorf("Bad collection name in userIsPartOfCompanyOwningCollection: '%v'", collection);
    return false;
  }
  return std::ranges::any_of(org_nums, [&](const std::string& org_num) {
    // Goes from number to row to prefix, ignoring letter case in the number. Unlisted numbers are
    // passed over, and the first match ends the search.
    const Company* company = ByOrgNum(org_num);
    return company != nullptr && company->prefix() == collection.substr(0, 2);
  });
}

bool IsElvkretsGroupCol(std::string_view collection) {
  // ByPrefix() gives null for an unknown or too short name, and HasFeature() turns that into
  // false, so nothing is logged here.
  return HasFeature(ByPrefix(collection), GROUP_ELVKRETS);
}

}  // namespace ovra::companies
