// Running exchanges, and storing their answers.

#include <utility>

#include "base/log/failure.h"
#include "base/log/log.h"
#include "base/task/timer.h"
#include "geo/geometry/wkb.h"
#include "sync/client/stored_state.h"
#include "sync/client/sync_client_database.h"
#include "sync/messages/exchange.h"

namespace ovra::syncclient {
namespace {

using Features = google::protobuf::RepeatedPtrField<pb::PBSlimFeature>;

// An answer of no more rows and deletes than this is stored in one transaction, together with the
// sync state that it moves: one commit, and no moment at which a reader sees a part of it. A larger
// one is stored in batches of its own, so as not to keep an edit or the map waiting for it, and one
// without rows or deletes, which most often changes nothing, takes no lock to write.
constexpr int kStoredTogether = 1000;

bool StoredTogether(const pb::PBSyncOutput& output) {
  const int items = output.features_size() + output.deletes_size();
  return items > 0 && items <= kStoredTogether;
}

// The ids that the rows are stored under. Their values may lack that id, or hold another.
std::vector<std::string> GlobalIdsOf(const Features& features) {
  std::vector<std::string> ids;
  ids.reserve(features.size());
  for (const pb::PBSlimFeature& feature : features) ids.push_back(feature.geometry().globalid());
  return ids;
}

// Lines and areas are kept in their multi-part kinds; the server may send a single part.
Result<geometry::Geometry> AsStoredKind(geometry::Geometry geom) {
  if (auto* line = geom.As<geometry::LineString>()) {
    return geometry::MultiLineString{.lines = {std::move(*line)}};
  }
  if (auto* polygon = geom.As<geometry::Polygon>()) {
    return geometry::MultiPolygon{.polygons = {std::move(*polygon)}};
  }
  if (geom.IsEmpty() || geom.As<geometry::Point>() || geom.As<geometry::MultiLineString>() ||
      geom.As<geometry::MultiPolygon>()) {
    return geom;
  }
  return Errorf("unsupported geometry type %s", geom.TypeName());
}

// Takes the feature's values.
Result<store::InsertOrUpdateItem> ToItem(pb::PBSlimFeature& feature, const std::string& client_id) {
  store::InsertOrUpdateItem item{.GlobalId = feature.geometry().globalid(),
                                 .Values = std::move(*feature.mutable_values()),
                                 .ClientId = client_id,
                                 .Origin = store::Origin::kServer};
  if (const std::string& wkb = feature.geometry().geom(); !wkb.empty()) {
    ASSIGN_OR_RETURN(geometry::Geometry geom, geometry::UnmarshalWkb(wkb));
    ASSIGN_OR_RETURN(item.Geometry, AsStoredKind(std::move(geom)));
  }
  return item;
}

// A row whose geometry cannot be read is left out, so that it does not stop the rows after it at
// every pass. The rows before one that fails to be saved are saved. Answers the places of the rows
// that are stored now, which leaves out those and the rows that a local change spared.
Result<std::vector<size_t>> SaveReceivedRows(const Context& ctx, store::Writer& db,
                                             Features& features, const store::Unpushed& spare) {
  if (features.empty()) return std::vector<size_t>{};
  std::vector<store::InsertOrUpdateItem> items;
  std::vector<size_t> rows;  // The place of each item's row.
  items.reserve(features.size());
  rows.reserve(features.size());
  for (int row = 0; row < features.size(); ++row) {
    pb::PBSlimFeature& feature = *features.Mutable(row);
    Result<store::InsertOrUpdateItem> item = ToItem(feature, spare.server_client_id);
    if (!item) {
      log::Errorf("Skipping received row %v: unable to unmarshal its geometry: %v",
                  feature.geometry().globalid(), item.error());
      continue;
    }
    items.push_back(*std::move(item));
    rows.push_back(row);
  }
  const store::BulkResult saved = db.BulkSave(ctx, items, spare);
  if (!saved.status)
    return log::Failure(saved.status.error(), "Unable to insert or update geometry");
  for (auto spared = saved.spared.rbegin(); spared != saved.spared.rend(); ++spared) {
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(*spared));
  }
  return rows;
}

// Answers the ids that are deleted now, which leaves out those that a local change spared.
Result<std::vector<std::string>> SaveReceivedDeletes(const Context& ctx, store::Writer& db,
                                                     const pb::PBSyncOutput& output,
                                                     std::string_view collection,
                                                     const store::Unpushed& spare) {
  if (output.deletes().empty()) return std::vector<std::string>{};
  const std::vector<std::string> ids(output.deletes().begin(), output.deletes().end());
  const task::Timer timer = task::NewTimerf("Sat %v deletes for %v", ids.size(), collection);
  Result<std::vector<std::string>> deleted =
      db.SetDeleteds(ctx, ids, spare.server_client_id, spare);
  if (!deleted) return log::Failure(deleted.error(), "Unable to delete");
  timer.InformIfMoreThan(1s);
  return deleted;
}

}  // namespace

