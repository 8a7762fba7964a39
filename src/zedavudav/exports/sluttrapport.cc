// The end-report table: the jobs whose contractors' end reports fall in a period, from the synced
// end-report and job collections.
#include <cmath>
#include <map>

#include "base/log/log.h"
#include "devadav/jobs/company.h"
#include "model/collection/read_values.h"
#include "zedavudav/exports/exports.h"
#include "zedavudav/tables/reading.h"

namespace ovra::exports {
namespace {

// Of an end report, the first of these that is set is its date.
constexpr std::array<std::string_view, 3> kDateFields = {"_firstSigned_Date", "_modified_Date",
                                                         "_created_Date"};

// What the end reports of one parent say together. The flags only ever go from false to true, so
// the order in which reports are read does not matter. With both false, the parent has reports but
// none with a usable date.
struct sluttrapportParentState {
  bool hasInRange = false;
  bool hasDated = false;
};

// Picks the collections by name from the sync configuration of the login. An empty prefix has to
// stop here, since every name starts with the empty string and the end reports of all companies
// would match.
std::vector<std::string> getSluttrapportCollections(const appstate::Snapshot& app,
                                                    std::string_view job_collection) {
  const std::string prefix = jobs::ForestCompanyPrefix(job_collection);
  std::vector<std::string> names;
  if (prefix.empty()) return names;
  for (const pb::ConfigSyncCollection& collection : app.login().SyncConfig) {
    const std::string& name = collection.name();
    if (name.starts_with(prefix) && name.find("Sluttrapport") != std::string::npos) {
      names.push_back(name);
    }
  }
  log::Debugf("Sluttrapport collections: %v", names);
  return names;
}

// Whole seconds since 1970 of a date attribute above 0. A stored number that is not finite, or too
// large for the seconds of a Time, counts as none.
std::optional<int64_t> SecondsOf(const model::Collection& col, const pb::PBValues& values,
                                 std::string_view name) {
  const double seconds = model::DoubleValueForAttrNameNoErr(col, values, name);
  // Checked before the cast below, because converting a NaN, an infinity or a double beyond int64
  // is undefined. The limit lies just under the int64 maximum of about 9.22e18.
  if (!std::isfinite(seconds) || seconds >= 9.2e18) {
    log::Warnf("Ignoring the date %v of a feature in %v: %v", name, col.Name, seconds);
    return std::nullopt;
  }
  if (seconds <= 0) return std::nullopt;
  // The fraction is cut off: 1709287200.75 becomes 1709287200.
  return static_cast<int64_t>(seconds);
}

// The first usable date decides alone. A report signed in February and modified in March counts as
// February, even when the period is March.
std::optional<Time> sluttrapportEffectiveDate(const model::Collection& col,
                                              const pb::PBValues& values) {
  for (std::string_view name : kDateFields) {
    if (std::optional<int64_t> seconds = SecondsOf(col, values, name)) {
      return oqtime::FromUnix(*seconds);
    }
  }
  return std::nullopt;
}

std::string parentGlobalIdFromSluttrapport(const model::Collection& col,
                                           const pb::PBValues& values) {
  std::string parent = model::StringValueForAttrNameNoErr(col, values, "_parentGlobalId");
  if (!parent.empty()) return parent;
  std::string id = model::StringValueForAttrNameNoErr(col, values, "_globalId");
  // The end report of a measure carries the measure's id: the job's, "_", then its own.
  const size_t cut = id.rfind('_');
  // Without a parent id, "job-1_7Geom" gives "job-1". Only the last "_" is cut at, so "a_b_7Geom"
  // gives "a_b". An id whose only "_" comes first stays whole instead of becoming empty.
  if (id.ends_with("Geom") && cut != std::string::npos && cut >= 1) id.resize(cut);
  return id;
}

// Both ends belong to the period; a start after the end matches nothing.
bool InPeriod(Time time, Time start, Time end) { return time >= start && time <= end; }

void recordSluttrapportRow(std::map<std::string, sluttrapportParentState>& parents,
                           const std::string& parent, std::optional<Time> date, Time start,
                           Time end) {
  // Makes the entry even when there is no date. That is how a parent with undated reports only
  // becomes a candidate later.
  sluttrapportParentState& state = parents[parent];
  if (!date) return;
  state.hasDated = true;
  if (InPeriod(*date, start, end)) state.hasInRange = true;
}

}  // namespace

// Gathers the state of each parent from the end reports first, then loads the candidate jobs in
// one query. An end-report collection that cannot be read is skipped, so the table may lack its
// jobs; a failure in the job collection fails the call.
Result<tables::allFeatures> getTableForSluttrapportDateRange(const appstate::Snapshot& app,
                                                             const std::string& job_collection,
                                                             const tables::TableConfig& config,
                                                             Time start, Time end) {
  // Ordered by id, which also gives the table rows their order. Several reports of one job share
  // an entry, so a job gets one row at most.
  std::map<std::string, sluttrapportParentState> parents;
  for (const std::string& name : getSluttrapportCollections(app, job_collection)) {
    Result<syncdbs::SyncClientDatabasePtr> db = app.GetSyncDb(name);
    if (!db) {
      log::Debugf("Could not get sync db for %s: %v", name, db.error());
      continue;
    }
    Result<model::DBFeatures> features = (*db)->db().GetLatestFeatures(Context());
    if (!features) {
      log::Debugf("Could not get features for %s: %v", name, features.error());
      continue;
    }
    Result<model::CollectionPtr> col = (*db)->db().GetTheCollection();
    if (!col || !*col) continue;
    for (const model::DBFeature& feature : *features) {
      const std::string parent = parentGlobalIdFromSluttrapport(**col, feature.Values);
      if (parent.empty()) continue;
      recordSluttrapportRow(parents, parent, sluttrapportEffectiveDate(**col, feature.Values),
                            start, end);
    }
  }

  std::vector<std::string> candidates;
  size_t direct = 0;
  size_t fallback = 0;
  // For a period of March, reports of 10 February and 10 March make a direct candidate. One of 10
  // February alone drops the parent, also when an undated report stands beside it.
  for (const auto& [id, state] : parents) {
    if (state.hasInRange) {
      ++direct;
      candidates.push_back(id);
    } else if (!state.hasDated) {
      ++fallback;
      candidates.push_back(id);
    }
  }

  ASSIGN_OR_RETURN(const syncdbs::SyncClientDatabasePtr jobs_db, app.GetSyncDb(job_collection));
  ASSIGN_OR_RETURN(const model::CollectionPtr jobs_col, jobs_db->db().GetTheCollection());
  if (!jobs_col) return Errorf("missing collection for %v", job_collection);
  ASSIGN_OR_RETURN(store::FeaturesByGlobalId found,
                   jobs_db->db().GetFeaturesForGlobalIds(Context(), candidates));

  tables::allFeatures table{.col = jobs_col, .config = config};
  for (const std::string& id : candidates) {
    const auto job = found.find(id);
    // A parent id that the job collection does not hold gives no row.
    if (job == found.end()) continue;
    // A job with undated reports only is judged by its own creation date. The lookup adds nothing
    // to the map, since the candidates are its keys.
    if (!parents[id].hasInRange) {
      const std::optional<int64_t> created =
          SecondsOf(*jobs_col, job->second.Values, "_created_Date");
      if (!created || !InPeriod(oqtime::FromUnix(*created), start, end)) continue;
    }
    // The job may be moved out of the result because each id occurs only once among the
    // candidates.
    table.features.push_back({.feature = std::move(job->second), .children = {}});
  }
  // The fallback count is taken before the creation dates are checked, so direct and fallback
  // together can exceed the number of jobs loaded.
  log::Infof("Loaded %d RAravadaded jobs (direct=%d, fallback=%d)", table.features.size(), direct,
             fallback);
  RETURN_IF_ERROR(tables::appendChildrenContext(Context(), app, table));
  return table;
}

}  // namespace ovra::exports
