// Forgetting the rows that a retired alternative of the filter brought in.

#include <map>
#include <set>
#include <utility>

#include "base/log/failure.h"
#include "base/log/log.h"
#include "schema/json/message_json.h"
#include "sync/client/stored_state.h"
#include "sync/client/sync_client_database.h"
#include "sync/messages/filters.h"

namespace ovra::syncclient {
namespace {

std::vector<int64_t> RowsWithGlobalId(const store::Reader& db, const std::string& global_id) {
  std::vector<int64_t> ids;
  if (global_id.empty()) return ids;
  for (const model::DBGeometry& row :
       db.GetGeometriesByGlobalIds({&global_id, 1}).value_or(store::DBGeometries())) {
    ids.push_back(row.GeometryId);
  }
  return ids;
}

// Equality is all that the database can test. The server may read other operators otherwise.
bool TestsEquality(const pb::PBAttributeQueryFilter& alternative) {
  const std::string& op = alternative.operator_();
  return op.empty() || op == "=" || op == "==" || op == "anyOf";
}

// The rows that the alternatives ask for, as far as the database can tell them: by global id, and
// by an equal value or any-of text of an indexed field. Of a test that it cannot tell of (a
// "contains", one without a value, another operator, a field that is unknown or has no index) it
// finds none, and says that the set is not whole.
struct RowsAskedFor {
  std::set<int64_t> ids;
  bool whole = true;
};

RowsAskedFor FindRowsAskedFor(const store::Reader& db, const model::Collection& record,
                              const pb::PBSyncInputFilter& filter) {
  RowsAskedFor asked;
  const auto add = [&](const Result<std::vector<int64_t>>& found) {
    if (!found) {
      asked.whole = false;
      return;
    }
    asked.ids.insert(found->begin(), found->end());
  };
  std::map<int32_t, TextList> texts_by_field;
  TextList global_ids;
  for (const pb::PBAttributeQueryFilter& alternative : filter.attributequeryfilter()) {
    const pb::PBField* field = record.FieldForName(alternative.key());
    if (!field || !TestsEquality(alternative)) {
      asked.whole = false;
      continue;
    }
    TextList texts(alternative.anyofval().begin(), alternative.anyofval().end());
    if (texts.empty() && alternative.has_stringval()) texts.push_back(alternative.stringval());
    if (field->name() == record.GlobalIdField) {
      if (texts.empty()) asked.whole = false;
      global_ids.insert(global_ids.end(), texts.begin(), texts.end());
    } else if (!texts.empty()) {
      TextList& of_field = texts_by_field[field->fieldid()];
      of_field.insert(of_field.end(), texts.begin(), texts.end());
    } else if (alternative.has_int32val()) {
      add(db.GetGeometryIdsByIndexedAttributeValue({}, field->fieldid(), alternative.int32val()));
    } else {
      asked.whole = false;
    }
  }
  for (const auto& [field_id, texts] : texts_by_field) {
    add(db.GetGeometryIdsByIndexedAttributeValue({}, field_id, texts));
  }
  if (global_ids.empty()) return asked;
  const Result<store::DBGeometries> rows = db.GetGeometriesByGlobalIds(global_ids);
  if (!rows) {
    asked.whole = false;
    return asked;
  }
  for (const model::DBGeometry& row : *rows) asked.ids.insert(row.GeometryId);
  return asked;
}

Result<std::vector<int64_t>> RowsMatching(const store::Reader& db, const model::Collection& record,
                                          const pb::PBAttributeQueryFilter& alternative) {
  const pb::PBField* field = record.FieldForName(alternative.key());
  if (!field) {
    return log::FailureMsgf("Unable to get field for %v in %v", alternative.key(), record.Name);
  }
  if (field->name() == record.GlobalIdField) return RowsWithGlobalId(db, alternative.stringval());

  // A text on its own would be a pattern if it held a "%"; in a list it is compared as it is.
  Value wanted = syncmessages::RawValue(alternative);
  if (wanted.IfText()) wanted = TextList{wanted.AsText()};
  auto ids = db.GetGeometryIdsByIndexedAttributeValue({}, field->fieldid(), wanted);
  if (!ids) {
    return log::Failuref(ids.error(), "Unable to query db %v for %v", record.Name,
                         syncmessages::LogTextWithoutValues(alternative));
  }
  return ids;
}

}  // namespace

Status SyncClientDatabase::DeleteRowsMatchingFilterNoSync(
    const pb::PBAttributeQueryFilter& alternative) {
  return DeleteRowsMatchingFilterNoSync(turns_.Take(), alternative);
}

Status SyncClientDatabase::DeleteRowsMatchingFilterNoSync(
    const Turn& turn, const pb::PBAttributeQueryFilter& alternative) {
  const model::CollectionPtr record = db().GetTheCollection().value_or(nullptr);
  if (!record) return log::FailureMsg("Unable to get cached collection");
  if (SendAllGlobalIdsToServer) {
    log::Infof("%v: retired sync filter %v, keeping rows for the server to reconcile", Collection,
               alternative.key());
    return ResetServerDelimiter(turn);
  }
  // Which rows a "contains" test, one without a value or another operator brought in, the database
  // cannot tell either.
  const bool equal_value =
      (alternative.has_stringval() || alternative.has_int32val()) && TestsEquality(alternative);
  if (!alternative.anyofval().empty() || !equal_value) return pruneForRetiredAnyOfFilter(turn);

  // A row that is saved after this lookup has another id by then, and stays too.
  ASSIGN_OR_RETURN(std::vector<int64_t> ids, RowsMatching(db(), *record, alternative));
  // A row that the other alternatives still ask for stays. Where the database cannot tell them all,
  // the server delimiter goes back, or such a row would not come again until it changes there.
  bool told = true;
  if (!ids.empty()) {
    ASSIGN_OR_RETURN(pb::PBSyncInputFilter remaining, GetSyncFilter());
    if (const int index = syncmessages::IndexOfFilter(remaining, alternative); index >= 0) {
      remaining.mutable_attributequeryfilter()->DeleteSubrange(index, 1);
    }
    const RowsAskedFor wanted = FindRowsAskedFor(db(), *record, remaining);
    std::erase_if(ids, [&](int64_t id) { return wanted.ids.contains(id); });
    told = wanted.whole;
  }
  ASSIGN_OR_RETURN(const auto state, getSyncClientState());
  ASSIGN_OR_RETURN(const int64_t removed,
                   db().DeleteGeometriesNoSyncByGeometryIds(ids, UnpushedOf(state)));
  if (removed == 0 || told) return {};
  log::Infof("%v: retired sync filter %v, pulling again what the others ask for", Collection,
             alternative.key());
  return ResetServerDelimiter(turn);
}

// Drops all that the server has, and lets the next exchanges bring back what is still wanted.
Status SyncClientDatabase::pruneForRetiredAnyOfFilter(const Turn& turn) {
  const Result<pb::PBSyncClientState> state = getSyncClientState();
  if (!state) {
    return log::Failuref(state.error(), "Unable to read sync state of %v for anyOf prune",
                         Collection);
  }
  const store::Unpushed unpushed = UnpushedOf(*state);
  const Result<std::vector<int64_t>> kept = db().GetUnpushedGeometryIds(unpushed);
  if (!kept) {
    return log::Failuref(kept.error(), "Unable to list unpushed rows of %v for anyOf prune",
                         Collection);
  }
  // That list is only for the log: the removal decides for itself what to spare.
  ASSIGN_OR_RETURN(const int64_t dropped, db().RemoveAllRowsNoSync(unpushed));
  log::Infof("%v: retired anyOf filter, dropped %d synced rows, kept %d unpushed", Collection,
             dropped, kept->size());
  return ResetServerDelimiter(turn);
}

Status SyncClientDatabase::RemoveSyncFilterAndRows(const pb::PBAttributeQueryFilter& alternative) {
  const Turn turn = turns_.Take();
  if (const Status removed = DeleteRowsMatchingFilterNoSync(turn, alternative); !removed) {
    return log::Failure(removed.error(), "Unable to delete features");
  }
  Result<pb::PBSyncInputFilter> filter = GetSyncFilter();
  if (!filter) return log::Failure(filter.error(), "Unable to remove attribute filter");
  syncmessages::RemoveFilter(*filter, alternative);
  return PutSyncFilter(turn, *filter);
}

Status SyncClientDatabase::DeleteDataNotInFilters(const pb::PBSyncInputFilter& wanted) {
  ASSIGN_OR_RETURN(const pb::PBSyncInputFilter stored, GetSyncFilter());
  std::vector<Error> failures;
  for (const pb::PBAttributeQueryFilter& alternative : stored.attributequeryfilter()) {
    if (syncmessages::ContainsFilter(wanted, alternative)) continue;
    // The tested value may be a user's e-mail address: the line shows the key alone.
    log::Debugf("Db %v is set up with sync filter %v=%v that is no longer relevant, removing",
                Collection, alternative.key(), "");
    if (const Status removed = RemoveSyncFilterAndRows(alternative); !removed) {
      JSONDump(syncmessages::WithoutValues(alternative),
               Sprintf("Unable to remove existing attribute filter for %v: %v", Collection,
                       removed.error()));
      failures.push_back(removed.error());
    }
  }
  return JoinErrors(std::move(failures));
}

}  // namespace ovra::syncclient
