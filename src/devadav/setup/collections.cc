/*
 * Builds the sync configuration for a user from the app's built-in table, the organisation numbers
 * and the company registry. For the admin app it first works out which organisations give this
 * user the kSkogfondFeature, since the table is made with that answer. Access grants are then
 * filled in, and last the table is built for a set of company prefixes. An error in making the
 * table, or an empty result, fails the whole call.
 */
#include "devadav/setup/collections.h"

#include <string_view>
#include <utility>

#include "base/log/log.h"
#include "base/text/lists.h"
#include "org/accesscontrol/access_grant.h"
#include "org/companies/registry.h"
#include "org/orgconfig/app_settings.h"
#include "org/orgconfig/client.h"
#include "org/syncconfig/built_in.h"

namespace ovra::appsetup {
namespace {

using syncconfig::kSkogfondFeature;

constexpr char kFieldAppName[] = "Vozuvarora";

// The apps that are not listed have no access grants.
constexpr std::pair<std::string_view, std::string_view> kRoleOfApp[] = {
    {"OvraLOGG", accesscontrol::kRoleContractor},
    {kFieldAppName, accesscontrol::kRoleContractor},
    {"OvraPlan", accesscontrol::kRolePlanner},
};

Result<orgconfig::ConfigPtr> plannerOrgConfigForZedaVudav(const appstate::Snapshot& app,
                                                          std::string_view org_num) {
  ASSIGN_OR_RETURN(const std::string file,
                   orgconfig::PlannerConfigFileForOrgNum(org_num, !app.config().Prod, false));
  return orgconfig::OrgConfigNamed(file + ".json", app.env().configClient->Host(),
                                   app.shared_store());
}

// One match is enough, on either the email or the mobile number. An empty login is skipped, so a
// user who lacks one of them is judged by the other alone.
bool orgConfigFeatureEnabledForUser(const pb::Config& config, std::string_view feature,
                                    const pb::PBUser& user) {
  const auto enabled_for = [&](const std::string& login) {
    return !login.empty() && orgconfig::IsFeatureEnabledForUser(config, feature, login);
  };
  return enabled_for(user.email()) || enabled_for(user.mobilenumber());
}

// The checks that need no configuration come first, so it is loaded only in production and only
// for a company that has the feature. If it cannot be loaded the answer is no, and the set-up goes
// on without the feature.
bool MayUseSkogfond(const appstate::Snapshot& app, std::string_view org_num,
                    const pb::PBUser& user) {
  if (!companies::HasSkogfond(org_num)) return false;
  if (!app.config().Prod) return true;
  const Result<orgconfig::ConfigPtr> config = plannerOrgConfigForZedaVudav(app, org_num);
  if (config) return orgConfigFeatureEnabledForUser(**config, kSkogfondFeature, user);
  log::Warnf("Unable to load org config for %v while checking %v feature access: %v", org_num,
             kSkogfondFeature, config.error());
  return false;
}

syncconfig::ServerFeatureAccess serverFeatureAccessForSetup(
    const appstate::Snapshot& app, const std::vector<std::string>& org_nums,
    const pb::PBUser& user) {
  if (app.config().AppName != syncconfig::kAdminAppName) return {};
  syncconfig::ServerFeatureAccess access;
  // Numbers that the app cannot set up are dropped first, which spares loading their
  // configuration. Only a yes is entered: an organisation without the feature has no entry at all.
  for (const std::string& org_num : syncconfig::filterOrgNums(app.config().AppName, org_nums)) {
    if (MayUseSkogfond(app, org_num, user)) access[org_num][kSkogfondFeature] = true;
  }
  return access;
}

std::vector<std::string> PrefixesWith(companies::CompanyFeature feature) {
  return companies::Prefixes(companies::FilterByFeature(companies::CompanyRegistry(), feature));
}

// A contractor may be given jobs by any company that plans them in the admin app.
std::vector<std::string> companyPrefixesForSyncConfig(const syncconfig::SyncConfig& config) {
  // The organisation numbers play no part for this app, which gets the prefix of each company with
  // the feature.
  if (config.AppName == kFieldAppName) return PrefixesWith(companypb::ZEDAVUDAV);
  std::vector<std::string> prefixes;
  for (const companies::Company& company : companies::CompanyRegistry().companies()) {
    // Companies may share a number, and each then adds its prefix: two rows with the same number
    // give two prefixes. A company without a number is skipped, so an empty string in the list
    // cannot match it.
    if (!company.orgnum().empty() && text::ContainsString(config.OrgNums, company.orgnum())) {
      prefixes.push_back(company.prefix());
    }
  }
  return prefixes;
}

}  // namespace

Result<syncconfig::BuiltSyncConfig> CollectionsToSync(const appstate::Snapshot& app,
                                                      const std::vector<std::string>& org_nums,
                                                      const pb::PBUser& user) {
  const std::string& app_name = app.config().AppName;
  ASSIGN_OR_RETURN(
      syncconfig::SyncConfig config,
      syncconfig::HardCodedSyncConfig(app_name, !app.config().Prod, org_nums,
                                      serverFeatureAccessForSetup(app, org_nums, user)));
  // An app that is not in the table keeps the access grants that its configuration came with.
  for (const auto& [name, role] : kRoleOfApp) {
    if (name == app_name) config.AccessGrants = syncconfig::AccessGrantTokens(org_nums, role);
  }
  // Unlike the tokens above, these prefixes are set whatever the app is.
  config.AccessGrantsPrefixes = PrefixesWith(companypb::ACCESS_GRANTS);

  // The prefixes are worked out from the finished configuration, by its own app name and
  // organisation numbers, so this has to follow HardCodedSyncConfig.
  syncconfig::BuiltSyncConfig built = config.Build(companyPrefixesForSyncConfig(config));
  // Without this error, PlanLogin would go on to make a login that syncs nothing.
  if (built.collections.empty()) return Errorf("missing sync config");
  return built;
}

}  // namespace ovra::appsetup
