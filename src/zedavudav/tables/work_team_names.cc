/*
 * Turns the contractors' organisation numbers found on a set of jobs into display texts. The jobs
 * are first gathered into a map from number to job ids. The list of organisations then settles the
 * numbers it knows, and those left over go to the contractor name cache. What the cache holds by
 * then joins the result. The callback given to the cache carries the ids of the jobs behind the
 * leftover numbers, so that names which come later can be announced.
 */
#include "zedavudav/tables/work_team_names.h"

#include <map>
#include <set>
#include <vector>

#include "auth/organisations/organisations.h"
#include "base/log/log.h"
#include "base/text/lists.h"
#include "model/collection/read_values.h"
#include "model/messages/values.h"
#include "zedavudav/tables/measures.h"

namespace ovra::tables {
namespace {

// The jobs of each contractor that does their measures, by its organisation number.
using JobsByOrgNum = std::map<std::string, std::vector<std::string>, std::less<>>;

JobsByOrgNum WorkTeamOrgNums(const allFeatures& jobs) {
  std::map<std::string_view, const pb::PBField*> field_by_measure;
  JobsByOrgNum org_nums;
  for (const featureWithChildren& job : jobs.features) {
    // A set, because several measures of one job may name the same contractor, and the job is to
    // stand only once under that number.
    std::set<std::string> of_job;
    for (const auto& [measure, features] : job.children) {
      if (!IsMeasureCollection(measure)) continue;
      // The field is looked up once per measure, not once per job. A null result is remembered
      // too, so a measure without the column costs one lookup in all.
      const auto [entry, is_new] = field_by_measure.try_emplace(measure);
      const pb::PBField*& field = entry->second;
      if (is_new) field = jobs.col->FieldForName(lookupFieldName(kWorkTeamOrgNumColumn, measure));
      const pb::PBValue* value = field ? model::ValueForField(job.feature.Values, *field) : nullptr;
      if (value != nullptr && !value->stringval().empty()) of_job.insert(value->stringval());
    }
    if (of_job.empty()) continue;
    const std::string global_id = model::GlobalIdFromValuesNoErr(*jobs.col, job.feature.Values);
    for (const std::string& org_num : of_job) {
      // The entry is made even when the job has no global id: the contractor's name is still
      // wanted, there is just no job to announce for it.
      std::vector<std::string>& ids = org_nums[org_num];
      if (!global_id.empty()) ids.push_back(global_id);
    }
  }
  return org_nums;
}

std::string DisplayText(std::string_view name, std::string_view org_num) {
  return Sprintf("%v (%v)", name, org_num);
}

// The rows of `late_jobs` were made without the names, so whatever was made from them, such as
// the texts that the search runs over, is told first.
std::function<void()> AnnounceLater(const appstate::Snapshot& app, const std::string& collection,
                                    LateNamesHook on_late_names,
                                    std::vector<std::string> late_jobs) {
  // Holds the environment by shared pointer and the rest by value, since the cache may call this
  // after the request that made it has returned.
  return [env = app.shared_env(), collection, on_late_names = std::move(on_late_names),
          late_jobs = std::move(late_jobs)] {
    if (on_late_names) on_late_names(late_jobs);
    pb::PBCallback event;
    event.mutable_synccollectionupdate()->set_collectionname(collection);
    env->events.PassCallback(event);
  };
}

}  // namespace

WorkTeamNames prefetchContractorNames(const Context& ctx, const appstate::Snapshot& app,
                                      contractornames::contractorNameCache& contractors,
                                      const allFeatures& jobs, const LateNamesHook& on_late_names) {
  JobsByOrgNum wanted = WorkTeamOrgNums(jobs);
  if (wanted.empty()) return {};

  WorkTeamNames names;
  pb::PBOrganizations organisations;
  const auto listed =
      auth::GetAllOrganizations_PBOrganizations(app.auth(), &organisations, cache::kCacheThenWeb);
  for (const pb::PBOrganization& org : organisations.organizations()) {
    // The erase is also the test: it gives 0 for an organisation that no job uses. What remains in
    // `wanted` afterwards is what the list did not have.
    if (wanted.erase(org.orgnum()) > 0) names[org.orgnum()] = DisplayText(org.name(), org.orgnum());
  }

  std::vector<std::string> unlisted;
  std::vector<std::string> their_jobs;
  for (const auto& [org_num, ids] : wanted) {
    unlisted.push_back(org_num);
    their_jobs.insert(their_jobs.end(), ids.begin(), ids.end());
  }
  // A job with two unlisted contractors has its id under both numbers, hence Unique.
  contractors.prefetch(ctx, unlisted,
                       AnnounceLater(app, jobs.col->Name, on_late_names, text::Unique(their_jobs)));
  for (const std::string& org_num : unlisted) {
    // A cancelled request keeps the names found so far.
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
