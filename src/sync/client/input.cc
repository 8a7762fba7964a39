// Building an exchange: what to push, and from where to pull.

#include <algorithm>
#include <utility>

#include "base/log/failure.h"
#include "base/log/log.h"
#include "model/stored/convert.h"
#include "schema/wire/wire.h"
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
  bool more = false;  // Changes after `end_delimiter` were there too.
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
  Result<bool> more = false;
  auto [rows, deleted] = db().Snapshot("CreateSyncInput", [&](const store::Reader& view) {
    change_clock = view.GetHighestGeometryID();
    auto oldest =
        view.GetFeaturesForGeometryIdDelimiter(after, unpushed.server_client_id, BatchSize);
    if (oldest && !oldest->empty()) end = oldest->back().Geometry.GeometryId;
    auto deletes = view.GetDeletedGlobalIds(after, unpushed.server_client_id, end);
    // The deletes after the last row wait for the next exchange, which a series must then run.
    if (end) more = view.HasUnpushedChanges({*end, unpushed.server_client_id});
    return std::pair(std::move(oldest), std::move(deletes));
  });
  if (!rows) return log::Failure(rows.error(), "Unable to fetch features");
  if (!deleted || !more) {
    return log::Failure(deleted ? more.error() : deleted.error(), "Unable to get deleted ids");
  }

  if (deleted->max_stamp > end.value_or(0)) end = deleted->max_stamp;
  if (!end) last_empty_scan_.Store({unpushed.delimiter, change_clock});
  return UnsentChanges{*std::move(rows), std::move(deleted->global_ids), end, *more};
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

  OutgoingExchange exchange =
      BuildExchange(record->get(), *std::move(filter), *state, std::move(unsent), *client_id);
  pb::PBSyncInput& input = exchange.input;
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

OutgoingExchange SyncClientDatabase::BuildExchange(const model::Collection* record,
                                                   pb::PBSyncInputFilter filter,
                                                   const pb::PBSyncClientState& state,
                                                   UnsentChanges unsent,
                                                   const std::string& client_id) const {
  OutgoingExchange exchange{.client_end_delimiter = unsent.end_delimiter,
                            .left_behind = UnpushedOf(state),
                            .more_to_send = unsent.more};
  if (unsent.end_delimiter) exchange.left_behind.delimiter = *unsent.end_delimiter;

  pb::PBSyncInput& input = exchange.input;
  input.set_collection(Collection);
  input.set_clientid(client_id);
  input.set_batchsize(BatchSize);
  input.set_moreresults(BatchSize != 0 && unsent.rows.size() == BatchSize);
  *input.mutable_filter() = std::move(filter);
  if (state.has_serverdelimiter()) *input.mutable_prevsynclastobject() = state.serverdelimiter();
  for (pb::PBSlimFeature& feature : ToMessages(record, std::move(unsent.rows))) {
    *input.add_features() = std::move(feature);
  }
  for (std::string& global_id : unsent.deletes) input.add_deletes(std::move(global_id));
  return exchange;
}

// Every pass asks each collection for its exchange, and most often nothing has changed. So the
// stored values are read as they are, and what is built from them is kept until they differ. Any
// failure, and the cases that read more than those values, go the long way, which reports it.
Result<std::shared_ptr<const OutgoingExchange>> SyncClientDatabase::ReadOnlyExchange() const {
  if (SendAllGlobalIdsToServer || !db().GetTheCollection()) return NewReadOnlyExchange();
  const Result<std::string> owner = Server->GetClientId();
  if (!owner || owner->empty()) return NewReadOnlyExchange();
  const Result<std::string> by_global_ids = StoredBytes(db(), kByLocalGlobalIdsKey);
  if (!by_global_ids || by_global_ids->starts_with('\1')) return NewReadOnlyExchange();
  Result<std::string> filter = StoredBytes(db(), kFilterKey);
  Result<std::string> state = StoredBytes(db(), SyncStateKey(*owner));
  if (!filter || !state) return NewReadOnlyExchange();

  std::shared_ptr<const OutgoingExchange> kept = kept_exchange_.With([&](const KeptExchange& last) {
    const bool same = last.owner == *owner && last.filter == *filter && last.state == *state;
    return same ? last.exchange : nullptr;
  });
  store::Unpushed unpushed;
  if (kept) {
    unpushed = kept->left_behind;
  } else {
    Result<pb::PBSyncClientState> decoded = wire::Decode<pb::PBSyncClientState>(*state);
    if (!decoded) return NewReadOnlyExchange();
    decoded->set_serverclientid(*owner);
    unpushed = UnpushedOf(*decoded);
  }
  ASSIGN_OR_RETURN(UnsentChanges unsent, ReadUnsentChanges(unpushed));
  if (!unsent.rows.empty() || !unsent.deletes.empty() || unsent.end_delimiter) {
    return NewReadOnlyExchange();
  }
  const Result<std::string> client_id = db().GetClientId();
  if (!client_id) return NewReadOnlyExchange();
  if (kept && kept_exchange_.With([&](const KeptExchange& last) {
        return last.exchange == kept && last.client_id == *client_id;
      })) {
    return kept;
  }

  // Built from the values just read, so that what is kept always matches what it is kept under.
  Result<pb::PBSyncInputFilter> decoded_filter = wire::Decode<pb::PBSyncInputFilter>(*filter);
  Result<pb::PBSyncClientState> decoded_state = wire::Decode<pb::PBSyncClientState>(*state);
  if (!decoded_filter || !decoded_state) return NewReadOnlyExchange();
  decoded_state->set_serverclientid(*owner);
  OutgoingExchange exchange =
      BuildExchange(nullptr, *std::move(decoded_filter), *decoded_state, {}, *client_id);
  if (syncmessages::HasPullDisabledDelimiter(exchange.input)) return nullptr;
  syncmessages::ToWireForm(exchange.input);
  auto built = std::make_shared<const OutgoingExchange>(std::move(exchange));
  kept_exchange_.Store({.owner = *owner,
                        .filter = *std::move(filter),
                        .state = *std::move(state),
                        .client_id = *client_id,
                        .exchange = built});
  return built;
}

Result<std::shared_ptr<const OutgoingExchange>> SyncClientDatabase::NewReadOnlyExchange() const {
  ASSIGN_OR_RETURN(OutgoingExchange exchange, CreateSyncInput());
  if (!syncmessages::IsReadOnly(exchange.input) ||
      syncmessages::HasPullDisabledDelimiter(exchange.input)) {
    return nullptr;
  }
  syncmessages::ToWireForm(exchange.input);
  return std::make_shared<const OutgoingExchange>(std::move(exchange));
}

}  // namespace ovra::syncclient
