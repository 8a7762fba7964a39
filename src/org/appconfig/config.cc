#include "org/appconfig/config.h"

#include <set>

#include "base/log/log.h"
#include "org/appconfig/overrides.h"

namespace ovra::appconfig {

void Config::ApplyOverrides(int64_t build) { ApplyOverridesForBuild(*this, build); }

bool Config::UseStagingForBuild(int64_t build) const {
  log::Debugf("Config staging version %v, build number %v", StagingOrgConfigVersion, build);
  return StagingOrgConfigVersion > 0 && StagingOrgConfigVersion <= build;
}

bool Config::IsVsysIDContractorEnabled(std::string_view org_num) const {
  if (!Feature || org_num.empty()) return false;
  for (const VsysIDContractor& contractor : Feature->VsysIDContractors) {
    if (contractor.OrgNum == org_num) return contractor.Enabled;
  }
  return false;
}

std::vector<std::string> Config::VsysIDContractorOrgNums() const {
  if (!Feature) return {};
  std::set<std::string> numbers;
  for (const VsysIDContractor& contractor : Feature->VsysIDContractors) {
    if (contractor.Enabled && !contractor.OrgNum.empty()) numbers.insert(contractor.OrgNum);
  }
  return {numbers.begin(), numbers.end()};
}

}  // namespace ovra::appconfig
