#include "model/collection/message_queries.h"

#include "base/log/log.h"
#include "base/text/lists.h"
#include "base/text/unicode.h"

namespace ovra::model {
namespace {

std::vector<std::string> ListAndSingle(const google::protobuf::RepeatedPtrField<std::string>& list,
                                       const std::string& single) {
  std::vector<std::string> all(list.begin(), list.end());
  if (!single.empty() && !text::ContainsString(all, single)) all.push_back(single);
  return all;
}

}  // namespace

std::vector<std::string> OrgNums(const pb::PBOrganizations& organizations) {
  std::vector<std::string> org_nums;
  for (const pb::PBOrganization& organization : organizations.organizations()) {
    org_nums.push_back(organization.orgnum());
  }
  return org_nums;
}

bool Matches(const pb::PBOrganization& organization, std::string_view org_num,
             std::string_view name) {
  if (org_num.empty() && name.empty()) return true;
  if (!org_num.empty() && organization.orgnum() == org_num) return true;
  return !name.empty() && text::ToLower(organization.name()).contains(text::ToLower(name));
}

bool HasAdmin(const pb::PBOrgsHasAdmin& orgs, std::string_view org_num) {
  for (const pb::PBOrgHasAdmin& org : orgs.orgs()) {
    if (org.orgnum() == org_num) return org.hasadmin();
  }
  return false;
}

const pb::PBSetting* GetSetting(const pb::PBSettings& settings, std::string_view id) {
  for (const pb::PBSetting& setting : settings.settings()) {
    if (setting.id() == id) return &setting;
  }
  return nullptr;
}

void ApplyMinScaleOverride(pb::PBMapViewModel& map, int64_t min_scale) {
  for (auto* layers :
       {map.mutable_vectorlayers(), map.mutable_featurelayers(), map.mutable_rasterlayers(),
        map.mutable_imagelayers(), map.mutable_wmtslayers()}) {
    for (pb::PBMapViewModelLayer& layer : *layers)
      layer.set_minscale(static_cast<double>(min_scale));
  }
  log::Debugf("Min scale override set to %v", min_scale);
}

std::vector<std::string> GetAllSearchFieldValues(
    const pb::ConfigCustomConfigObjectsCountOperation& operation) {
  return ListAndSingle(operation.searchfieldvalues(), operation.searchfieldvalue());
}

std::vector<std::string> GetAllSearchFieldValues(
    const pb::ConfigCustomConfigObjectsUpdateReaction& reaction) {
  return ListAndSingle(reaction.searchvalues(), reaction.searchvalue());
}

}  // namespace ovra::model
