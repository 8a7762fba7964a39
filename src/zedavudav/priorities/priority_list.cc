/*
 * Reads and writes a contractor's ordered list of jobs, and fits it to the present state of the
 * jobs table. PlaceOf turns a job type into a collection and an attribute, whose JSON text is
 * decoded into job ids. Reading drops repeats, hides closed jobs and then appends the open jobs
 * that the list lacks. Saving drops repeats and appends the archived jobs of the old list, so
 * these stay in the store while the host doesn't see them. Jobs are compared by JobKey, but their
 * status is found by global id and subcollection.
 */
#include "zedavudav/priorities/priority_list.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/log/log.h"
#include "base/text/strings.h"
#include "model/collection/new_feature.h"
#include "model/collection/read_values.h"
#include "model/logic/write_values.h"
#include "org/geomjobtypes/work_team.h"
#include "schema/json/message_json.h"
#include "schema/wire/log_text.h"
#include "zedavudav/tables/measures.h"

namespace ovra::priorities {
namespace {

using tables::allFeatures;

// A job without a status for this measure gives an empty text, which IsClosed takes as open.
std::string StatusOf(const allFeatures& table, const pb::PBValues& job, std::string_view measure) {
  const auto status = tables::getOrderStatus(*table.col, job, measure);
  return status ? status->text : "";
}

bool IsClosed(std::string_view status) {
  return status == tables::kStatusArchived || status == tables::kStatusDone;
}

// The order status by job id; empty for a job that the table lacks.
class Statuses {
 public:
  // Keeps pointers into the table, which must outlive this object unchanged. If two rows have the
  // same id, emplace keeps the first.
  explicit Statuses(const allFeatures& table) : table_(table) {
    for (const tables::featureWithChildren& row : table.features) {
      const pb::PBValues& job = row.feature.Values;
      jobs_.emplace(model::GlobalIdFromValuesNoErr(*table.col, job), &job);
    }
  }

  // The subcollection serves as the measure, so one job can be closed for one measure and open for
  // another.
  std::string Of(const svc::JobId& job) const {
    const auto found = jobs_.find(job.globalid());
    return found == jobs_.end() ? "" : StatusOf(table_, *found->second, job.subcollection());
  }

