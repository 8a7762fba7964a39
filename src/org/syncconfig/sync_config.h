// Which collections one app syncs for one login, and how that is expanded into the final list.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/value/record.h"
#include "org/orgconfig/sync_collections.h"
#include "schema/json/message_json.h"
#include "schema/messages/messages.h"

namespace ovra::syncconfig {

// As the whole text of a filter value, these stand for the user's organisation numbers and access
// grants.
inline constexpr char kOrgNumPlaceholder[] = "{{orgNum}}";
inline constexpr char kAccessGrantsPlaceholder[] = "{{accessGrants}}";

// One organisation's access to whole collections.
struct AllFeatureAccessConfig {
  std::string OrgNum;                                          // When empty, the entry is nobody's.
  std::vector<std::string> Collections;                        // Synced in full, and read-only.
  std::vector<std::string> DisablePushCollections;             // Filtered as usual, but read-only.
  bool SyncOnly = false;                                       // Leaves the map alone.
  std::vector<std::string> OwnerCountRegistrationCollections;  // Where the owner may count.
};
RECORD(AllFeatureAccessConfig) = {
    FIELD(OrgNum, "orgNum"),
    FIELD(Collections, "collections"),
    FIELD(DisablePushCollections, "disablePushCollections", kOmitEmpty),
    FIELD(SyncOnly, "syncOnly", kOmitEmpty),
    FIELD(OwnerCountRegistrationCollections, "ownerCountRegistrationCollections", kOmitEmpty),
};

using AllFeatureAccessConfigs = std::vector<AllFeatureAccessConfig>;

struct BuiltSyncConfig {
  orgconfig::ConfigSyncCollections collections;  // Each has a sync filter, if only an empty one.
  AllFeatureAccessConfigs all_feature_access;    // The entries of the user's organisations.
};

struct SyncConfig {
  bool IsBeta = false;
  std::vector<pb::ConfigSyncCollection> CollectionTemplates;  // One of each per company prefix.
  std::vector<pb::ConfigSyncCollection> Collections;          // Used under their own names.
  std::string AppName;
  std::vector<std::string> OrgNums;
  AllFeatureAccessConfigs OrganizationsWithAccessToAllFeatures;
  std::vector<std::string> AccessGrants;
  std::vector<std::string> AccessGrantsPrefixes;  // The companies whose filters use the grants.

  // The fixed collections, then the templates for each prefix, with their placeholders resolved.
  // Those that the user may see in full come last. The result shares nothing with this object.
  BuiltSyncConfig Build(std::span<const std::string> prefixes) const;
};
RECORD(SyncConfig) = {
    FIELD(IsBeta, "isBeta"),
    FIELD(CollectionTemplates, "collectionTemplates"),
    FIELD(Collections, "collections"),
    FIELD(AppName, "appName"),
    FIELD(OrgNums, "orgNums"),
    FIELD(OrganizationsWithAccessToAllFeatures, "organizationsWithAccessToAllFeatures"),
    FIELD(AccessGrants, "accessGrants", kOmitEmpty),
    FIELD(AccessGrantsPrefixes, "accessGrantsPrefixes", kOmitEmpty),
};

// One grant for each distinct number. A number that cannot have one is warned of and skipped.
std::vector<std::string> AccessGrantTokens(std::span<const std::string> org_nums,
                                           std::string_view role);

}  // namespace ovra::syncconfig
