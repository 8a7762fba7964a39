#include "zedavudav/tables/work_team_names.h"

#include <map>
#include <set>
#include <vector>

#include "auth/organisations/organisations.h"
#include "base/log/log.h"
#include "model/messages/values.h"
#include "zedavudav/tables/measures.h"

namespace ovra::tables {
namespace {

std::set<std::string> WorkTeamOrgNums(const allFeatures& jobs) {
  std::map<std::string_view, const pb::PBField*> field_by_measure;
  std::set<std::string> org_nums;
  for (const featureWithChildren& job : jobs.features) {
    for (const auto& [measure, features] : job.children) {
      if (!IsMeasureCollection(measure)) continue;
      const auto [entry, is_new] = field_by_measure.try_emplace(measure);
      const pb::PBField*& field = entry->second;
      if (is_new) field = jobs.col->FieldForName(lookupFieldName(kWorkTeamOrgNumColumn, measure));
      const pb::PBValue* value = field ? model::ValueForField(job.feature.Values, *field) : nullptr;
      if (value != nullptr && !value->stringval().empty()) org_nums.insert(value->stringval());
    }
  }
  return org_nums;
}

std::string DisplayText(std::string_view name, std::string_view org_num) {
  return Sprintf("%v (%v)", name, org_num);
}

std::function<void()> AnnounceLater(const appstate::Snapshot& app, const std::string& collection) {
  return [env = app.shared_env(), collection] {
    pb::PBCallback event;
    event.mutable_synccollectionupdate()->set_collectionname(collection);
    env->events.PassCallback(event);
  };
}

}  // namespace

WorkTeamNames prefetchContractorNames(const Context& ctx, const appstate::Snapshot& app,
                                      contractornames::contractorNameCache& contractors,
                                      const allFeatures& jobs) {
  std::set<std::string> wanted = WorkTeamOrgNums(jobs);
  if (wanted.empty()) return {};

  WorkTeamNames names;
  pb::PBOrganizations organisations;
  const auto listed =
      auth::GetAllOrganizations_PBOrganizations(app.auth(), &organisations, cache::kCacheThenWeb);
  for (const pb::PBOrganization& org : organisations.organizations()) {
    if (wanted.erase(org.orgnum()) > 0) names[org.orgnum()] = DisplayText(org.name(), org.orgnum());
  }

  const std::vector<std::string> unlisted(wanted.begin(), wanted.end());
  contractors.prefetch(ctx, unlisted, AnnounceLater(app, jobs.col->Name));
  for (const std::string& org_num : unlisted) {
    if (ctx.Done()) {
      log::Debugf("table response cancelled before org lookup orgnum=%v", org_num);
      break;
    }
    if (!listed) {
      log::Debugf("Unable to get work team org name for orgnum %v: %v", org_num, listed.error());
    } else if (const std::string name = contractors.cached(org_num).value_or(""); !name.empty()) {
      names[org_num] = DisplayText(name, org_num);
    } else {
      log::Debugf("No work team org name found for orgnum %v", org_num);
    }
  }
  return names;
}

}  // namespace ovra::tables
