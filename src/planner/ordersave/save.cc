// The operations that the planner app calls: activation, the save sequence and the refresh on
// opening.
#include "planner/ordersave/save.h"

#include <set>

#include "base/error/kinds.h"
#include "base/language/language.h"
#include "base/log/log.h"
#include "base/value/json.h"
#include "org/companies/registry.h"
#include "org/orgconfig/sync_collections.h"
#include "planner/lifecycle/lifecycle.h"
#include "planner/localorders/slim_list.h"
#include "planner/localorders/store.h"
#include "planner/orderdb/orderdb.h"
#include "planner/ordersave/contractor_orders.h"
#include "planner/ordersave/product_lines.h"
#include "planner/signoflife/signoflife.h"
#include "planner/supplypoints/server_sync.h"
#include "rireroro/records/purchase_order_rules.h"
#include "rireroro/tradeclient/planner_client.h"
#include "sync/attachments/synced.h"
#include "sync/grabber/grabber.h"

namespace ovra::ordersave {
namespace {

using localorders::localPersistRes;
using planner::ChangeLogMode;

const LocalizedError kNotMoved = {
    .Norwegian = "Ordren er lagret i VSYS, men ikke flyttet til sin nye id på denne enheten",
    .English =
        "The order is saved in the trade system, but not moved to its new id on this "
        "device"};

// The attachments of the stored order feature, synced in the background.
void SyncOrderAttachments(const PlannerStatePtr& state, std::string_view head_id) {
  if (!state->syncDbs || !state->orgConfig) return;
  syncattachments::SyncAttachmentsAsync(state->syncDbs, state->orgConfig->sync().collections(),
                                        orgconfig::CollectionNameOrdre(state->orgConfig.get()),
                                        head_id);
}

// The head as the trade system answered it, in the order's place; a missing head changes nothing.
bool MergeHead(SDPurchaseOrder& order, const std::optional<rireroro::SDExtPurchaseOrder>& head) {
  if (!head) return order.UpdateWithFreshServerHead(nullptr);
  const SDPurchaseOrder fresh{.Head = *head};
  return order.UpdateWithFreshServerHead(&fresh);
}

// A line whose create reached the trade system with its answer lost has no id here (or the all-zero
// one, which stands for none) but its number there: it takes the trade system's id, so that the
// merge pairs the two and the line is not created again.
void AdoptLinesCreatedUnanswered(SDPurchaseOrder& order,
                                 const rireroro::SDExtPurchaseOrder& fresh) {
  std::set<std::string> known;
  for (const rireroro::SDExtPurchaseLine& line : order.Head.Products) {
    if (rireroro::HasLineID(line)) known.insert(*line.LineID);
  }
  for (rireroro::SDExtPurchaseLine& line : order.Head.Products) {
    if (rireroro::HasLineID(line) || !line.LineNum) continue;
    for (const rireroro::SDExtPurchaseLine& theirs : fresh.Products) {
      if (!theirs.LineID || known.contains(*theirs.LineID) || theirs.LineNum != line.LineNum ||
          theirs.AssortmentNum != line.AssortmentNum) {
        continue;
      }
      log::Warnf("Line %v of %v reached the trade system unanswered, taking its id %v",
                 *line.LineNum, order.Head.PurchaseHeadID, *theirs.LineID);
      line.LineID = theirs.LineID;
      line.RowVersion = theirs.RowVersion;
      known.insert(*theirs.LineID);
      break;
    }
  }
}

// After the head has been saved: what the trade system has answered so far (line ids, numbers)
// is stored, so that a failed save does not create those lines again. The log stays as it is.
void StoreAnswersSoFar(PlannerEnv& env, const PlannerStatePtr& state,
                       const SDPurchaseOrder& order) {
  if (const Result<localPersistRes> stored =
          localorders::_persistPurchaseOrderLocally(env, state, &order, ChangeLogMode::kKeepLog);
      !stored) {
    log::Errorf("Unable to persist the answers of a failed save of %v: %v",
                order.Head.PurchaseHeadID, stored.error());
  }
}

bool IsTarnvald(const PlannerStatePtr& state) {
  const std::string& tarnvald = companies::Tarnvald().orgnum();
  return !tarnvald.empty() && state->orgNum == tarnvald;
}

// The supply-point step: the map from the local points' ids to the trade system's. When it fails,
// the lines follow the pairs reconciled before: the trade system knows those now, and the next
// save has no new ids for them.
Result<PickupIds> SaveSupplyPoints(PlannerEnv& env, const PlannerStatePtr& state,
                                   SDPurchaseOrder& order, bool push) {
  const std::optional<int64_t>& status = order.Head.HeadStatusNum;
  if (!status || !push) return PickupIds();
  plannersupply::SyncedSupplyPoints synced = plannersupply::syncLocalSupplyPointsToServer(
      env, state, order.Head.PurchaseHeadID, *status >= 2);
  if (synced.status) return std::move(synced.ids);
  if (!IsTarnvald(state)) {
    FollowPickupIds(order, synced.ids);
    return synced.status.error();
  }
  log::Errorf("TODO: Remove this check. Unable to syncLocalSupplyPointsToServer: %v",
              synced.status.error());
  return std::move(synced.ids);
}

// The last step of a save: what the trade system now holds, stored as a server copy.
void StoreSaved(PlannerEnv& env, const PlannerStatePtr& state, const SDPurchaseOrder& order) {
  const Result<std::string> json = ToJson(order);
  if (!json) {
    log::Errorf("Save PO was unable to do final marshal: %v", json.error());
    return;
  }
  if (const Result<localPersistRes> stored =
          localorders::_persistPurchaseOrderLocally(env, state, *json, ChangeLogMode::kServerCopy);
      !stored) {
    log::Errorf("Save PO was unable to persist locally: %v", stored.error());
  }
}

ByteResult SaveGuarded(PlannerEnv& env, const PlannerStatePtr& state, std::string_view json) {
  Result<localPersistRes> stored =
      localorders::_persistPurchaseOrderLocally(env, state, json, ChangeLogMode::kLocalEdit);
  if (!stored) {
    return planner::NewByteResultErr(stored.error(), "Noe gikk galt under lokal lagring av ordre");
  }
  SDPurchaseOrder order = std::move(stored->po);
  diff::Changelog pending = stored->slim.Changelog.value_or(diff::Changelog());

  const bool exists = order.HasOrderNum();
  bool push = true;
  if (exists) {
    // The edits go onto the head the trade system has now: an older copy kept by the proxy would
    // put its values back over the newer ones.
    Result<PatchedHead> patched = newServerHeadWithChangelogApplied(
        env, state, order.Head.PurchaseHeadID, pending, tradeclient::CurrentReqParms());
    if (!patched) {
      return planner::NewByteResultErr(patched.error(), "Klarte ikke friske opp før lagring");
    }
    if (patched->head) AdoptLinesCreatedUnanswered(order, *patched->head);
    push = MergeHead(order, patched->head);
    SyncOrderAttachments(state, order.Head.PurchaseHeadID);
    pending = std::move(patched->applied);
  }

  // Lines that could not be numbered would fail the save half done: it fails before it starts.
  if (const Status numbered = RequireLineNumbers(order.Head.Products); !numbered) {
    return planner::NewByteResultErr(numbered.error(), "Feil ved lagring av produktlinjer");
  }
  // A new head id that the planner could not follow, in this save or an earlier one, fails the
  // save once the rest is saved; the next save tries it again.
  Status moved;
  if (exists && pending.empty()) {
    log::Info("No reason to update head, no change");
    moved = finishHeadIDMove(env, state, order.Head.PurchaseHeadID);
  } else {
    log::Infof("Saving to VSYS, changelog: %v", planner::ChangesForLog(pending));
    const std::string before = order.Head.PurchaseHeadID;
    if (const Status saved = doSavePurchaseOrderToVsys(env, state, order); !saved) {
      return planner::NewByteResultErr(saved.error(), "Lagring til VSYS feilet");
    }
    moved = handleNewHeadID(env, state, before, order);
  }

  const Result<PickupIds> pickup_ids = SaveSupplyPoints(env, state, order, push);
  if (!pickup_ids) {
    StoreAnswersSoFar(env, state, order);
    return planner::NewByteResultErr(pickup_ids.error(),
                                     "Feil ved lagring av snu- og velteplasser");
  }
  if (const Status lines = handleLocalProducts(env, state, order, *pickup_ids); !lines) {
    StoreAnswersSoFar(env, state, order);
    return planner::NewByteResultErr(lines.error(), "Feil ved lagring av produktlinjer");
  }
  if (order.Head.HeadStatusNum.value_or(0) > 0) {
    log::Info("Saving contractor orders");
    // It stores what it was answered itself, also when it fails.
    if (const Status saved = saveContractorOrdersToVsys(env, state, order); !saved) {
      return planner::NewByteResultErr(saved.error(), "Feil ved lagring av entreprenørordre");
    }
  }
  stampIfBothSigned(env, state, order);
  StoreSaved(env, state, order);
  if (!moved) {
    return planner::NewByteResultErr(moved.error(), "%v",
                                     kNotMoved.ErrorInLan(language::Current()));
  }
  return planner::NewByteResultJSON(order);
}

ByteResult OpenGuarded(PlannerEnv& env, const PlannerStatePtr& state, std::string_view head_id) {
  SyncOrderAttachments(state, head_id);
  const Result<syncclient::SyncClientDatabasePtr> db = orderdb::orderSyncDB(state, head_id);
  if (!db) {
    return planner::NewByteResultErr(db.error(),
                                     "Klarte ikke åpne ordre-databasen for synkronisering");
  }
  if (const Result<syncclient::SyncClientSummary> synced = (*db)->TriggerSync(Context(), false);
      !synced) {
    return planner::NewByteResultErr(synced.error(), "Klarte ikke synkronisere ordre før åpning");
  }
  Result<purchaseorder::StoredPurchaseOrder> stored =
      orderdb::getOrderFromLocalSyncDB(state, head_id);
  if (!stored) {
    return planner::NewByteResultErr(
        stored.error(), "Klarte ikke finne ut om noe var endret på VSYS, lokal sjekk feilet");
  }
  SDPurchaseOrder order = std::move(stored->order);
  if (!order.HasOrderNum()) {
    log::Infof("Order %v did not have order num, noop on open", head_id);
    return {};
  }
  const Result<planner::PurchaseOrderSlim> row =
      localorders::_slimOrderForHeadID(env, state, head_id);
  if (!row) {
    log::Errorf("Unable to open slim for %v: %v", head_id, row.error());
    return planner::NewByteResultErr(row.error(), "Oppfriskning av ordre feilet (lokalt)");
  }
  const diff::Changelog pending = row->Changelog.value_or(diff::Changelog());
  log::Infof("WhenOpeningPurchaseOrder, persisted changelog is %v",
             planner::ChangesForLog(pending));
  const Result<PatchedHead> patched =
      newServerHeadWithChangelogApplied(env, state, head_id, pending);
  if (!patched) {
    return planner::NewByteResultErr(patched.error(), "Klarte ikke friske opp ordren fra server");
  }
  MergeHead(order, patched->head);
  order.ContractorOrders = mergeServerContractorOrders(env, state, head_id, order.ContractorOrders);
  // The trade system's newer values are no edit of the user's: the log stays as it is, so that
  // the next save replays only the user's edits.
  Result<localPersistRes> refreshed =
      localorders::_persistPurchaseOrderLocally(env, state, &order, ChangeLogMode::kKeepLog);
  if (!refreshed) {
    return planner::NewByteResultErr(refreshed.error(), "Klarte ikke lagre oppfrisket ordre");
  }
  return {.Bytes = std::move(refreshed->bs)};
}

}  // namespace

ByteResult ActivatePurchaseOrder_PurchaseOrder(PlannerEnv& env, const PlannerStatePtr& state,
                                               std::string_view json, std::string_view head_id) {
  const oqsync::Grab grab(head_id,
                          "ActivatePurchaseOrder_PurchaseOrder(order: %v bytes, headID: %v)",
                          json.size(), head_id);
  if (!grab) return planner::NewByteResultMsg("Ennå ikke klar til aktivering");
  Result<localPersistRes> stored =
      localorders::_persistPurchaseOrderLocally(env, state, json, ChangeLogMode::kLocalEdit);
  if (!stored) {
    return planner::NewByteResultErr(stored.error(),
                                     "Noe gikk galt under lokal validering av ordre");
  }
  SDPurchaseOrder order = std::move(stored->po);
  Result<tradeclient::WithRaw<rireroro::SDExtPurchaseOrder>> activated =
      state->sdClient
          ? state->sdClient->ActivateExtPurchaseOrder(&order.Head)
          : Result<tradeclient::WithRaw<rireroro::SDExtPurchaseOrder>>(Errorf("no trade client"));
  if (!activated) {
    return planner::NewByteResultErr(activated.error(),
                                     "Noe gikk galt under servervalidering av ordre");
  }
  // Without an id of its own (empty, or the all-zero one) the answer holds no order.
  if (!rireroro::HasValidHeadID(activated->value)) {
    return planner::NewByteResultMsg("Aktivering returnerte tom ordre");
  }
  MergeHead(order, std::move(activated->value));
  log::Info("Activation success");
  if (const Status saved = saveContractorOrdersToVsys(env, state, order); !saved) {
    log::Errorf("Feil ved lagring av entreprenørordre: %v", saved.error());
  }
  // Activation sends no edit: the row's log keeps those not yet saved.
  Result<localPersistRes> activated_order =
      localorders::_persistPurchaseOrderLocally(env, state, &order, ChangeLogMode::kKeepLog);
  if (!activated_order) {
    return planner::NewByteResultErr(activated_order.error(), "Feil ved lagring av ordre");
  }
  return {.Bytes = std::move(activated_order->bs)};
}

ByteResult SavePurchaseOrderToServer_PurchaseOrderJson(PlannerEnv& env,
                                                       const PlannerStatePtr& state,
                                                       std::string_view json,
                                                       std::string_view head_id) {
  const oqsync::Grab grab(head_id, "Planner SavePurchaseOrderToServer_PurchaseOrderJson %v",
                          head_id);
  if (!grab) return planner::NewByteResultMsg("Lagring pågår");
  return SaveGuarded(env, state, json);
}

ByteResult WhenOpeningPurchaseOrder(PlannerEnv& env, const PlannerStatePtr& state,
                                    std::string_view head_id) {
  *env.currentHeadId().Lock() = std::string(head_id);
  planner::pushSession(env, state, head_id,
                       [](PlannerEnv& env, const PlannerStatePtr& state, std::string_view head) {
                         planner::CreateAndUploadSessionFeature(env, state, head);
                       });
  const oqsync::Grab grab(head_id, "WhenOpeningPurchaseOrder %v", head_id);
  if (!grab) return planner::NewByteResultMsg("Ikke klar til å åpnes");
  return OpenGuarded(env, state, head_id);
}

}  // namespace ovra::ordersave
