// One collection's database together with its exchanges with the sync server. docs/sync.md
// describes the protocol and why no local change is lost.
//
//   open.h        making one, for a new file or an existing one
//   batch_item.h  an exchange that travels in a batch
//   reads.h       rows as messages for the host, and queries of the server that store nothing
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/task/context.h"
#include "base/task/guarded.h"
#include "base/task/single_flight.h"
#include "store/features/database.h"
#include "sync/client/summary.h"
#include "sync/client/turns.h"
#include "sync/server/server_client.h"

namespace ovra::syncclient {

// Lists, as JSON, the features whose moves left objects in the bucket under the feature that their
// files came from (sync/attachments/moves.h); empty or absent when there are none. Until a sync
// deletes those objects they are unsent work.
inline constexpr std::string_view kLeftBehindKey = "features with attachments left behind";

class SyncUpdateCallback {
 public:
  virtual ~SyncUpdateCallback() = default;

  // Called once for each exchange that received rows or deletes, on the thread that ran it. By then
  // the client holds no lock and nobody waits for it, so this may sync the same collection again.
  virtual void SyncCollectionUpdated(const std::string& collection,
                                     const std::vector<std::string>& updated_global_ids,
                                     const std::vector<std::string>& deleted_global_ids) = 0;
};

// Sees, and may change, each answer of SyncNewAttribute before it is stored; its failure does not
// stop that. It runs within the exchange, so it must not sync this collection or change its filter.
using SyncOutputHandler = std::function<Status(pb::PBSyncOutput&, const model::Collection&)>;

// What job-based sync needs of a collection. See SyncClientDatabase.
class SyncFilterDb {
 public:
  virtual ~SyncFilterDb() = default;