Result<SyncClientSummary> SyncClientDatabase::TriggerSync(
    const Context& ctx, bool repeat, const std::vector<pb::PBSyncInputFilter>& extra_filters) {
  // The callback hears of the exchanges only when the flight is over. Inside it, a host that syncs
  // from its callback would wait for itself.
  std::vector<Applied> applied;
  const uint64_t call = ++sync_calls_;
  bool ran = false;
  SyncRun run;
  do {
    run = flights_.Do("sync_" + Collection, [&] {
      ran = true;
      SyncRun started;
      started.summary = RunExchanges(ctx, repeat, applied, started.read_after);
      return started;
    });
    // A run that had read what to push before this call came knew nothing of what its caller has
    // saved since; the next one does.
  } while (!ran && call > run.read_after);
  Result<SyncClientSummary>& summary = run.summary;
  for (const Applied& exchange : applied) Announce(exchange);
  RETURN_IF_ERROR(summary);
  if (!ran) log::Debugf("Sync flight was shared for %v", Collection);

  if (!extra_filters.empty()) {
    summary->PerformedFilters = extra_filters;
    RETURN_IF_ERROR(PullExtraFilter(ctx, extra_filters.front(), nullptr, *summary));
  }
  return summary;
}

Result<SyncClientSummary> SyncClientDatabase::RunExchanges(const Context& ctx, bool repeat,
                                                           std::vector<Applied>& applied,
                                                           uint64_t& read_after) {
  SyncClientSummary total{.Collection = Collection};
  while (true) {
    ASSIGN_OR_RETURN(Applied exchange, Exchange(ctx, &read_after));
    total.Accept(exchange.summary);
    applied.push_back(std::move(exchange));
    if (!repeat || !(total.MoreToReceive || total.MoreToSend)) return total;
    log::Debugf("Syncing %v once more (more to receive: %v, more to send: %v)", Collection,
                total.MoreToReceive, total.MoreToSend);
  }
}

Result<SyncClientSummary> SyncClientDatabase::SyncOnce(const Context& ctx) {
  ASSIGN_OR_RETURN(Applied exchange, Exchange(ctx));
  Announce(exchange);
  return std::move(exchange.summary);
}

Result<SyncClientDatabase::Applied> SyncClientDatabase::Exchange(const Context& ctx,
                                                                 uint64_t* read_after) {
  ASSIGN_OR_RETURN(const Turn turn, turns_.Take(ctx));
  // Before anything is read: the changes of every call numbered so far are in the database.
  if (read_after) *read_after = sync_calls_.load();
  ASSIGN_OR_RETURN(const OutgoingExchange sent, CreateSyncInput(), "unable to create sync input");
  if (syncmessages::IsNoopPushOnlySync(sent.input)) {
    log::Debugf("Skipping push-only sync for %v because there are no local changes to send",
                Collection);
    return Applied{.summary = {.Collection = Collection}};
  }
  ASSIGN_OR_RETURN(pb::PBSyncOutput output, Server->PerformSync(ctx, sent.input));
  return handleSyncOutputForInput(turn, ctx, sent, std::move(output));
}

