// The steps that the save, activation and opening share.
#include "base/cache/values.h"
#include "base/error/kinds.h"
#include "base/log/log.h"
#include "base/task/task.h"
#include "base/text/encoding.h"
#include "base/text/strings.h"
#include "base/value/json.h"
#include "base/value/json_util.h"
#include "documents/esigning/signers.h"
#include "org/companies/registry.h"
#include "org/orgconfig/sync_collections.h"
#include "planner/account/user.h"
#include "planner/localorders/changelog.h"
#include "planner/localorders/store.h"
#include "planner/maintenance/maintenance.h"
#include "planner/orderdb/orderdb.h"
#include "planner/ordersave/save.h"
#include "planner/planner/purchase_orders.h"
#include "planner/signing/signing.h"
#include "rireroro/model/additional_fields.h"
#include "rireroro/records/purchase_order_rules.h"
#include "rireroro/tradeclient/order_controller.h"
#include "rireroro/tradeclient/planner_client.h"
#include "sync/attachments/synced.h"

namespace ovra::ordersave {
namespace {

using rireroro::SDExtPurchaseOrder;

constexpr char kGeoJsonSwitch[] = "addGeoJsonToPurchaseOrder";
// Key in the order's additional fields for the envelope that stampIfBothSigned asks about. Without
// non-empty text under it, that function leaves the order alone.
constexpr char kEnvelopeKey[] = "verifiedContractEnvelopeKey";
// Set to true by stampIfBothSigned, which also reads it first, so a stamped order causes no
// further signature lookup.
constexpr char kSignedKey[] = "contractSignedInVerified";

// A missing status number counts as below 2, the same as 0 or 1. The save adds geoJson for such
// heads; from 2 upwards it sends the head with the geoJson it already has.
bool HasStatusBelow2(const SDExtPurchaseOrder& head) {
  return !head.HeadStatusNum || *head.HeadStatusNum < 2;
}

// Absent, or printing as empty text.
bool IsBlank(const Value& value) { return value.IsNull() || value.String().empty(); }

// Keeps the decoded head and drops the raw text that came with it; an error passes through
// unchanged.
Result<SDExtPurchaseOrder> HeadOf(Result<tradeclient::WithRaw<SDExtPurchaseOrder>> answer) {
  if (!answer) return answer.error();
  return std::move(answer->value);
}

// A decoded head without an id is none: the trade system answered null, or a head of defaults
// whose id is the all-zero one.
bool IsNoHead(const SDExtPurchaseOrder& head) { return !rireroro::HasValidHeadID(head); }

// For a call that succeeded but brought no usable head, so that the save can report it like other
// failures.
Error NoHeadAnswered() {
  return NewLocalizedError({.Norwegian = "VSYS svarte uten ordrehode",
                            .English = "The trade system answered without an order head"});
}

// A move to a new head id that is not done yet: under the new id, the id the order had before.
constexpr char kUnmovedKeyPrefix[] = "head_id_unmoved_";

// For organisation 123 and head id abc the key is "head_id_unmoved_123_abc". The organisation
// number keeps equal head ids of different organisations apart.
std::string UnmovedKey(const PlannerStatePtr& state, std::string_view head_id) {
  return text::Concat({kUnmovedKeyPrefix, state->orgNum, "_", head_id});
}

// The new id is the key and the old id the value, because a later save knows the order only by its
// new id and has to learn the old one from here.
Status RecordUnmoved(const PlannerStatePtr& state, std::string_view old_head_id,
                     std::string_view new_head_id) {
  if (!state->cacheServer) return Errorf("no key/value store");
  return cache::BytesToCache(*state->cacheServer, UnmovedKey(state, new_head_id), old_head_id);
}

// None without a store, where none can have been recorded.
Result<std::optional<std::string>> UnmovedFrom(const PlannerStatePtr& state,
                                               std::string_view head_id) {
  if (!state->cacheServer) return std::nullopt;
  return cache::BytesFromCache(*state->cacheServer, UnmovedKey(state, head_id));
}

// The order's entry in the trade system's controller, with the features it names.
Status MoveControllerEntry(const PlannerStatePtr& state, std::string_view old_head_id,
                           std::string_view new_head_id) {
  // A missing controller is an error like a failed change, so the move counts as not done and can
  // be tried again later. The outcome is logged here and also returned, since the callers decide
  // whether it must be recorded.
  const Status moved =
      state->sdCtrl ? state->sdCtrl->HandleOrderIdChange(old_head_id, new_head_id, state->clientId,
                                                         state->orgNum, state->syncDbs)
                    : Status(Errorf("no order controller"));
  if (!moved) {
    log::Errorf("SD controller failed to change id from %v to %v: %v", old_head_id, new_head_id,
                moved.error());
  } else {
    log::Infof("Updated headID %v from VSYS (old was %v)", new_head_id, old_head_id);
  }
  return moved;
}

Status MoveSyncFilters(const PlannerStatePtr& state, std::string_view old_head_id,
                       std::string_view new_head_id) {
  const Status filtered = orderdb::changeSyncFilterForNewHeadID(state, old_head_id, new_head_id);
  if (!filtered) log::Errorf("Unable to change sync filter headID: %v", filtered.error());
  return filtered;
}

}  // namespace

// Fetches the head and the contractor orders at the same time and joins them into one order. A
// head without a valid id gives an empty result rather than an order full of defaults.
Result<VsysOrder> getPurchaseOrderFromVsys(PlannerEnv& env, const PlannerStatePtr& state,
                                           std::string_view head_id) {
  (void)env;
  if (!state->sdClient) return Errorf("no trade client");
  const std::shared_ptr<tradeclient::PlannerClient> client = state->sdClient;
  const std::string id(head_id);
  // Declared outside the block because the tasks write to them by reference. Each task fills only
  // its own variable, so no lock is needed, and neither may be read until the group's block has
  // ended.
  std::optional<Result<tradeclient::WithRaw<SDExtPurchaseOrder>>> head;
  std::optional<Result<tradeclient::ContractorOrdersWithBody>> orders;
  {
    task::Group both;
    both.Spawn([&] {
      head = client->GetExtPurchaseOrder(id, std::nullopt);
      if (*head) {
        // Decoded for the log only. A version that is not valid Base64 is shown as it came, and a
        // missing one as empty text.
        const std::string version = (*head)->value.RowVersion.value_or("");
        log::Debugf("Server has row version %v", text::Base64Decode(version).value_or(version));
      }
    });
    both.Spawn([&] { orders = client->GetContractorOrdersForHeadID(id, std::nullopt); });
  }
  // When both calls fail, the head's error is the one returned. The check for a missing head comes
  // after both, so a failed fetch of contractor orders is reported even when there is no head.
  if (!*head) return head->error();
  if (!*orders) return orders->error();
  if (IsNoHead((*head)->value)) return NewEmptyResult(Sprintf("no purchase order %v", head_id));
  VsysOrder fetched;
  fetched.order.Head = std::move((*head)->value);
  fetched.order.ContractorOrders = std::move((*orders)->orders);
  fetched.headJson = std::move((*head)->raw);
  return fetched;
}

// Reads the head afresh from the server and replays the local changes on top of it, so that edits
// made on an older copy land on the current one. Returns the patched head with the changes that
// were really applied.
Result<PatchedHead> newServerHeadWithChangelogApplied(PlannerEnv& env, const PlannerStatePtr& state,
                                                      std::string_view head_id,
                                                      const diff::Changelog& log,
                                                      const tradeclient::OptParms& read) {
  (void)env;
  if (!state->sdClient) return Errorf("no trade client");
  ASSIGN_OR_RETURN(SDExtPurchaseOrder fresh,
                   HeadOf(state->sdClient->GetExtPurchaseOrder(head_id, read)));
  // With no head there is nothing to patch. The caller sees this by the empty head and gets its
  // log back whole, without the filtering done below.
  if (IsNoHead(fresh)) return PatchedHead{.head = std::nullopt, .applied = log};

  diff::Changelog pending;
  // What is frozen is judged against the head just read, not the copy the changes were made on, so
  // this must come after the fetch.
  for (diff::Change& change : localorders::filterOutChangesFrozenByServer(log, &fresh)) {
    // A change from null to empty text, or the reverse, says nothing and is dropped. One from
    // empty text to "5" is kept, and so is one that clears a value.
    if (IsBlank(change.From) && IsBlank(change.To)) continue;
    pending.push_back(std::move(change));
  }
  ASSIGN_OR_RETURN(const diff::Differ differ, diff::NewDiffer({diff::ConvertCompatibleTypes()}));
  const diff::PatchLog patched = differ.Patch(pending, fresh);
  // One failed entry rejects the whole patch. The partly patched head is local to this call and is
  // dropped with it, so no caller sees half of the changes.
  for (const diff::PatchLogEntry& entry : patched) {
    if (!entry.Errors) continue;
    // The dump shows a copy with both values blanked, so the log tells which row failed without
    // the values from it.
    diff::PatchLogEntry shown = entry;
    shown.From = shown.To = Value();
    JSONDump(shown, "PatchLog row that failed");
    log::Errorf("Unable to patch diff for %v: %v", head_id, *entry.Errors);
    return Errorf("TODO format %v", *entry.Errors);
  }
  log::Debugf("Patch applied ok: %v", planner::ChangesForLog(pending));
  return PatchedHead{.head = std::move(fresh), .applied = std::move(pending)};
}

// Changes only the head in memory; the caller sends it. A disabled switch is a success that leaves
// the field as it was, while a failed sync or geoJson step is an error and also leaves it
// untouched.
Status addGeoJsonToPurchaseOrder(PlannerEnv& env, const PlannerStatePtr& state,
                                 SDPurchaseOrder& order) {
  // The first switch of that feature decides, whoever it is for; none counts as enabled.
  if (planner::IsFeatureDisabled(env, state, kGeoJsonSwitch)) {
    log::Info("Adding geoJson to purchase order is disabled");
    return {};
  }
  const std::string collection = orgconfig::CollectionNameTommerdrift(state->orgConfig.get());
  Result<syncclient::SyncClientDatabasePtr> db =
      state->syncDbs ? state->syncDbs->GetSyncDb(collection)
                     : Result<syncclient::SyncClientDatabasePtr>(Errorf("no sync databases"));
  if (!db) return Errorf("unable to get sync db %v: %v", collection, db.error());
  // The sync comes before the geoJson is built, and a failed sync ends the call instead of going
  // on with older data.
  const Result<syncclient::SyncClientSummary> synced = (*db)->TriggerSync(Context(), true);
  if (!synced) return Errorf("unable to sync %v: %v", collection, synced.error());
  synced->LogIfInteresting();
  const std::string& head_id = order.Head.PurchaseHeadID;
  Result<std::string> geojson = planner::ProductionPlaceAsGeoJSON(env, state, head_id);
  if (!geojson) return Errorf("unable to get geojson from head %v: %v", head_id, geojson.error());
  // The size is logged before the next line moves the text out.
  log::Infof("Wrote %v bytes to head.ProductionPlaceAsGeoJSON", geojson->size());
  order.Head.ProductionPlaceAsGeoJSON = *std::move(geojson);
  return {};
}

Status doSavePurchaseOrderToVsys(PlannerEnv& env, const PlannerStatePtr& state,
                                 SDPurchaseOrder& order) {
  // A copy, since the merge at the end can change the id in the order. The save states below all
  // go under the id the order had when the save began.
  const std::string head_id = order.Head.PurchaseHeadID;
  // Marks the save as failed and hands the same error back, so each early return below can do both
  // in one step.
  const auto failed = [&](const Error& error) {
    localorders::setSlimSaveState(env, state, head_id, {.failed = error.text()}, false);
    return error;
  };
  // From here on each way out replaces this state, with failed or with saveOk, so the order is not
  // left showing as being saved.
  localorders::setSlimSaveState(env, state, head_id, {.saving = true}, false);
  if (HasStatusBelow2(order.Head)) {
    if (const Status written = addGeoJsonToPurchaseOrder(env, state, order); !written) {
      log::Errorf("Unable to add geoJson to purchase order: %v", written.error());
      return failed(written.error());
    }
  }
  if (!state->sdClient) return failed(Errorf("no trade client"));
  // The clients change what they send (a create leaves the lines out): they get a copy.
  SDExtPurchaseOrder sent = order.Head;
  Result<SDExtPurchaseOrder> answer;
  // The order number decides: an order that has one is updated, and one without is created and
  // gets its head from the answer.
  if (order.HasOrderNum()) {
    answer = HeadOf(state->sdClient->UpdateExtPurchaseOrder(sent));
  } else {
    log::Info("Creating a new purchase order on server");
    answer = HeadOf(state->sdClient->CreateExtPurchaseOrder(sent));
  }
  if (!answer) return failed(answer.error());
  // Merged, a head without an id would wipe the order and move it to the empty id.
  if (IsNoHead(*answer)) return failed(NoHeadAnswered());
  // Reached only when the answer holds a head with a valid id.
  localorders::setSlimSaveState(env, state, head_id, {.saveOk = true}, true);
  const SDPurchaseOrder fresh{.Head = *std::move(answer)};
  // The server's head id can replace the order's here. A caller that goes on to handleNewHeadID
  // must therefore have kept the old id from before the save.
  order.UpdateWithFreshServerHead(&fresh);
  return {};
}

// Expects the order to carry the new id already, with the old one passed beside it. Failures with
// attachments, the slim list and local storage are logged and the work goes on; failures with the
// controller entry and sync filters are collected, recorded for the next save and returned.
Status handleNewHeadID(PlannerEnv& env, const PlannerStatePtr& state, std::string_view old_head_id,
                       SDPurchaseOrder& order) {
  const std::string new_head_id = order.Head.PurchaseHeadID;
  // With an unchanged id such an organisation has only an earlier, unfinished move to complete.
  // Others go through all the steps below even when the ids are equal.
  if (companies::HasVsys(state->orgNum) && new_head_id == old_head_id) {
    return finishHeadIDMove(env, state, new_head_id);
  }
  log::Infof("Changing headId from %v to %v", old_head_id, new_head_id);
  // What must move with the id for the order to be synced as it was; an id that stays the same has
  // nothing to move there.
  const bool changed = new_head_id != old_head_id;
  std::vector<Error> unmoved;
  const auto keep = [&](const Status& status) {
    if (!status && changed) unmoved.push_back(status.error());
  };

  const std::string orders = orgconfig::CollectionNameOrdre(state->orgConfig.get());
  const Status renamed = state->syncDbs && state->orgConfig
                             ? syncattachments::RenameAttachmentThenSync(
                                   *state->syncDbs, state->orgConfig->sync().collections(), orders,
                                   old_head_id, new_head_id)
                             : Status(Errorf("no sync databases"));
  if (!renamed) {
    log::Errorf("Unable to rename attachments: %v", renamed.error());
  } else {
    log::Infof("Attachments fixed from old head %v to new %v", old_head_id, new_head_id);
  }

  keep(MoveControllerEntry(state, old_head_id, new_head_id));

  // The order is added again only if an entry was removed, so this step does not list an order
  // that was not listed before.
  const Result<std::optional<planner::PurchaseOrderSlim>> removed =
      localorders::removeFromSlim(env, state, old_head_id);
  if (!removed) {
    log::Errorf("Unable to remove old slim %v: %v", old_head_id, removed.error());
  } else if (removed->has_value()) {
    const Result<planner::PurchaseOrderSlim> added = localorders::addOrderToLocalSlimList(
        env, state, order, std::nullopt, planner::ChangeLogMode::kServerCopy);
    if (!added) log::Errorf("Unable to add order locally: %v", added.error());
  }

  order.SetHeadId(new_head_id);
  if (const Result<localorders::localPersistRes> stored = localorders::_persistPurchaseOrderLocally(
          env, state, &order, planner::ChangeLogMode::kServerCopy);
      !stored) {
    log::Errorf("Unable to persist new purchase order: %v", stored.error());
  }
  keep(MoveSyncFilters(state, old_head_id, new_head_id));

  // Even when all has moved now, a record from an earlier save can be waiting under this id, and
  // this call completes it.
  if (unmoved.empty()) return finishHeadIDMove(env, state, new_head_id);
  // The order is stored under its new id, so the next save updates it rather than creating it
  // again; it finds here what is left to move.
  if (const Status recorded = RecordUnmoved(state, old_head_id, new_head_id); !recorded) {
    // Say A becomes B and the controller fails: A is recorded under B, and this save still returns
    // the error. The next one finds the record through finishHeadIDMove. If recording fails too,
    // that error is joined to the rest.
    log::Errorf("Unable to record the move of %v to %v for the next save: %v", old_head_id,
                new_head_id, recorded.error());
    unmoved.push_back(recorded.error());
  }
  RETURN_IF_ERROR(JoinErrors(std::move(unmoved)), "unable to move order %v to %v", old_head_id,
                  new_head_id);
  return {};
}

// Completes a move that handleNewHeadID recorded, and does nothing when there is no record. The
// record does not say which step failed, so both are repeated.
Status finishHeadIDMove(PlannerEnv& env, const PlannerStatePtr& state, std::string_view head_id) {
  (void)env;
  ASSIGN_OR_RETURN(const std::optional<std::string> old_head_id, UnmovedFrom(state, head_id),
                   "unable to tell whether order %v has moved to its head id", head_id);
  // Past this line the store is known to exist, since UnmovedFrom finds no record without one; the
  // removal below relies on that.
  if (!old_head_id) return {};
  log::Infof("Changing headId from %v to %v, which an earlier save left undone", *old_head_id,
             head_id);
  std::vector<Error> unmoved;
  // Both steps run while the list is built, controller first, so a failure of the first does not
  // keep the second from being tried.
  for (const Status& step : {MoveControllerEntry(state, *old_head_id, head_id),
                             MoveSyncFilters(state, *old_head_id, head_id)}) {
    if (!step) unmoved.push_back(step.error());
  }
  // Returning before the removal keeps the record, so the next save tries again.
  RETURN_IF_ERROR(JoinErrors(std::move(unmoved)), "unable to move order %v to %v", *old_head_id,
                  head_id);
  // A record left behind only makes the next save move what has moved, which changes nothing.
  if (const Status forgotten =
          cache::RemoveFromCache(*state->cacheServer, UnmovedKey(state, head_id));
      !forgotten) {
    log::Warnf("Unable to forget the move of %v to %v: %v", *old_head_id, head_id,
               forgotten.error());
  }
  return {};
}

// Marks the order as signed once the envelope has the signatures it needs. Anything missing or
// failing on the way just returns with the order unchanged, so a later call can try again. Only
// the order in memory changes; storing it is up to the caller.
void stampIfBothSigned(PlannerEnv& env, const PlannerStatePtr& state, SDPurchaseOrder& order) {
  rireroro::AdditionalFields& fields = order.AdditionalFields;
  const auto key = fields.find(kEnvelopeKey);
  // Null when the value is not text. The pointer refers to text inside the fields, so they must
  // not be changed until its last use, in the log line before the stamp.
  const std::string* envelope = key == fields.end() ? nullptr : key->second.IfText();
  if (envelope == nullptr || envelope->empty()) return;
  // Only a value equal to true ends the call here; a stored false still leads to a new lookup.
  if (const auto signed_flag = fields.find(kSignedKey);
      signed_flag != fields.end() && signed_flag->second == Value(true)) {
    return;
  }
  const Result<std::shared_ptr<esigning::Verified>> client = planner::verified(env, state);
  if (!client || *client == nullptr) return;
  const Result<std::vector<std::string>> signers = (*client)->WhoSigned(*envelope);
  if (!signers) return;
  // Counted from the order's own fields at each call, so the signatures required follow the
  // co-signers it has now.
  const int64_t co_signers = static_cast<int64_t>(rireroro::CoSigners(fields).size());
  if (!esigning::HasRequiredContractSignatures(*signers, co_signers)) return;
  log::Infof("Contract %v has been signed in verified", *envelope);
  fields[kSignedKey] = true;
}

}  // namespace ovra::ordersave