  virtual Result<bool> AddSyncFilter(const pb::PBAttributeQueryFilter& alternative) = 0;
  virtual Result<pb::PBSyncInputFilter> GetSyncFilter() const = 0;
  virtual Status PutSyncFilter(const pb::PBSyncInputFilter& filter) = 0;
  virtual Result<bool> RemoveSyncFilter(const pb::PBAttributeQueryFilter& alternative,
                                        bool reset) = 0;
  virtual Result<int64_t> SyncNewAttribute(const Context& ctx, const pb::PBSyncInputFilter& filter,
                                           const SyncOutputHandler& handler) = 0;
};

// One exchange, ready to be sent.
struct OutgoingExchange {
  pb::PBSyncInput input;
  // The highest change id that it pushes; none when it pushes nothing.
  std::optional<int64_t> client_end_delimiter;
  // The local changes that it does not carry, which its answer must leave alone.
  store::Unpushed left_behind;
  // Whether some of those were there when it was built: deletes after its last row, which go with
  // the next exchange, or rows beyond the batch.
  bool more_to_send = false;
};

struct PushPullDisabled {
  bool push = false;
  bool pull = false;
};

// Any number of threads may share it. It runs one exchange at a time, and whatever changes the
// filter or the sync state waits for that. Reads and writes through db() never do.
class SyncClientDatabase final : public SyncFilterDb,
                                 public std::enable_shared_from_this<SyncClientDatabase> {
 public:
  // See open.h. Only `callback` may be null.
  SyncClientDatabase(std::shared_ptr<store::Database> database, std::string collection,
                     uint32_t batch_size, std::shared_ptr<syncserver::SyncServerClient> server,
                     std::shared_ptr<SyncUpdateCallback> callback);

  store::Database& db() const { return *Database; }

  const std::shared_ptr<store::Database> Database;
  const std::string Collection;
  const uint32_t BatchSize;  // The most rows in one exchange, either way; 0 for no limit.
  const std::shared_ptr<syncserver::SyncServerClient> Server;
  // Every exchange then lists all local rows, and the server decides which of them are to go.
  std::atomic<bool> SendAllGlobalIdsToServer = false;

  // --- Exchanges (exchange.cc). One that fails leaves both delimiters as they were.

  // Runs an exchange, and with `repeat` more until neither side has any left. A call that arrives
  // meanwhile shares the outcome, unless the last exchange had read what to push before the call
  // came: then the call waits for it and runs again, so that what its caller saved is pushed. Then
  // it pulls the rows of the first extra filter, as SyncNewAttribute does.
  Result<SyncClientSummary> TriggerSync(
      const Context& ctx, bool repeat = true,
      const std::vector<pb::PBSyncInputFilter>& extra_filters = {});

  // For tests: blocks until `count` calls take part in the running TriggerSync, the one running it
  // included.
  void AwaitSyncCallers(size_t count) { flights_.AwaitCallers("sync_" + Collection, count); }

  // One exchange of the caller's own. With pull disabled and nothing to push, nothing is sent.
  Result<SyncClientSummary> SyncOnce(const Context& ctx);

  // What an exchange would send now. (input.cc)
  Result<OutgoingExchange> CreateSyncInput() const;

  // --- The sync state (sync_client_database.cc)

  Result<pb::PBSyncClientState> getSyncClientState() const;

  // Whether a row or a delete waits to be pushed. While push is disabled, none does.
  Result<bool> HasPendingLocalChanges() const;
  // Whether a row or a delete waits to be pushed, or a file to be sent to the bucket.
  Result<bool> HasUnsentWork() const;
  // Closes the database unless it has unsent work, with no write in between. Answers whether it
  // closed.
  Result<bool> CloseUnlessPending();
  // Whether the feature's row is the server's or has been pushed, or there is none.
  Result<bool> InSyncWithServer(std::string_view global_id) const;

  // What happened while a direction was disabled is skipped when it is enabled again.
  Result<PushPullDisabled> IsPushPullDisabled() const;
  Status MaintainPushPullDisabledFlags(bool disable_push, bool disable_pull);
  // Starts each named direction from now, whether or not it was disabled.
  Status EnablePushAndPull(bool enable_push, bool enable_pull);

  // Makes the next exchanges pull everything again.
  Status ResetServerDelimiter();

  // Makes the layer document of a server's answer the collection record. The server sends it with
  // every answer to a collection without rows, so the text last stored or found to match is kept,
  // and the same text again costs nothing while the database holds that record. (stored_state.cc)
  Status StoreLayerDocument(std::string_view json);

  // The batch size for when the file is next opened without a configuration.
  Status PersistBatchSize(uint32_t batch_size);
  Result<uint32_t> PersistedBatchSize() const;

  // --- The filter (filter.cc)

  Result<pb::PBSyncInputFilter> GetSyncFilter() const override;
  Status PutSyncFilter(const pb::PBSyncInputFilter& filter) override;

  // While this is on, the filter is not the stored one but asks for the rows that are here already.
  Status SetSyncByLocalGlobalIds(bool on);
  Result<bool> GetSyncByLocalGlobalIds() const;

  // These answer whether the filter changed, and neither fetch nor remove rows. With `reset` the
  // sync state starts afresh: all is pulled again, and all that was written here is pushed again.
  Result<bool> AddSyncFilter(const pb::PBAttributeQueryFilter& alternative) override;
  Result<bool> AddSyncStringFilter(std::string_view key, std::string_view value);
  Result<bool> RemoveSyncFilter(const pb::PBAttributeQueryFilter& alternative, bool reset) override;

  // Adds the alternatives of `filter` that are new. Unless `no_sync`, it first syncs and pulls
  // their rows, and adds nothing if that fails.
  Result<SyncClientSummary> AddSyncFilters(const Context& ctx, const pb::PBSyncInputFilter& filter,
                                           bool no_sync = false);

  // Pulls all rows that pass `filter` and answers their number. The stored filter and the sync
  // state stay as they are, and the callback is not told. (extra_pull.cc)
  Result<int64_t> SyncNewAttribute(const Context& ctx, const pb::PBSyncInputFilter& filter,
                                   const SyncOutputHandler& handler = nullptr) override;

  // --- Retiring alternatives (retire.cc). Rows are only forgotten, so the server keeps them, and a
  // row that has not been pushed stays, as does one that another alternative still asks for. A
  // plain attribute needs an index.

  Status DeleteRowsMatchingFilterNoSync(const pb::PBAttributeQueryFilter& alternative);
  Status RemoveSyncFilterAndRows(const pb::PBAttributeQueryFilter& alternative);
  // Retires every stored alternative that `wanted` lacks. One failure does not stop the others.
  Status DeleteDataNotInFilters(const pb::PBSyncInputFilter& wanted);

 private:
  friend class PreparedSyncBatchItem;

  // An exchange that has been stored, and that the callback has yet to hear of.
  struct Applied {
    SyncClientSummary summary;
    std::vector<std::string> deletes;
  };

  // The global ids of the received rows and deletes that were stored, in the order received: a
  // row's is that of its geometry, which it is stored under, whatever its values say.
  struct Received {
    std::vector<std::string> updates;
    std::vector<std::string> deletes;
  };

  // No change above `client_delimiter` and up to `change_clock` waits to be pushed.
  struct EmptyScan {
    int64_t client_delimiter = 0;
    int64_t change_clock = 0;
  };

  // A layer document's text, and the record that it was stored as or found to match.
  struct KnownDocument {
    std::string json;
    model::CollectionPtr record;
  };

  // An exchange that pushes nothing, in its wire form, and the stored values that it was built
  // from: the server's client id, the filter, the sync state and the database's client id.
  struct KeptExchange {
    std::string owner;
    std::string filter;
    std::string state;
    std::string client_id;
    std::shared_ptr<const OutgoingExchange> exchange;
  };

  struct UnsentChanges;
  using AfterLastPage = std::function<Status(const Turn&)>;

  Result<UnsentChanges> ReadUnsentChanges(const store::Unpushed& unpushed) const;
  OutgoingExchange BuildExchange(const model::Collection* record, pb::PBSyncInputFilter filter,
                                 const pb::PBSyncClientState& state, UnsentChanges unsent,
                                 const std::string& client_id) const;
  // What CreateSyncInput would give, in its wire form, when it pushes nothing and pulls; else
  // null. The same stored values give the same exchange, which is built once. (input.cc)
  Result<std::shared_ptr<const OutgoingExchange>> ReadOnlyExchange() const;
  Result<std::shared_ptr<const OutgoingExchange>> NewReadOnlyExchange() const;

  // What a TriggerSync run answers, with the number of the last call whose changes its last
  // exchange read: those of later calls may have come too late for it.
  struct SyncRun {
    Result<SyncClientSummary> summary;
    uint64_t read_after = 0;
  };

  // Sets `*read_after`, when given, to the last call whose changes it reads.
  Result<Applied> Exchange(const Context& ctx, uint64_t* read_after = nullptr);
  // Sets `read_after` as the last exchange does.
  Result<SyncClientSummary> RunExchanges(const Context& ctx, bool repeat,
                                         std::vector<Applied>& applied, uint64_t& read_after);
  void Announce(const Applied& applied) const;

  Status PullExtraFilter(const Context& ctx, const pb::PBSyncInputFilter& filter,
                         const AfterLastPage& after_last_page, SyncClientSummary& summary);
  Result<int64_t> PullMatching(const Context& ctx, const pb::PBSyncInputFilter& filter,
                               const SyncOutputHandler& handler,
                               const AfterLastPage& after_last_page);

  // A Turn among the parameters shows that the caller has it.
  Result<Applied> handleSyncOutputForInput(const Turn& turn, const Context& ctx,
                                           const OutgoingExchange& sent, pb::PBSyncOutput output);
  // Hands `store` a transaction when the answer is small enough to be stored at once, else the
  // database, which stores it in batches. Answers how the transaction ended.
  Status StoreAnswer(const pb::PBSyncOutput& output,
                     const std::function<void(store::Writer&)>& store);
  // With the database or a transaction of it. A record kept from a transaction that is then rolled
  // back is not the database's, and so is not taken for it.
  Status StoreLayerDocument(store::Writer& db, std::string_view json);
  // These two write through `db`, the database or a transaction of it, and read only through it.
  Result<Received> persistOutput(const Turn& turn, const Context& ctx, store::Writer& db,
                                 pb::PBSyncOutput& output, const store::Unpushed& spare);
  Status updateClientState(const Turn& turn, store::Writer& db, const OutgoingExchange& sent,
                           const pb::PBSyncOutput& output);
  Status putSyncClientState(const Turn& turn, pb::PBSyncClientState state);
  Status ResetServerDelimiter(const Turn& turn);
  Status PutSyncFilter(const Turn& turn, const pb::PBSyncInputFilter& filter);
  Status DeleteRowsMatchingFilterNoSync(const Turn& turn,
                                        const pb::PBAttributeQueryFilter& alternative);
  Status pruneForRetiredAnyOfFilter(const Turn& turn);

  const std::shared_ptr<SyncUpdateCallback> callback_;
  Turns turns_;
  // Numbers the TriggerSync calls. A call takes its number after its caller's writes, and before
  // it joins or starts a run.
  std::atomic<uint64_t> sync_calls_ = 0;
  task::SingleFlight<SyncRun> flights_;
  mutable task::Guarded<EmptyScan> last_empty_scan_;
  task::Guarded<KnownDocument> known_document_;
  mutable task::Guarded<KeptExchange> kept_exchange_;
};

using SyncClientDatabasePtr = std::shared_ptr<SyncClientDatabase>;

}  // namespace ovra::syncclient
