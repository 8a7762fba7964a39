#include "org/syncconfig/built_in.h"

#include "base/log/log.h"
#include "base/settings/settings.h"
#include "org/companies/registry.h"
#include "org/geomjobtypes/job_types.h"
#include "org/syncconfig/tables.h"

namespace ovra::syncconfig {

std::vector<std::string> filterOrgNums(std::string_view app_name,
                                       std::span<const std::string> org_nums) {
  if (app_name != kAdminAppName) return {org_nums.begin(), org_nums.end()};
  std::vector<std::string> kept;
  for (const std::string& org_num : org_nums) {
    if (!companies::HasZedaVudav(org_num)) {
      log::Warnf("Org %v not valid for %v", org_num, app_name);
    } else if (kept.empty()) {
      kept.push_back(org_num);
    } else {
      log::Warnf("Only allowing one org for %v, skipping %v", app_name, org_num);
      break;
    }
  }
  return kept;
}

Result<SyncConfig> HardCodedSyncConfig(std::string_view app_name, bool is_test,
                                       std::span<const std::string> org_nums,
                                       const ServerFeatureAccess& access) {
  SyncConfig config{.IsBeta = is_test,
                    .AppName = std::string(app_name),
                    .OrgNums = filterOrgNums(app_name, org_nums)};
  if (app_name == kAdminAppName) return zedavudavSyncConfig(std::move(config), access);
  return devadavSyncConfig(std::move(config));
}

bool IsSkogfondEnabled(bool is_test, std::string_view org_num, const ServerFeatureAccess& access) {
  if (!companies::HasSkogfond(org_num)) return false;
  if (is_test) return true;
  const auto features = access.find(std::string(org_num));
  return features != access.end() && features->second.contains(kSkogfondFeature) &&
         features->second.at(kSkogfondFeature);
}

AllFeatureAccessConfigs defaultAllFeatureAccessConfigs() {
  AllFeatureAccessConfigs entries = {{
      .OrgNum = GetSettings().Organisations.BuiltInForestOwnerOrgId.value(),
      .Collections = {"HVRegistreringerPunkt", "HVRegistreringerLinjer", "HVRegistreringerFlater",
                      "HVPTommerdrift", "HWRegistreringerPunkt", "HWRegistreringerLinjer",
                      "HWRegistreringerFlater", "HWPTommerdrift"},
      .OwnerCountRegistrationCollections = {"HVRAravadaded", "HWRAravadaded"},
  }};
  for (auto& entry : companyOwnerSluttrapportAccessConfigs()) entries.push_back(std::move(entry));
  return entries;
}

AllFeatureAccessConfigs companyOwnerSluttrapportAccessConfigs() {
  AllFeatureAccessConfigs entries;
  for (const auto& company : companies::CompanyRegistry().companies()) {
    const std::string& prefix = company.prefix();
    if (!companies::HasFeature(&company, companypb::ZEDAVUDAV) || prefix.empty()) continue;
    auto read_only = geomjobtypes::AllSluttrapportCollectionPatterns(prefix);
    read_only.push_back(prefix + "DoneWork");
    entries.push_back({.OrgNum = company.orgnum(),
                       .Collections = {prefix + "Sluttrapport"},
                       .DisablePushCollections = std::move(read_only),
                       .SyncOnly = true});
  }
  return entries;
}

}  // namespace ovra::syncconfig
