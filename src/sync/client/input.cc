// Building an exchange: what to push, and from where to pull.

#include <algorithm>
#include <utility>

#include "base/log/failure.h"
#include "base/log/log.h"
#include "model/stored/convert.h"
#include "sync/client/stored_state.h"
#include "sync/client/sync_client_database.h"
#include "sync/messages/exchange.h"

namespace ovra::syncclient {
namespace {

// A new database has no record until its first answer.
model::PBSlimFeatures ToMessages(const model::Collection* record, model::DBFeatures rows) {
  if (rows.empty()) return {};
  return record ? model::DbFeaturesToPBFeatures(*record, std::move(rows))
                : model::ToSlim(std::move(rows));
}

}  // namespace

// All local changes from the client delimiter up to `end_delimiter`, without a gap.
struct SyncClientDatabase::UnsentChanges {
  model::DBFeatures rows;
  std::vector<std::string> deletes;
  std::optional<int64_t> end_delimiter;
};

Result<SyncClientDatabase::UnsentChanges> SyncClientDatabase::ReadUnsentChanges(
    const store::Unpushed& unpushed) const {
  if (unpushed.delimiter == syncmessages::kDisabledDelimiter) return UnsentChanges();

  // Received rows lie above the client delimiter too, and would be scanned by every exchange. But a
  // new change always gets a new id, so what a scan found empty stays empty.
  int64_t after = unpushed.delimiter;
  if (const EmptyScan last = last_empty_scan_.Load(); last.client_delimiter == after) {
    if (last.change_clock == db().GetHighestGeometryID()) return UnsentChanges();
    after = std::max(after, last.change_clock);
  }

  // In one snapshot: a save and a delete between the two reads would take the delimiter past the
  // save.
  int64_t change_clock = 0;
  std::optional<int64_t> end;
  auto [rows, deleted] = db().Snapshot("CreateSyncInput", [&](const store::Reader& view) {
    change_clock = view.GetHighestGeometryID();
    auto oldest =
        view.GetFeaturesForGeometryIdDelimiter(after, unpushed.server_client_id, BatchSize);
    if (oldest && !oldest->empty()) end = oldest->back().Geometry.GeometryId;
    return std::pair(std::move(oldest),
                     view.GetDeletedGlobalIds(after, unpushed.server_client_id, end));
  });
  if (!rows) return log::Failure(rows.error(), "Unable to fetch features");
  if (!deleted) return log::Failure(deleted.error(), "Unable to get deleted ids");

  if (deleted->max_stamp > end.value_or(0)) end = deleted->max_stamp;
  if (!end) last_empty_scan_.Store({unpushed.delimiter, change_clock});
  return UnsentChanges{*std::move(rows), std::move(deleted->global_ids), end};
}

Result<OutgoingExchange> SyncClientDatabase::CreateSyncInput() const {
  const Result<model::CollectionPtr> record = db().GetTheCollection();
  if (!record) return log::Failure(record.error(), "Unable to load collection");
  RETURN_IF_ERROR(RequireServerClientId(*Server));
  Result<pb::PBSyncInputFilter> filter = GetSyncFilter();
  if (!filter) return log::Failure(filter.error(), "Unable to get filter");
  const Result<pb::PBSyncClientState> state = getSyncClientState();
  if (!state) return log::Failure(state.error(), "Unable to get client state");
  ASSIGN_OR_RETURN(UnsentChanges unsent, ReadUnsentChanges(UnpushedOf(*state)));
  const Result<std::string> client_id = db().GetClientId();
  if (!client_id) return log::Failure(client_id.error(), "Client id missing");

  OutgoingExchange exchange{.client_end_delimiter = unsent.end_delimiter,
                            .left_behind = UnpushedOf(*state)};
  if (unsent.end_delimiter) exchange.left_behind.delimiter = *unsent.end_delimiter;

  pb::PBSyncInput& input = exchange.input;
  input.set_collection(Collection);
  input.set_clientid(*client_id);
  input.set_batchsize(BatchSize);
  input.set_moreresults(BatchSize != 0 && unsent.rows.size() == BatchSize);
  *input.mutable_filter() = *std::move(filter);
  if (state->has_serverdelimiter()) *input.mutable_prevsynclastobject() = state->serverdelimiter();
  for (pb::PBSlimFeature& feature : ToMessages(record->get(), std::move(unsent.rows))) {
    *input.add_features() = std::move(feature);
  }
  for (std::string& global_id : unsent.deletes) input.add_deletes(std::move(global_id));
  if (SendAllGlobalIdsToServer) {
    ASSIGN_OR_RETURN(std::vector<std::string> global_ids, db().GetAllGlobalIds(),
                     "unable to get global ids for %v", Collection);
    for (std::string& global_id : global_ids) input.add_allclientglobalids(std::move(global_id));
  }

  if (syncmessages::IsInteresting(input)) {
    log::Debugf("Sync %v sync state: %v", Collection, syncmessages::LogMessage(*state));
    log::Debug("Sync input: " + syncmessages::LogMessage(input));
  }
  return exchange;
}

}  // namespace ovra::syncclient
