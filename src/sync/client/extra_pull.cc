// Pulling the rows of a filter from the server's beginning, beside the ordinary exchanges.

#include <utility>

#include "base/log/failure.h"
#include "base/log/log.h"
#include "sync/client/stored_state.h"
#include "sync/client/sync_client_database.h"
#include "sync/messages/exchange.h"
#include "sync/messages/filters.h"

namespace ovra::syncclient {
namespace {

// Tells the server which pull this is: the first alternative's text, up to its first hyphen.
std::string_view ClientIdSuffix(const pb::PBSyncInputFilter& filter) {
  if (filter.attributequeryfilter().empty()) return {};
  const std::string_view text = filter.attributequeryfilter(0).stringval();
  // "job-a-1" gives "job", and a text without a hyphen is kept whole, since substr accepts npos as
  // a length. A leading hyphen would leave nothing, so such a text is kept whole as well. The
  // result points into the filter, which has to outlive it.
  return text.starts_with('-') ? text : text.substr(0, text.find('-'));
}

Result<pb::PBSyncInput> FirstPageInput(const SyncClientDatabase& client,
                                       const pb::PBSyncInputFilter& filter) {
  RETURN_IF_ERROR(RequireServerClientId(*client.Server));
  const Result<std::string> client_id = client.db().GetClientId();
  if (!client_id) return log::Failure(client_id.error(), "Client id missing");

  pb::PBSyncInput input;
  input.set_collection(client.Collection);
  // The mutable call marks the field as set and Clear leaves it empty, so the request carries a
  // delimiter that names no object.
  input.mutable_prevsynclastobject()->Clear();
  *input.mutable_filter() = filter;
  // For client id "c1" and suffix "job" this gives "c1_new_attr_job", which differs from the id of
  // the ordinary exchanges.
  input.set_clientid(Sprintf("%s_new_attr_%s", *client_id, ClientIdSuffix(filter)));
  input.set_batchsize(client.BatchSize);
  return input;
}

// A handler that fails is only logged, and the page is stored all the same.
void ShowToHandler(const SyncOutputHandler& handler, const store::Reader& db,
                   pb::PBSyncOutput& output) {
  const model::CollectionPtr record = db.GetTheCollection().value_or(nullptr);
  if (!handler || !record) return;
  if (const Status handled = handler(output, *record); !handled) {
    log::Warnf("Sync output handler of %v failed: %v", record->Name, handled.error());
  }
}

}  // namespace

Result<int64_t> SyncClientDatabase::SyncNewAttribute(const Context& ctx,
                                                     const pb::PBSyncInputFilter& filter,
                                                     const SyncOutputHandler& handler) {
  return PullMatching(ctx, filter, handler, nullptr);
}

Status SyncClientDatabase::PullExtraFilter(const Context& ctx, const pb::PBSyncInputFilter& filter,
                                           const AfterLastPage& after_last_page,
                                           SyncClientSummary& summary) {
  const std::string described = syncmessages::LogTextWithoutValues(filter);
  log::Debugf("Syncing %v with extra or filter %v", Collection, described);
  ASSIGN_OR_RETURN(const int64_t received, PullMatching(ctx, filter, nullptr, after_last_page));
  log::Debugf("Syncing %v extra or filter %v gave %v new features", Collection, described,
              received);
  // Adds to what the exchanges before it received: 5 rows there and 3 here make 8. The ids are not
  // added to Updates.
  summary.ReceivedUpdates += received;
  summary.ServerCallSucceeded = true;
  return {};
}

// Asks for page after page, moving the delimiter in its own input only. The stored client state is
// not written here, so the ordinary exchanges go on from their own place.
Result<int64_t> SyncClientDatabase::PullMatching(const Context& ctx,
                                                 const pb::PBSyncInputFilter& filter,
                                                 const SyncOutputHandler& handler,
                                                 const AfterLastPage& after_last_page) {
  // Answers how many rows it stored.
  const auto store_page = [&](const Turn& turn, pb::PBSyncOutput& output) -> Result<int64_t> {
    // Comes before the page is stored, because persistOutput moves the values out of the rows.
    ShowToHandler(handler, db(), output);
    // Read anew for every page, as local changes may have been made since the last one and have to
    // be spared too.
    ASSIGN_OR_RETURN(const auto state, getSyncClientState());
    Result<Received> received;
    RETURN_IF_ERROR(StoreAnswer(output, [&](store::Writer& db) {
      received = persistOutput(turn, ctx, db, output, UnpushedOf(state));
    }));
    // The status above tells only whether the commit worked; a failure to save rows is kept in
    // `received` and needs this second check.
    RETURN_IF_ERROR(received);
    return static_cast<int64_t>(received->updates.size());
  };

  ASSIGN_OR_RETURN(pb::PBSyncInput input, FirstPageInput(*this, filter));
  const std::string described = syncmessages::LogTextWithoutValues(filter);
  for (int64_t total = 0;;) {
    // Held from the request until its page is stored, and given back at the end of the round, so
    // that other exchanges can run between two pages.
    ASSIGN_OR_RETURN(const Turn turn, turns_.Take(ctx));
    Result<pb::PBSyncOutput> page = Server->PerformSync(ctx, input);
    if (!page) return log::FailureMsgf("New attribute sync failed %v", page.error());
    RETURN_IF_ERROR(syncmessages::CheckProgress(input, *page));
    if (syncmessages::LastObjectMoved(input, *page)) {
      *input.mutable_prevsynclastobject() = page->lastobject();
    }

    if (!page->features().empty()) {
      const Result<int64_t> stored = store_page(turn, *page);
      if (!stored) {
        return log::FailureMsgf("Unable to persist new attribute output: %v", stored.error());
      }
      // Counts the rows stored, not those sent: a page of 100 rows of which 2 were spared adds 98.
      total += *stored;
    }
    if (!page->moreresults()) {
      log::Debugf("New attribute %v in %v received %v features in total", described, Collection,
                  total);
      // Runs while the turn of the last page is still held, so no other exchange comes between
      // that page and this step. If it fails, the whole pull fails, though its rows stay stored.
      if (after_last_page) RETURN_IF_ERROR(after_last_page(turn));
      return total;
    }
    log::Debugf("New attribute %v in %v received %v features", described, Collection, total);
  }
}

}  // namespace ovra::syncclient
