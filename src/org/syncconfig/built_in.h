// The sync configurations that are built into the apps. Any thread may call these.
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "org/syncconfig/sync_config.h"

namespace ovra::syncconfig {

// Every other name is that of a field app.
inline constexpr char kAdminAppName[] = "Zedavudav";

// By organisation number, the features that its configuration turns on for the user.
using ServerFeatureAccess = std::map<std::string, std::map<std::string, bool>>;
inline constexpr char kSkogfondFeature[] = "Skogfond";

// The forest-fund collections of a company, after its prefix: the application, then its measures
// in the order their costs are added up.
inline constexpr std::string_view kForestFundCollections[] = {
    "Skogfond",
    "SkogfondNyplanting",
    "SkogfondSuppleringsplanting",
    "SkogfondMarkberedning",
    "SkogfondForhandsryddTynning",
    "SkogfondGrofteBekkerensk",
    "SkogfondSaaing",
    "SkogfondSkogskade",
    "SkogfondUngskogpleie",
};

// The app's collections. In a test build every bucket ends with "-test".
//
// The admin app works for one organisation, the first that may use it, and fails when there is
// none. A field app's table never fails, and is in the current language.
Result<SyncConfig> HardCodedSyncConfig(std::string_view app_name, bool is_test,
                                       std::span<const std::string> org_nums,
                                       const ServerFeatureAccess& access = {});

// The organisations that the app works for. Those that it passes over are warned of.
std::vector<std::string> filterOrgNums(std::string_view app_name,
                                       std::span<const std::string> org_nums);

// Whether the organisation has the forest fund. Outside test builds it must also be turned on.
bool IsSkogfondEnabled(bool is_test, std::string_view org_num, const ServerFeatureAccess& access);

// The field app's entries: the built-in forest owner's, then one for each company with the admin
// app, which may read all the end reports of its jobs.
AllFeatureAccessConfigs defaultAllFeatureAccessConfigs();

// The field app's session collection, push only, named `collection` (a company prefix and
// "Session"): for an app whose own configuration has none.
pb::ConfigSyncCollection FieldSessionCollection(std::string_view collection, bool is_test);
AllFeatureAccessConfigs companyOwnerSluttrapportAccessConfigs();

}  // namespace ovra::syncconfig
