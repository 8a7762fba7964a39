// Small operations on the messages of organisations, user settings, the map and the configuration.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "schema/messages/messages.h"

namespace ovra::model {

std::vector<std::string> OrgNums(const pb::PBOrganizations& organizations);

// Whether the organisation has that number, or a name that contains `name` in any letter case. An
// empty argument matches nothing, but two empty ones match every organisation.
bool Matches(const pb::PBOrganization& organization, std::string_view org_num,
             std::string_view name);

// False for an organisation that is not listed.
bool HasAdmin(const pb::PBOrgsHasAdmin& orgs, std::string_view org_num);

// The first setting with the id, or null.
const pb::PBSetting* GetSetting(const pb::PBSettings& settings, std::string_view id);

// Sets the minimum scale of every layer but the base layers.
void ApplyMinScaleOverride(pb::PBMapViewModel& map, int64_t min_scale);

// The list of search values, followed by the single one unless that is empty or in the list.
std::vector<std::string> GetAllSearchFieldValues(
    const pb::ConfigCustomConfigObjectsCountOperation& operation);
std::vector<std::string> GetAllSearchFieldValues(
    const pb::ConfigCustomConfigObjectsUpdateReaction& reaction);

}  // namespace ovra::model