 private:
  const allFeatures& table_;
  std::unordered_map<std::string, const pb::PBValues*> jobs_;
};

// A job has one place in a list: the first that it is given. A list that another device stored
// may hold a job twice.
void dropRepeats(JobIds& jobs) {
  std::unordered_set<std::string> seen;
  // The insert fails for a key that was seen before: job-2, job-1, job-2 becomes job-2, job-1.
  std::erase_if(jobs, [&](const svc::JobId& job) { return !seen.insert(JobKey(job)).second; });
}

void filterNonPrioJobs(const allFeatures& table, JobIds& jobs) {
  if (jobs.empty()) return;
  const Statuses statuses(table);
  // A job that the table lacks has an empty status and so stays in the list.
  std::erase_if(jobs, [&](const svc::JobId& job) { return IsClosed(statuses.Of(job)); });
}

// Those of `jobs` that are archived and not already in `listed`.
JobIds getArchivedJobs(const allFeatures& table, JobIds jobs, const JobIds& listed) {
  std::unordered_set<std::string> keys;
  for (const svc::JobId& job : listed) keys.insert(JobKey(job));
  const Statuses statuses(table);
  std::erase_if(jobs, [&](const svc::JobId& job) {
    // The status is tested first, so that just the keys of archived jobs are added. As `keys`
    // starts with the listed jobs and grows, a repeat within the old list is dropped too. A job
    // that the table lacks is not archived here, and is left out.
    return statuses.Of(job) != tables::kStatusArchived || !keys.insert(JobKey(job)).second;
  });
  return jobs;
}

void addMissingJobs(const allFeatures& table, const std::string& org_num,
                    const std::string& measure, JobIds& jobs) {
  // A job whose worker number is empty would otherwise match an empty org_num.
  if (org_num.empty()) {
    log::Warnf("Missing orgNum");
    return;
  }
  std::unordered_set<std::string> listed;
  for (const svc::JobId& job : jobs) listed.insert(JobKey(job));
  for (const tables::featureWithChildren& row : table.features) {
    const pb::PBValues& job = row.feature.Values;
    // Closed jobs are passed over here as well, or those that filterNonPrioJobs has just removed
    // would come back at the end of the list.
    if (!row.children.contains(measure) || IsClosed(StatusOf(table, job, measure))) continue;
    Result<svc::JobId> id = table.ToJobID(measure, row.feature);
    if (!id) {
      log::Warnf("Unable to get job id: %v", id.error());
    } else if (geomjobtypes::WorkerOrgNum(*table.col, job, measure) == org_num &&
               listed.insert(JobKey(*id)).second) {
      // New jobs come in the order of the table's rows, after the places that were stored.
      jobs.push_back(*std::move(id));
    }
  }
}

// Where the lists of one job type are kept.
struct Place {
  std::string collection;
  std::string attribute;
};

Result<Place> PlaceOf(const appstate::Snapshot& app, const svc::JobType& type) {
  if (!IsValid(type)) return Errorf("invalid job type %v", wire::LogText(type));
  const auto found =
      orgconfig::CollectionsForFeature(app.login().SyncConfig, "SkogkulturOrgConfig");
  if (found.empty()) return Errorf("prio config missing");
  // The short form PL gives the attribute `_orderPrioPL`, so each job type has a list of its own
  // on the same feature.
  return Place{found.front()->name(), "_orderPrio" + type.short_()};
}

Result<model::CollectionPtr> CollectionOf(const store::Reader& db, const Place& place) {
  ASSIGN_OR_RETURN(auto col, db.GetTheCollection());
  if (!col) return Errorf("missing collection for %v", place.collection);
  return col;
}

Result<JobIds> DecodeList(const model::Collection& col, const pb::PBValues& values,
                          const Place& place) {
  ASSIGN_OR_RETURN(const auto json, model::StringValueForAttrName(col, values, place.attribute));
  // No value and an empty text both mean an empty list. Text that can't be parsed is an error,
  // which the caller has to handle.
  if (!json || json->empty()) return JobIds();
  return ParseJson<JobIds>(*json);
}

Result<JobIds> StoredList(const store::Reader& db, const Place& place, const std::string& org_num) {
  ASSIGN_OR_RETURN(const auto feature, db.GetFeatureForGlobalId(org_num));
  // A contractor without a feature has stored no list yet, which is not an error.
  if (!feature) return JobIds();
  ASSIGN_OR_RETURN(const auto col, CollectionOf(db, place));
  return DecodeList(*col, feature->Values, place);
}

}  // namespace

// For example "job-1|UMRAravadaded|UMPPlantingGeom". With the subcollection in the key, two
// measures of one job are two entries.
std::string JobKey(const svc::JobId& job) {
  return text::Join({job.globalid(), job.collection(), job.subcollection()}, "|");
}

bool IsValid(const svc::JobType& type) {
  return !type.subcollection().empty() && !type.short_().empty() && !type.name().empty();
}

// The closed jobs are removed before the missing ones are added. A stored list A, B with A done,
// and a table where B and C are open for this contractor, gives B, C.
Result<JobIds> getPrioJobsForTable(const appstate::Snapshot& app, const std::string& org_num,
                                   const svc::JobType& type, const allFeatures& all_jobs) {
  ASSIGN_OR_RETURN(const Place place, PlaceOf(app, type));
  ASSIGN_OR_RETURN(const auto client, app.GetSyncDb(place.collection));
  ASSIGN_OR_RETURN(JobIds jobs, StoredList(client->db(), place, org_num));
  dropRepeats(jobs);
  filterNonPrioJobs(all_jobs, jobs);
  addMissingJobs(all_jobs, org_num, type.subcollection(), jobs);
  return jobs;
}

Status setPrioJobs(const appstate::Snapshot& app, const std::string& org_num, JobIds jobs,
                   const svc::JobType& type, const allFeatures& all_jobs) {
  ASSIGN_OR_RETURN(const Place place, PlaceOf(app, type));
  // The number is the feature's id: without one the list could never be read again.
  if (org_num.empty()) return Errorf("orgNum missing");
  ASSIGN_OR_RETURN(const auto dbs, app.RequireSyncDbs());
  ASSIGN_OR_RETURN(const auto client, dbs->GetSyncDbMaybe(place.collection));
  if (!client) return Errorf("db for '%v' not found", place.collection);
  dropRepeats(jobs);

  // The lists of all job types share one feature, so it is read and written in one transaction.
  const auto save = [&](store::Writer& tx) -> Result<store::InsertResult> {
    ASSIGN_OR_RETURN(const auto stored, tx.GetFeatureForGlobalId(org_num));
    ASSIGN_OR_RETURN(const auto col, CollectionOf(tx, place));
    // Starts from the stored values, so that the lists of the other job types on the same feature
    // are written back unchanged.
    pb::PBValues values = stored ? stored->Values : model::NewFeature(*col, org_num).values();

    // The new list comes first and the archived jobs after it. A stored text that can't be read
    // doesn't stop the save: the new list replaces it, without the archived jobs that it may have
    // held.
    if (Result<JobIds> existing = DecodeList(*col, values, place)) {
      const JobIds archived = getArchivedJobs(all_jobs, *std::move(existing), jobs);
      jobs.insert(jobs.end(), archived.begin(), archived.end());
    } else {
      log::Warnf("Unable to unmarshal existing prio jobs: %v", existing.error());
    }
    ASSIGN_OR_RETURN(std::string json, ToJson(jobs));
    RETURN_IF_ERROR(
        model::SetValueForAttrName(*col, values, place.attribute, Value(std::move(json))));
    return tx.insertOrUpdateGeometry({}, org_num, values, nullptr, app.login().ClientID, col);
  };
  // A failed transaction is returned to the caller. The outcome decides just the log line; any
  // other outcome is a success too.
  ASSIGN_OR_RETURN(const auto outcome, client->db().Transact("SetPrio", save));
  if (outcome == store::InsertResult::kSaved) log::Debugf("Pri jobs updated in db");
  return {};
}

}  // namespace ovra::priorities
