/*
 * Finds the titles of job types and orders job rows by priority. A title comes from the job's
 * sub-records in the sync database, is turned into an alias or translation, and is kept in a cache
 * that belongs to the app environment. The ordering collects numbers into a Priorities object,
 * from the planners' lists or else from the jobs themselves, fills the gaps with defaults and then
 * sorts. Trouble with reading is logged and answered with a default title or fewer priorities,
 * never with an error to the caller.
 */
#include "devadav/jobslist/titles.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "base/language/language.h"
#include "base/log/log.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "base/value/json.h"
#include "base/value/record.h"
#include "devadav/texts/translate.h"
#include "model/collection/value_texts.h"
#include "model/records/job_types.h"
#include "org/geomjobtypes/job_types.h"
#include "org/orgconfig/sync_collections.h"
#include "sync/features/indexed.h"
#include "sync/features/search.h"

namespace ovra::jobslist {

// One entry of a planner's priority list.
struct JobId {
  // The ranking uses this id alone; the two fields below are decoded but not consulted.
  std::string GlobalID;
  std::string Collection;
  std::string SubCollection;
};
RECORD(JobId) = {
    FIELD(GlobalID, "globalId", kOmitEmpty),
    FIELD(Collection, "collection", kOmitEmpty),
    FIELD(SubCollection, "subCollection", kOmitEmpty),
};

namespace {

using geomjobtypes::AllJobTypes;
using geomjobtypes::GeomJobType;

constexpr std::string_view kOrgConfigFeature = "SkogkulturOrgConfig";
constexpr std::string_view kSoilPreparation = "Markberedning";
constexpr std::string_view kSoilPreparationByForwarder = "Markberedning med lassbærer";
// Rows without a planner priority follow every prioritised one, in the order they came.
constexpr int64_t kUnprioritised = 1'000'000;

// The default title and the language are part of the key because either can determine the stored
// title. Without the language, a title cached in one language would be returned in another.
std::string TitleKey(const appstate::ColAttrs& job, std::string_view default_title) {
  return text::Join({job.collection, job.subCollection, job.Attribute("_globalId"), default_title,
                     language::Current()},
                    "|");
}

// "ForhandsRydding" is "Forhands rydding": each ASCII capital after the first byte starts a word.
std::string SplitCamelCase(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 4);
  for (size_t i = 0; i < name.size(); ++i) {
    // Other bytes, those of non-ASCII letters included, are copied as they are. A run of capitals
    // is split at each one: "ABC" becomes "A b c".
    if (i > 0 && text::IsAsciiUpper(name[i])) {
      out += ' ';
      out += text::AsciiLower(name[i]);
    } else {
      out += name[i];
    }
  }
  return out;
}

// A job has a row for each of its measures, and a priority for each type of measure: a row takes
// its own type's, else any that the job has.
class Priorities {
 public:
  bool empty() const { return by_job_.empty(); }

  // A later priority of the job replaces an earlier one where a row has none of its own type.
  void Set(std::string_view short_form, std::string_view global_id, int64_t priority) {
    // Both maps are written so that Of can fall back. If a job gets 3 for "PL" and then 0 for
    // another type, its "PL" row ranks 3 and a row of a third type ranks 0.
    by_job_.insert_or_assign(std::string(global_id), priority);
    by_measure_.insert_or_assign(MeasureKey(short_form, global_id), priority);
  }
  // For a job that has none yet.
  void SetDefault(std::string_view global_id, int64_t priority) {
    // An existing priority must survive here, hence try_emplace and not the overwriting insert
    // that Set uses.
    by_job_.try_emplace(std::string(global_id), priority);
  }

  // The largest number for a row without a global id or a priority.
  int64_t Of(const appstate::ColAttrs& row) const {
    const auto global_id = row.attributes.find("_globalId");
    if (global_id == row.attributes.end()) return std::numeric_limits<int64_t>::max();
    const std::string short_form = geomjobtypes::ShortFormForCollection(row.subCollection);
    // A sub-collection without a short form goes straight to the job's own number.
    if (!short_form.empty()) {
      const auto own = by_measure_.find(MeasureKey(short_form, global_id->second));
      if (own != by_measure_.end()) return own->second;
    }
    const auto any = by_job_.find(global_id->second);
    return any == by_job_.end() ? std::numeric_limits<int64_t>::max() : any->second;
  }