void SyncClientDatabase::Announce(const Applied& applied) const {
  if (!callback_ || (applied.summary.Updates.empty() && applied.deletes.empty())) return;
  callback_->SyncCollectionUpdated(Collection, applied.summary.Updates, applied.deletes);
}

Result<SyncClientDatabase::Applied> SyncClientDatabase::handleSyncOutputForInput(
    const Turn& turn, const Context& ctx, const OutgoingExchange& sent, pb::PBSyncOutput output) {
  RETURN_IF_ERROR(syncmessages::CheckProgress(sent.input, output));
  Result<Received> received;
  Status updated;
  const auto store_output = [&](store::Writer& db) {
    received = persistOutput(turn, ctx, db, output, sent.left_behind);
    if (received) updated = updateClientState(turn, db, sent, output);
  };
  if (const Status committed = StoreAnswer(output, store_output); !committed) {
    return log::Failure(committed.error(), "Unable to persist sync output");
  }
  if (!received) return log::Failure(received.error(), "Unable to persist sync output");
  if (!updated) return log::Failure(updated.error(), "Unable to update client state");
  // What was received but not stored did not happen here: the host and the hooks hear only of
  // what was.
  return Applied{.summary = {.SentUpdates = sent.input.features_size(),
                             .SentDeletes = sent.input.deletes_size(),
                             .ReceivedUpdates = static_cast<int64_t>(received->updates.size()),
                             .ReceivedDeletes = static_cast<int64_t>(received->deletes.size()),
                             .MoreToSend = sent.input.moreresults() || sent.more_to_send,
                             .MoreToReceive = output.moreresults(),
                             .Collection = Collection,
                             .Updates = std::move(received->updates),
                             .ServerCallSucceeded = true},
                 .deletes = std::move(received->deletes)};
}

Status SyncClientDatabase::StoreAnswer(const pb::PBSyncOutput& output,
                                       const std::function<void(store::Writer&)>& store) {
  if (!StoredTogether(output)) {
    store(db());
    return {};
  }
  // What was stored before a failure is committed, as it would be in transactions of its own.
  return db().Transact("StoreSyncOutput", [&](store::Writer& tx) -> Status {
    store(tx);
    return {};
  });
}

// Takes the values of the rows. What `spare` picks out is newer than anything that the server can
// know, and goes out with a later exchange; the rows and deletes that it spares are not answered.
Result<SyncClientDatabase::Received> SyncClientDatabase::persistOutput(
    const Turn& /*turn*/, const Context& ctx, store::Writer& db, pb::PBSyncOutput& output,
    const store::Unpushed& spare) {
  if (!output.infojson().empty()) {
    if (const Status stored = StoreLayerDocument(db, output.infojson()); !stored) {
      return log::Failure(stored.error(), "Unable to persist new info json");
    }
  }
  const std::vector<std::string> ids = GlobalIdsOf(output.features());
  ASSIGN_OR_RETURN(const std::vector<size_t> rows,
                   SaveReceivedRows(ctx, db, *output.mutable_features(), spare));
  Received received;
  received.updates.reserve(rows.size());
  for (const size_t row : rows) received.updates.push_back(ids[row]);
  ASSIGN_OR_RETURN(received.deletes, SaveReceivedDeletes(ctx, db, output, Collection, spare));
  return received;
}

Status SyncClientDatabase::updateClientState(const Turn& /*turn*/, store::Writer& db,
                                             const OutgoingExchange& sent,
                                             const pb::PBSyncOutput& output) {
  const bool pulled = syncmessages::LastObjectMoved(sent.input, output);
  if (!pulled && !sent.client_end_delimiter) return {};

  Result<pb::PBSyncClientState> state = ReadSyncClientState(db, Collection, *Server);
  if (!state) return log::Failure(state.error(), "Unable to get current client state");
  if (sent.client_end_delimiter) state->set_clientdelimitergeometryid(*sent.client_end_delimiter);
  if (pulled) *state->mutable_serverdelimiter() = output.lastobject();
  if (const Status stored = WriteSyncClientState(db, *Server, *std::move(state)); !stored) {
    return log::Failure(stored.error(), "Unable to persist client state");
  }
  return {};
}

}  // namespace ovra::syncclient
