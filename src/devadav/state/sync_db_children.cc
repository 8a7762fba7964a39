/*
 * Turns features of the synced collection databases into shared rows of attribute texts, with
 * their geometry. There are three ways in: one feature by its global id, the features of the
 * collections with a name suffix as they are stored, and jobs spread out into one row per child
 * collection that has a work team. The first and the last pass through enrichKvStrings, which
 * copies the part's own status and team to common keys; the second does not. Jobs are read in
 * parallel, one collection to a worker, and the parts are joined in the order of the collection
 * names.
 */
#include "devadav/state/sync_db_children.h"

#include <iterator>

#include "base/log/log.h"
#include "base/task/for_each.h"
#include "base/text/lists.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/text/utf8.h"
#include "model/collection/read_values.h"
#include "model/records/job_types.h"
#include "model/stored/convert.h"
#include "org/companies/registry.h"
#include "org/geomjobtypes/job_types.h"
#include "store/queries/collection_reads.h"
#include "sync/features/indexed.h"
#include "sync/features/search.h"

namespace ovra::appstate {
namespace {

// Counts jobs as they are read, before the team check and the filter. The rows can be more or
// fewer, since one job gives a row for each child that passes.
constexpr int64_t kMaxJobsPerCollection = 3000;
constexpr int kMaxParallelReads = 10;

using Filter = std::optional<appdoc::DataSourceValueFilter>;

// The definition travels with the features because their values become texts only with its help.
struct Jobs {
  model::DBFeatures features;
  model::CollectionPtr collection;
};

// A row is const from here on, so enrichment has to be done before it is shared.
Row Share(ColAttrs row) { return std::make_shared<const ColAttrs>(std::move(row)); }

// A missing source leaves `to` untouched instead of blank: "status" stays absent, and
// "_workTeamOrgNum" keeps the value stored on the job.
void CopyAttribute(model::AttributeTexts& attributes, const std::string& from, const char* to) {
  if (const auto found = attributes.find(from); found != attributes.end()) {
    attributes[to] = found->second;
  }
}

// Keeps letters, digits and blanks, and puts `instead` where anything else was.
std::string KeepWords(std::string_view search, std::u32string_view instead) {
  // Works on whole characters, so that the two UTF-8 bytes of "Å" are judged as one letter.
  std::u32string kept;
  for (const char32_t c : text::ToChars(search)) {
    if (text::IsLetter(c) || text::IsDigit(c) || c == ' ') {
      kept.push_back(c);
    } else {
      kept.append(instead);
    }
  }
  // Replaced marks can leave blanks at the ends: "(Lise)" becomes " Lise " before the trim when
  // `instead` is a blank.
  return std::string(text::TrimSpace(text::FromChars(kept)));
}

// Closes the gap where a mark stood but keeps blanks: "10-01" gives "1001", while "10 01" stays as
// it is and is then no number.
std::string removeNonAlphanumeric(std::string_view search) { return KeepWords(search, U""); }

// A job number is its digits run together ("12-34" is 1234). A name keeps its words apart where
// the stored name has them ("Anne-Lise"), and goes in lower case, which the full-text engine
// matches alike and never reads as its AND, OR or NOT.
Result<model::DBFeatures> FindJobs(const store::Reader& db, std::string_view search) {
  const std::string term = removeNonAlphanumeric(search);
  // A search of punctuation alone, such as "--", is empty by now and lists the newest jobs, just
  // as no search does.
  if (term.empty()) return db.GetLatestFeatures({}, kMaxJobsPerCollection);
  // What does not parse counts as 0 and falls through to the name search, and so does "0" itself.
  if (text::ParseInt(term).value_or(0) > 0) {
    return db.GetFeaturesByIndexedAttribute({}, "_job_nrs", term, store::IndexKind::kFullText,
                                            kMaxJobsPerCollection);
  }
  // Starts again from the raw search, because `term` has already run the words together:
  // "Anne-Lise" is "AnneLise" there, but "anne lise" here.
  return db.GetFeaturesByIndexedAttribute({}, "forestOwnerName",
                                          text::ToLower(KeepWords(search, U" ")),
                                          store::IndexKind::kFullText, kMaxJobsPerCollection);
}

// The first step that fails ends the read; the caller adds the name of the collection to the
// error.
Result<Jobs> fetchFeaturesForCollection(const Snapshot& app, std::string_view collection,
                                        std::string_view search) {
  ASSIGN_OR_RETURN(const auto client, app.GetSyncDb(collection));
  Jobs jobs;
  ASSIGN_OR_RETURN(jobs.features, FindJobs(client->db(), search));
  ASSIGN_OR_RETURN(jobs.collection, store::RequireCollection(client->db()));
  return jobs;
}

// Takes the result by value because it moves the geometries out of it. Rows are appended, so the
// caller can gather several collections in one list; their subCollection is left unset.
void fanOutFeatures(syncfeatures::CollectionResult found, const std::string& collection,
                    Rows& rows) {
  log::Debugf("SDC fanOutFeatures %v features in db %v", found.Features.features_size(),
              collection);
  for (pb::PBSlimFeature& feature : *found.Features.mutable_features()) {
    ColAttrs row = {.collection = collection,
                    .attributes = model::KeyValueStrings(*found.Coll, feature.values())};
    if (feature.has_geometry()) {
      row.geometry = model::ToDBGeometry(std::move(*feature.mutable_geometry()));
    }
    rows.push_back(Share(std::move(row)));
  }
}

// No filter passes every row, but a filter without values passes none, as there is nothing for the
// attribute to equal.
bool Passes(const ColAttrs& row, const Filter& filter) {
  return !filter || text::ContainsString(appdoc::Each(filter->Value), row.Attribute(filter->Key));
}

// Multiplies each job by the children of its collection: a job with one team for planting and
// another for sowing gives its owner two rows, alike but for the keys that enrichKvStrings sets.
Rows fanOutValuesPerChildCollection(const Login& login, const std::string& collection,
                                    const Jobs& jobs, const Filter& filter) {
  // Ownership concerns the whole collection, so it is settled once, before the loops.
  const bool is_owner = companies::isCollectionOwner(login.OrgNums, collection);
  const auto& children = orgconfig::Children(login.SyncConfig, collection);
  Rows rows;
  for (const model::DBFeature& job : jobs.features) {
    for (const pb::ConfigSyncCollectionChild& child : children) {
      if (!child.collectionname().ends_with("Geom")) continue;
      // The child's configuration names the job attribute that holds its team. Without a team the
      // job has no row for this child, not even for the owner.
      const std::string work_team =
          model::StringValueForAttrNameNoErr(*jobs.collection, job.Values, child.parentreffield());
      if (work_team.empty()) continue;
      // Skips only this part of the job; a later child may still have a team of the user's.
      if (!is_owner && !text::ContainsString(login.OrgNums, work_team)) continue;

      // The texts are built afresh for each child, since enrichKvStrings overwrites keys, such as
      // "_workTeamOrgNum", that the next child must find as stored.
      ColAttrs row = {.collection = collection,
                      .subCollection = child.collectionname(),
                      .attributes = model::KeyValueStrings(*jobs.collection, job.Values),
                      .geometry = job.Geometry};
      // Has to come before the filter, which may ask for "status" or another key that is set only
      // here.
      enrichKvStrings(row.attributes, collection, row.subCollection);
      if (Passes(row, filter)) rows.push_back(Share(std::move(row)));
    }
  }
  return rows;
}

}  // namespace

// For "UMPSaaingGeom", "_UMPSaaingGeom_status" is copied to "status" and "_workTeamOrgNumSA" to
// "_workTeamOrgNum". Keys of the same name that the job already had are overwritten.
void enrichKvStrings(model::AttributeTexts& attributes, std::string_view collection,
                     std::string_view sub_collection) {
  attributes["subCollection"] = sub_collection;
  attributes["collection"] = collection;
  CopyAttribute(attributes, text::Concat({"_", sub_collection, "_status"}), "status");
  CopyAttribute(attributes,
                "_workTeamOrgNum" + geomjobtypes::ShortFormForCollection(sub_collection),
                "_workTeamOrgNum");
  // Picks this part's number out of the job's: with "2001 (Planting), 2002 (Såing)" the sowing
  // part gets "2002".
  attributes["_job_nr"] = model::GetJobNr(attributes, sub_collection, collection);
}

// The feature is read from `collection`; `sub_collection` only decides which keys enrichment
// copies and is not looked up as a database.
Result<Row> SyncDbChildren::attributeMapForParentFeature(std::string_view global_id,
                                                         std::string_view collection,
                                                         std::string_view sub_collection) const {
  ASSIGN_OR_RETURN(const auto client, app_.GetSyncDb(collection));
  ASSIGN_OR_RETURN(auto feature, client->db().GetFeatureForGlobalId(global_id));
  // The read can succeed and still find nothing, so this is a separate case from a failed read.
  if (!feature) return Errorf("feature missing for %v in %v", global_id, collection);
  ASSIGN_OR_RETURN(const auto definition, store::RequireCollection(client->db()));

  ColAttrs row = {.collection = std::string(collection),
                  .subCollection = std::string(sub_collection),
                  .attributes = model::KeyValueStrings(*definition, feature->Values),
                  .geometry = std::move(feature->Geometry)};
  enrichKvStrings(row.attributes, collection, sub_collection);
  return Share(std::move(row));
}

// Collections are read one after another, and the first failure discards the rows gathered so far.
Result<Rows> SyncDbChildren::attributeMapForCollectionSuffix(
    std::string_view suffix, const std::optional<IndexedValue>& only) const {
  log::Debugf("SDC attributeMapForCollectionSuffix %v", suffix);
  ASSIGN_OR_RETURN(const auto dbs, app_.RequireSyncDbs());
  Rows rows;
  for (const std::string& collection : dbs->CollectionNames({std::string(suffix)})) {
    ASSIGN_OR_RETURN(auto found, only ? syncfeatures::PBFeaturesForIndexedStringAttributeValue(
                                            *dbs, only->attribute, only->value, collection)
                                      : syncfeatures::AllFeaturesInCollection(*dbs, collection));
    fanOutFeatures(std::move(found), collection, rows);
  }
  return rows;
}

Result<Rows> SyncDbChildren::childAttributeMapForCollectionSuffix(std::string_view suffix,
                                                                  const Filter& filter,
                                                                  std::string_view search) const {
  // Without sync databases the list is empty and not an error, so a screen drawn after a logout
  // shows no jobs.
  if (app_.SyncDbs() == nullptr) {
    log::Warnf("childAttributeMapForCollectionSuffix(suffix %v, valueFilter %v) missing sync dbs",
               suffix, filter);
    return Rows();
  }
  const std::vector<std::string> names = app_.SyncDbs()->CollectionNames({std::string(suffix)});
  // Has its full size before the workers start. Each writes only the slot of its own index, so no
  // lock is needed and the order in which they finish does not matter.
  std::vector<Rows> by_collection(names.size());
  const auto read = [&](const Context&, size_t i) -> Status {
    ASSIGN_OR_RETURN(const Jobs jobs, fetchFeaturesForCollection(app_, names[i], search),
                     "fetchFeaturesForCollection(collection %v) failed", names[i]);
    by_collection[i] = fanOutValuesPerChildCollection(app_.login(), names[i], jobs, filter);
    return {};
  };
  // One failing collection fails the whole list, so that a list with jobs missing is not taken for
  // a complete one.
  RETURN_IF_ERROR(
      task::ForEachIndex({}, names.size(), read, task::WithMaxWorkers(kMaxParallelReads)));

  Rows rows;
  for (Rows& part : by_collection) std::ranges::move(part, std::back_inserter(rows));
  return rows;
}

}  // namespace ovra::appstate