  const std::map<std::string, int64_t, std::less<>>& ByJob() const { return by_job_; }

 private:
  static std::string MeasureKey(std::string_view short_form, std::string_view global_id) {
    // The type and the id together, as in "PL|g1", so the same job can hold one number per type.
    return text::Concat({short_form, "|", global_id});
  }

  std::map<std::string, int64_t, std::less<>> by_job_;
  std::map<std::string, int64_t, std::less<>> by_measure_;
};

// What the planners' lists in the organisation configuration say: each company's, for a team that
// works for several. Empty when none can be read.
Priorities PlannerLists(const appstate::Snapshot& app) {
  const auto found = orgconfig::CollectionsForFeature(app.login().SyncConfig, kOrgConfigFeature);
  if (found.empty()) {
    log::Warnf("Missing sync col config for %v", kOrgConfigFeature);
    return {};
  }
  const auto dbs = app.RequireSyncDbs();
  if (!dbs) {
    log::Warnf("Unable to get db for %v: %v", kOrgConfigFeature, dbs.error());
    return {};
  }
  Priorities priorities;
  for (const auto* collection : found) {
    const std::string& name = collection->name();
    // Only this collection is skipped; the lists of the others still count.
    if (auto db = app.GetSyncDb(name); !db) {
      log::Warnf("Unable to get db for %v: %v", kOrgConfigFeature, db.error());
      continue;
    }
    auto read = syncfeatures::AllFeaturesInCollection(**dbs, name);
    if (!read) {
      log::Warnf("Unable to get all features in %v: %v", kOrgConfigFeature, read.error());
      continue;
    }
    for (const pb::PBSlimFeature& feature : read->Features.features()) {
      const model::AttributeTexts texts = model::KeyValueStrings(*read->Coll, feature.values());
      for (const GeomJobType& type : AllJobTypes()) {
        // For the short form "PL" this is "_orderPrioPL", the planner's whole list as JSON text.
        // The jobs' own attribute in JobPriorities has another name and holds a single number.
        const std::string attribute = "_orderPrio" + type.TwoLetterShortForm;
        const auto text = texts.find(attribute);
        if (text == texts.end() || text->second.empty()) continue;
        std::vector<JobId> ids;
        // A list that cannot be decoded is left out, and the feature's lists for other types are
        // still read.
        if (Status decoded = ReadJson(text->second, ids); !decoded) {
          log::Warnf("Unable to unmarshal prio %v: %v", text->second, decoded.error());
          continue;
        }
        log::Debugf("Found prios %v for %v", text->second, attribute);
        for (size_t i = 0; i < ids.size(); ++i) {
          // The position in the list is the priority, so the first job gets 0. Firsts of different
          // types may tie at 0. A job listed again for the same type takes the later position.
          priorities.Set(type.TwoLetterShortForm, ids[i].GlobalID, static_cast<int64_t>(i));
        }
      }
    }
  }
  return priorities;
}

// The jobs' own "orderPrioNumPL" and the like, for when no planner has made a list.
Priorities JobPriorities(const appstate::Rows& rows) {
  Priorities priorities;
  for (const appstate::Row& row : rows) {
    const std::string_view global_id = row->Attribute("_globalId");
    // Without an id the number could not be tied to a row.
    if (global_id.empty()) continue;
    for (const GeomJobType& type : AllJobTypes()) {
      const std::string_view value = row->Attribute("orderPrioNum" + type.TwoLetterShortForm);
      if (value.empty()) continue;
      const auto number = text::ParseInt(value);
      if (!number) {
        log::Warnf("Unable to parse prio %v: %v", value, number.error());
        continue;
      }
      // Zero and negative numbers count as no priority, so such a job gets its default in
      // sortByPlannerPri unless another type gives it a number.
      if (*number <= 0) continue;
      log::Debugf("Job %v has pri %v", global_id, *number);
      priorities.Set(type.TwoLetterShortForm, global_id, *number);
    }
  }
  return priorities;
}

}  // namespace

