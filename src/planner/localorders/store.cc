/*
 * Carries out each change to the local orders and their list, and rebuilds list rows from stored
 * orders. An edit runs from the in-flight guard through a "saving" state, the unchanged check, the
 * persist rules and the two writes, of row and order, to a closing state. Changes to the list end
 * in addToLocalSlimList or removeFromSlim, which read, alter and write it back under the exclusive
 * local-orders lock. The guard is taken before that lock. A removal hands its guard to a
 * background task, which releases it.
 */
#include "planner/localorders/store.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "base/cache/values.h"
#include "base/error/kinds.h"
#include "base/log/log.h"
#include "base/task/task.h"
#include "base/task/timer.h"
#include "base/value/json.h"
#include "planner/localorders/changelog.h"
#include "planner/orderdb/orderdb.h"
#include "planner/orderrules/orderrules.h"
#include "proxy/server/cache_server.h"
#include "rireroro/tradeclient/order_controller.h"
#include "sync/grabber/grabber.h"

namespace ovra::localorders {
namespace {

// The stored order that the persist rules compare with: only one that the list has.
orderrules::StoredOrderLookup StoredForRules(PlannerEnv& env, const PlannerStatePtr& state) {
  // Captures env and state by reference, so the lookup may be used only while the call that made
  // it is running. An order that is unlisted, or listed but unreadable, is answered as none.
  return [&env, state](std::string_view head_id) -> std::optional<SDPurchaseOrder> {
    if (!hasOrderLocally(env, state, head_id)) return std::nullopt;
    Result<SDPurchaseOrder> stored = getPurchaseOrderFromLocal(env, state, head_id);
    if (!stored) return std::nullopt;
    return *std::move(stored);
  };
}

planner::ByteResult PersistGuarded(PlannerEnv& env, const PlannerStatePtr& state,
                                   std::string_view head_id, std::string_view order) {
  // Written before any check. The caller records the closing state on every way out of here, so a
  // row does not stay at "saving" after an early return.
  setSlimSaveState(env, state, head_id, {.saving = true}, false);
  if (head_id.empty()) return planner::NewByteResultMsg("HeadID cannot be empty");
  // The comparison is by bytes, so the same order with its JSON keys in another sequence counts as
  // changed. When equal, the rules, the change log and both writes are skipped.
  if (isPersistedPoEqual(env, state, head_id, order)) {
    log::Debugf("Purchase order for %v had not changed, returning existing slim", head_id);
    return {.Bytes = std::string(order)};
  }
  Result<localPersistRes> stored =
      _persistPurchaseOrderLocally(env, state, order, ChangeLogMode::kLocalEdit);
  if (!stored) return planner::NewByteResultErr(stored.error(), "Feil ved lokal lagring");
  return {.Bytes = std::move(stored->bs)};
}

// A failure outranks saving, and everything else is empty text. So {failed "x", saving true} gives
// "x", {saving true} gives "saving", and {saveOk true} gives "", the same as a state with nothing
// set.
std::string SaveStateText(const SaveState& save_state) {
  if (!save_state.failed.empty()) {
    log::Debugf("Save state failed: %v", save_state.failed);
    return save_state.failed;
  }
  if (save_state.saving) {
    log::Debug("Save state saving");
    return "saving";
  }
  log::Debug("Save state OK");
  return "";
}

void TellHost(PlannerEnv& env, std::string_view head_id, const std::string& text) {
  pb::PBCallback event;
  event.mutable_savestate()->set_headid(std::string(head_id));
  event.mutable_savestate()->set_state(text);
  env.events()->passCallback(event);
}

}  // namespace

std::string SaveState::String() const {
  return Sprintf("failed: %v, saving: %v, saveOk: %v", failed, saving, saveOk);
}

planner::ByteResult PersistPurchaseOrderLocally(PlannerEnv& env, const PlannerStatePtr& state,
                                                std::string_view head_id, std::string_view order) {
  const oqsync::Grab grab(head_id, "PersistPurchaseOrderLocally(headID: %v, order: %v bytes)",
                          head_id, order.size());
  // Refused before any save state is written, so the row still shows the state of the call that
  // holds the guard.
  if (!grab) {
    return planner::NewByteResultMsg(
        "PersistPurchaseOrderLocally already in flight, not supported");
  }
  planner::ByteResult result = PersistGuarded(env, state, head_id, order);
  // A failed store too ends as saved in the row: the failure is the answer's alone.
  setSlimSaveState(env, state, head_id, {.saveOk = true}, false);
  return result;
}

Result<localPersistRes> _persistPurchaseOrderLocally(PlannerEnv& env, const PlannerStatePtr& state,
                                                     const SDPurchaseOrder* order,
                                                     ChangeLogMode mode) {
  if (order == nullptr) return NewEmptyResult("Cannot persist PO (nothing provided)");
  // Encoded first, so that a decoded order passes the same rules as one that arrives as JSON.
  ASSIGN_OR_RETURN(const std::string bytes, ToJson(*order));
  return _persistPurchaseOrderLocally(env, state, bytes, mode);
}

Result<localPersistRes> _persistPurchaseOrderLocally(PlannerEnv& env, const PlannerStatePtr& state,
                                                     std::string_view order, ChangeLogMode mode) {
  // From here on the verified order and its JSON are used, not the input, so what is stored and
  // answered may differ from what was passed in.
  ASSIGN_OR_RETURN(orderrules::VerifiedOrder verified,
                   orderrules::verifyPurchaseOrderWhenPersistingLocally(
                       env, state, order, StoredForRules(env, state)));
  const std::string head_id = verified.order.Head.PurchaseHeadID;
  log::Debugf("Planner persist PO locally with headID %v and %v contractor orders", head_id,
              verified.order.ContractorOrders.size());
  *env.currentHeadId().Lock() = head_id;

  // None has two causes: a mode other than kLocalEdit, or an edit for which no changes are
  // reported. Both take the second branch below.
  const std::optional<diff::Changelog> changes =
      mode == ChangeLogMode::kLocalEdit ? changeLogFromPreviousSave(env, state, verified.order)
                                        : std::nullopt;
  PurchaseOrderSlim row;
  if (changes) {
    // The edit is recorded in the row's log before the order holding it is stored: stored first,
    // a row that cannot be written would leave the edit in no log, and the next save would put
    // the trade system's head over it.
    ASSIGN_OR_RETURN(row, addOrderToLocalSlimList(env, state, verified.order, changes, mode));
    RETURN_IF_ERROR(orderdb::persistOrderToSyncDb(state, head_id, verified.json, &verified.order));
  } else {
    // With no edit to record, the order goes first: if storing it fails, the list is left as it
    // was and gains no row for an order that is not there.
    RETURN_IF_ERROR(orderdb::persistOrderToSyncDb(state, head_id, verified.json, &verified.order));
    ASSIGN_OR_RETURN(row, addOrderToLocalSlimList(env, state, verified.order, changes, mode));
  }
  return localPersistRes{std::move(row), std::move(verified.order), std::move(verified.json)};
}

// Works in three steps: find the row, write it with the new text, tell the host. An unreadable
// list or a missing row ends the call before the host is told; a row that cannot be written is
// logged and the host is told all the same.
void setSlimSaveState(PlannerEnv& env, const PlannerStatePtr& state, std::string_view head_id,
                      const SaveState& save_state, bool clear_change_log) {
  std::string text;
  {
    // Held over both reads of the list, the one here and the one in addToLocalSlimList, so they
    // see the same rows. Nothing called inside may take this lock again, which rules out
    // isOrderListed and localPurchaseOrders; getPurchaseOrderFromLocal takes none.
    const std::unique_lock lock(env.localOrdersLock());
    Result<PurchaseOrderSlims> rows = readSlimList(state);
    if (!rows) {
      log::Errorf(
          "Unable to persist save state %v to slim for headID %v, unable to read local POs: %v",
          save_state.String(), head_id, rows.error());
      return;
    }
    // Only the row found below is written back. Sign state filled in for the other rows goes away
    // with this copy.
    populateMissingSigningRequirements(
        *rows, [&](std::string_view id) { return getPurchaseOrderFromLocal(env, state, id); });
    const auto found = std::ranges::find(*rows, head_id, &PurchaseOrderSlim::HeadID);
    if (found == rows->end()) {
      log::Infof("Unable to persist error message %v to slim, headID %v not found",
                 save_state.String(), head_id);
      return;
    }
    text = SaveStateText(save_state);
    PurchaseOrderSlim row = *found;
    row.SaveState = text;
    // Without clearing, the row's log stays exactly as it is.
    const Result<PurchaseOrderSlim> added =
        addToLocalSlimList(state, std::move(row), std::nullopt,
                           clear_change_log ? ChangeLogMode::kServerCopy : ChangeLogMode::kKeepLog);
    if (!added) {
      log::Errorf(
          "Unable to persist error message %v to slim for headID %v, unable to add to local slim "
          "list: %v",
          save_state.String(), head_id, added.error());
    }
  }
  // Sent after the lock is released, so a host that reads the list in answer to the event does not
  // wait on this thread.
  TellHost(env, head_id, text);
}

Result<PurchaseOrderSlim> addOrderToLocalSlimList(PlannerEnv& env, const PlannerStatePtr& state,
                                                  const SDPurchaseOrder& order,
                                                  std::optional<diff::Changelog> changes,
                                                  ChangeLogMode mode) {
  // Taken here, so callers must not hold it. The row is made anew from the order, and a save state
  // in the row it replaces is not carried over.
  const std::unique_lock lock(env.localOrdersLock());
  return addToLocalSlimList(state, slimFromOrder(order), std::move(changes), mode);
}

Result<PurchaseOrderSlim> addToLocalSlimList(const PlannerStatePtr& state, PurchaseOrderSlim row,
                                             std::optional<diff::Changelog> changes,
                                             ChangeLogMode mode) {
  ASSIGN_OR_RETURN(PurchaseOrderSlims rows, readSlimList(state));
  const auto found = std::ranges::find(rows, row.HeadID, &PurchaseOrderSlim::HeadID);
  if (found != rows.end()) {
    // Must come before the assignment below, which overwrites the old log that this call reads.
    row.applyingChangeLog(std::move(changes), mode, found->Changelog);
    log::Debugf("When persisting slim, changelog: %v", planner::ChangesForLog(row.Changelog));
    *found = row;
  } else {
    // A new row starts with an empty log, even when changes were passed in: an edit of an order
    // that has no row yet leaves no entries.
    row.Changelog = diff::Changelog();
    log::Debug("New slim, setting not setting provided changelog");
    rows.push_back(row);
  }
  // The row is answered only after the list is written, so a caller that gets one knows it is
  // stored.
  RETURN_IF_ERROR(writeSlimList(state, rows));
  return row;
}

Result<std::optional<PurchaseOrderSlim>> removeFromSlim(PlannerEnv& env,
                                                        const PlannerStatePtr& state,
                                                        std::string_view head_id) {
  const std::unique_lock lock(env.localOrdersLock());
  ASSIGN_OR_RETURN(PurchaseOrderSlims rows, readSlimList(state));
  std::optional<PurchaseOrderSlim> removed;
  PurchaseOrderSlims kept;
  // Goes through the whole list instead of stopping at the first match, so duplicates of a head id
  // leave together. With rows A, B, A and head id A, the list keeps B and the second A is
  // answered.
  for (PurchaseOrderSlim& row : rows) {
    if (row.HeadID == head_id) {
      removed = std::move(row);
    } else {
      kept.push_back(std::move(row));
    }
  }
  // Written also when nothing matched; the same rows are then stored again.
  RETURN_IF_ERROR(writeSlimList(state, kept));
  return removed;
}

planner::BoolResult RemoveFromLocalPurchaseOrders(PlannerEnv& env, const PlannerStatePtr& state,
                                                  std::string_view head_id) {
  // The background task outlives this call, and the caller's text may not, so the id is copied.
  const std::string id(head_id);
  // Taken by hand and not with a scoped Grab, because it has to outlast this function. Each way
  // out must release it: the failure below, or the end of the task.
  if (!oqsync::ProcessGrabber().Grab(id, Sprintf("RemoveFromLocalPurchaseOrders(headID %v)", id))) {
    return planner::NewBoolResultMsg("Ordren er allerede i bruk, prøv igjen");
  }
  const Result<std::optional<PurchaseOrderSlim>> removed = removeFromSlim(env, state, id);
  if (!removed) {
    oqsync::ProcessGrabber().UnGrab(id);
    log::Errorf("Unable to remove order %v from slim: %v", id, removed.error());
    return planner::NewBoolResultErr(removed.error(), "Fjerning feilet, kontakt support");
  }
  // The guard stays taken until the controller is done, so that a store of the order meanwhile
  // is refused instead of being removed with it.
  task::Spawn([state, id] {
    // The captured state pointer keeps the controller and the sync databases reachable after the
    // caller has dropped its own. A failure from here on is only logged, as success has already
    // been answered.
    const Status gone = state->sdCtrl
                            ? state->sdCtrl->RemoveOrder(state->orgNum, id, state->syncDbs)
                            : Errorf("the timber-order controller is not set up");
    if (!gone) {
      log::Errorf("Unable to remove order %v from sdCtrl: %v", id, gone.error());
    } else {
      log::Debugf("Async order remove of %v from local completed", id);
    }
    // Released whether or not the controller succeeded; otherwise the order could not be stored,
    // read or removed again. Cleaning the cache needs no guard and follows after.
    oqsync::ProcessGrabber().UnGrab(id);
    const Status cleaned =
        state->cacheServer ? state->cacheServer->CleanCache() : Errorf("no caching proxy");
    if (!cleaned) log::Errorf("Unable to clean cache: %v", cleaned.error());
  });
  return {.Success = true};
}

Status RecreateSlimList(PlannerEnv& env, const PlannerStatePtr& state) {
  const task::Timer timer("RecreateSlimList");
  // One snapshot serves the whole loop, and an unreadable list ends the rebuild before anything is
  // added. An id that the controller lists twice passes the check twice, but the second time
  // addToLocalSlimList replaces the row instead of adding another.
  ASSIGN_OR_RETURN(const PurchaseOrderSlims rows, localPurchaseOrders(env, state));
  if (!state->sdCtrl) return Errorf("the timber-order controller is not set up");
  ASSIGN_OR_RETURN(const rireroro::OrdersEntry entries, state->sdCtrl->GetOrders());
  for (const rireroro::OrderEntry& entry : entries) {
    // Only this organisation's orders; the controller lists every organisation's on the device.
    if (entry.OrgNum != state->orgNum || planner::HasOrderWithHeadID(rows, entry.OrderId)) continue;
    const Result<purchaseorder::StoredPurchaseOrder> stored =
        orderdb::getOrderFromLocalSyncDB(state, entry.OrderId);
    if (!stored) {
      log::Errorf("Unable to get order from local sync db %v: %v", entry.OrderId, stored.error());
      continue;
    }
    // A record under that id that is no order of that head (the user's preferences) gets no row.
    if (stored->order.Head.PurchaseHeadID != entry.OrderId) continue;
    log::Debugf("Slims missing %v, adding", entry.OrderId);
    // Takes the lock for each order, so other threads can change the list between two additions.
    // An order that fails is logged and the rest go on; the final status is still success.
    const Result<PurchaseOrderSlim> added =
        addOrderToLocalSlimList(env, state, stored->order, std::nullopt, ChangeLogMode::kLocalEdit);
    if (!added) {
      log::Errorf("Unable to add order %v to local slim list: %v", entry.OrderId, added.error());
    }
  }
  timer.Inform();
  return {};
}

bool isPersistedPoEqual(PlannerEnv& env, const PlannerStatePtr& state, std::string_view head_id,
                        std::string_view order) {
  (void)env;
  if (!state->cacheServer) return false;
  // The key joins organisation number and head id, as in "123_abc". A failed read or an absent
  // value counts as not equal, which sends the order through the full store.
  const Result<std::optional<std::string>> kept =
      cache::BytesFromCache(*state->cacheServer, state->orgNum + "_" + std::string(head_id));
  return kept && *kept && **kept == order;
}

}  // namespace ovra::localorders