// Tries the full collection name first, then the bare torso or form type, then the known job
// types, and last the name itself split into words. The first hit decides, so the order matters.
std::string jobTypeAliasForCollection(std::string_view name, std::string_view language) {
  // The length is tested first so that the third byte exists. With the torso "Planting", the name
  // "UMPPlantingGeom" is matched as "UM", "P", "Planting" and "Geom"; the two leading letters may
  // be anything.
  if (name.size() >= 3 && name[2] == 'P') {
    for (const GeomJobType& type : AllJobTypes()) {
      if (name == text::Concat({name.substr(0, 2), "P", type.GeomColTorso, "Geom"})) {
        return type.Alias(language);
      }
    }
  }
  for (const GeomJobType& type : AllJobTypes()) {
    if (type.GeomColTorso == name || type.FormType == name) return type.Alias(language);
  }
  const std::string display = model::JobTypeFromString(name).String();
  if (!display.empty()) return apptexts::Translate(display, language);
  // The split name is still passed through translation, so an unknown name gives a readable title
  // where no other rule applied.
  return apptexts::Translate(SplitCamelCase(name), language);
}

std::string JobTypeWithSubType(const appstate::Snapshot& app, const appstate::ColAttrs& job,
                               std::string_view default_title) {
  const std::string_view global_id = job.Attribute("_globalId");
  // Returned before the cache is touched: without an id, different jobs would share one key.
  if (global_id.empty()) return std::string(default_title);

  appstate::Memo<std::string>& cache = app.env().jobsListCaches.jobSubtypeTitleCache;
  std::string key = TitleKey(job, default_title);
  // The generation is taken before the database is read and handed back when the title is stored,
  // so it belongs to the moment of the lookup.
  auto [cached, generation] = cache.Find(key);
  if (cached) return *std::move(cached);

  // Moves the key away, so it may run only once per call; each use returns straight after it.
  const auto keep = [&](std::string title) {
    cache.Store(std::move(key), title, generation);
    return title;
  };
  const auto dbs = app.RequireSyncDbs();
  // An error in getting the databases is carried on as the error of the lookup, so one branch
  // below handles both.
  auto values = dbs ? syncfeatures::UniqValuesForIndexedAttribute(
                          **dbs, "_parentGlobalId", global_id, job.subCollection, "_type")
                    : Result<std::set<std::string>>(dbs.error());
  if (!values) {
    log::Debugf("Unable to get _type from %v: %v", global_id, values.error());
    return keep(std::string(default_title));
  }
  if (values->size() > 1) log::Warnf("JobTypeWithSubType got many: %v", *values);
  // The default is cached as well, so a job without sub-records is not looked up again while the
  // entry lasts.
  if (values->empty()) return keep(std::string(default_title));

  // Of several, the smallest: a set is ordered.
  const std::string& value = *values->begin();
  // Has to come before the alias lookup, which would give the general title. This one is returned
  // as it stands, without translation.
  if (job.collection.starts_with("EH") && value == kSoilPreparation) {
    return keep(std::string(kSoilPreparationByForwarder));
  }
  return keep(jobTypeAliasForCollection(value, language::Current()));
}

void sortByPlannerPri(const appstate::Snapshot& app, appstate::Rows& rows) {
  Priorities priorities = PlannerLists(app);
  // The jobs' own numbers are used only if the planners' lists yield nothing at all. One listed
  // job is enough to leave them unread for every row.
  if (priorities.empty()) priorities = JobPriorities(rows);
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& attributes = rows[i]->attributes;
    const auto global_id = attributes.find("_globalId");
    // Such a row gets no default; Of gives it the largest number, which puts it last.
    if (global_id == attributes.end()) continue;
    // If the row at index 5 has no priority it gets 1000005, behind any planner position below a
    // million. A job with several rows keeps the default of its first row, so those rows stay
    // together unless one has a priority of its own.
    priorities.SetDefault(global_id->second, kUnprioritised + static_cast<int64_t>(i));
  }
  log::Debugf("Sorting using prio map %v", priorities.ByJob());

  std::vector<std::pair<int64_t, appstate::Row>> ranked;
  ranked.reserve(rows.size());
  // The priority is computed before the row is moved, since the move takes place inside
  // emplace_back. From here until the last loop the entries of rows are empty, so nothing in
  // between may read them.
  for (appstate::Row& row : rows) ranked.emplace_back(priorities.Of(*row), std::move(row));
  // Only the number is compared, and the sort must be stable: rows with equal numbers, such as the
  // measures of one job, keep their incoming order.
  std::ranges::stable_sort(ranked, {}, &std::pair<int64_t, appstate::Row>::first);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = std::move(ranked[i].second);
}

}  // namespace ovra::jobslist
