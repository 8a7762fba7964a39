/*
 * Brings purchase orders onto the device and refreshes the ones already there.
 * AddExistingPurchaseOrder_PurchaseOrderJson takes the order's guard and runs Import, whose steps
 * stop at the first failure; a failure travels as a StepFailure until Failed turns it into the
 * caller's result. AddAllExistingPurchaseOrders reads the list once and hands the rows to
 * ReimportOne, which removes a row without unsaved edits, runs the same import and puts the row
 * back if that fails. A row in the list is what makes an order count as local, so an import adds
 * it last.
 */
#include "planner/orderimport/import.h"

#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "base/error/kinds.h"
#include "base/log/log.h"
#include "org/orgconfig/sync_collections.h"
#include "planner/featurereads/featurereads.h"
#include "planner/localorders/slim_list.h"
#include "planner/localorders/store.h"
#include "planner/orderdb/orderdb.h"
#include "planner/ordersave/save.h"
#include "rireroro/tradeclient/order_controller.h"
#include "sync/attachments/synced.h"
#include "sync/features/server_features.h"
#include "sync/grabber/grabber.h"

namespace ovra::orderimport {
namespace {

using planner::PurchaseOrderSlim;
using purchaseorder::SDPurchaseOrder;

constexpr std::string_view kSilvicultureFeature = "Skogkultur";

// A failed step: the message is the user's, the cause follows it.
struct StepFailure {
  std::string message;
  // Empty when no call failed but the answer still rules the import out, as when the order is
  // already listed.
  std::optional<Error> cause;
};

// The message goes in as an argument of "%v", so a percent sign in it is not read as a format.
// With a cause the user sees both, as in "Feil ved nedlasting av eksisterende oppdrag. controller
// is down".
planner::ByteResult Failed(const StepFailure& failure) {
  if (failure.cause) return planner::NewByteResultErr(*failure.cause, "%v", failure.message);
  return planner::NewByteResultMsg("%v", failure.message);
}

Status Register(const PlannerStatePtr& state, std::string_view head_id) {
  if (!state->sdCtrl) return Errorf("no order controller");
  return state->sdCtrl->AddOrder(state->orgNum, head_id, state->syncDbs, std::nullopt);
}

Status SyncOrderAttachments(const PlannerStatePtr& state, std::string_view head_id) {
  if (!state->syncDbs || !state->orgConfig) return Errorf("no sync databases");
  const std::string orders = orgconfig::CollectionNameOrdre(state->orgConfig.get());
  ASSIGN_OR_RETURN(const store::SyncResult synced,
                   syncattachments::SyncAttachments(
                       *state->syncDbs, state->orgConfig->sync().collections(), orders, head_id));
  (void)synced;
  // Only success matters to the import; the counts of what was synced are dropped.
  return {};
}

// The order as the trade system has it, or as the device stores a draft that it does not know.
std::expected<SDPurchaseOrder, StepFailure> FetchOrder(PlannerEnv& env,
                                                       const PlannerStatePtr& state,
                                                       std::string_view head_id) {
  Result<ordersave::VsysOrder> fetched = ordersave::getPurchaseOrderFromVsys(env, state, head_id);
  if (fetched) {
    if (state->sdCtrl) {
      // Features that cannot be reloaded do not fail the import: the order itself is already in
      // hand.
      const Status reloaded =
          state->sdCtrl->ReloadRetroFeatures(state->orgNum, head_id, head_id, state->syncDbs, {});
      if (!reloaded) log::Errorf("Unable to reload retro features %v", reloaded.error());
    }
    return std::move(fetched->order);
  }
  // EmptyResult means that the trade system answered and has no such order. Any other error, such
  // as a 503, must stop here, or an outage would let an old draft pass for the current order.
  if (fetched.error().As<EmptyResult>() == nullptr) {
    return std::unexpected(StepFailure{"Ukjent ordre", fetched.error()});
  }
  log::Info("Order does not exist in VSYS, checking sync");
  Result<SDPurchaseOrder> draft = localorders::getPurchaseOrderFromLocal(env, state, head_id);
  if (draft) return *std::move(draft);
  if (draft.error().As<EmptyResult>() != nullptr) {
    return std::unexpected(StepFailure{"Ukjent oppdrag", std::nullopt});
  }
  return std::unexpected(StepFailure{"Feil ved innlasting av kladd", draft.error()});
}

// The stored copy's additional fields, and below status 2 its contractor orders, win.
void MergeStoredCopy(const PlannerStatePtr& state, std::string_view head_id,
                     SDPurchaseOrder& order) {
  // A missing or unreadable copy is no failure: the order then goes on exactly as it was fetched.
  const Result<purchaseorder::StoredPurchaseOrder> stored =
      orderdb::getOrderFromLocalSyncDB(state, head_id);
  if (!stored) {
    if (stored.error().As<EmptyResult>() != nullptr) {
      log::Infof("%v has not been added to local sync db", head_id);
    } else {
      log::Errorf("Unable to get order from local sync db %v", stored.error());
    }
    return;
  }
  // Replaces the whole set of fields and does not merge key by key, so a field that only the
  // fetched order has is gone afterwards.
  order.AdditionalFields = stored->order.AdditionalFields;
  // A missing status counts as 0, so a draft without one keeps the stored contractor orders. At
  // status 2 with co-5 fetched and co-1 stored, co-5 stays; at status 1 co-1 would replace it.
  if (order.Head.HeadStatusNum.value_or(0) >= 2) {
    log::Infof("Order has been activated, so %v contractor orders copied from server",
               order.ContractorOrders.size());
  } else {
    log::Infof("%v contractor orders were transferred from local",
               stored->order.ContractorOrders.size());
    order.ContractorOrders = stored->order.ContractorOrders;
  }
}

std::expected<std::string, StepFailure> Import(PlannerEnv& env, const PlannerStatePtr& state,
                                               std::string_view head_id) {
  *env.currentHeadId().Lock() = std::string(head_id);
  // A list that cannot be read may hold the order, and could not take it anyway.
  const Result<bool> local = localorders::isOrderListed(env, state, head_id);
  // The current head id is already set at this point, so a refused or failed import changes it
  // too.
  if (!local) return std::unexpected(StepFailure{"Lasting av ordre feilet", local.error()});
  if (*local) {
    return std::unexpected(StepFailure{"Oppdraget er allerede lagt til lokalt", std::nullopt});
  }
  // Registration brings the order's features, and the next step looks up the silviculture features
  // among them to find their children.
  if (const Status added = Register(state, head_id); !added) {
    return std::unexpected(
        StepFailure{"Feil ved nedlasting av eksisterende oppdrag", added.error()});
  }
  if (const Status synced = syncAdditionalSkFeatures(env, state, head_id); !synced) {
    return std::unexpected(StepFailure{
        "Feil ved nedlasting av tilhørende Skogkultur for dette oppdraget", synced.error()});
  }
  if (const Status attached = SyncOrderAttachments(state, head_id); !attached) {
    return std::unexpected(
        StepFailure{"Feil ved nedlasting av vedlegg til eksisterende oppdrag", attached.error()});
  }
  std::expected<SDPurchaseOrder, StepFailure> order = FetchOrder(env, state, head_id);
  if (!order) return std::unexpected(std::move(order.error()));
  // Merged before the store below, so that the stored order and the returned JSON both carry the
  // device's own fields.
  MergeStoredCopy(state, head_id, *order);

  const Result<localorders::localPersistRes> stored = localorders::_persistPurchaseOrderLocally(
      env, state, &*order, planner::ChangeLogMode::kServerCopy);
  if (!stored) {
    return std::unexpected(StepFailure{"Lokal lagring av nytt oppdrag feilet", stored.error()});
  }
  // A store that reports success without any bytes counts as a failure, so a successful import
  // never answers with empty JSON.
  if (stored->bs.empty()) {
    return std::unexpected(StepFailure{"Innlasting av oppdraget fra VSYS feilet", std::nullopt});
  }
  // The row is built from the order as stored, not as fetched, and as a server copy it starts
  // without unsaved changes. ReimportOne relies on that to tell it from an edited order.
  const Result<PurchaseOrderSlim> listed = localorders::addOrderToLocalSlimList(
      env, state, stored->po, std::nullopt, planner::ChangeLogMode::kServerCopy);
  if (!listed)
    return std::unexpected(StepFailure{"Aktivering av oppdraget feilet", listed.error()});
  return stored->bs;
}

// Writes the row back unless the list has the order again.
Status PutBack(PlannerEnv& env, const PlannerStatePtr& state, const PurchaseOrderSlim& row) {
  // Held over both the read and the write, so that no other holder of this lock can list the order
  // in between and leave it with two rows.
  const std::unique_lock lock(env.localOrdersLock());
  ASSIGN_OR_RETURN(const planner::PurchaseOrderSlims rows, localorders::readSlimList(state));
  if (planner::HasOrderWithHeadID(rows, row.HeadID)) return {};
  RETURN_IF_ERROR(
      localorders::addToLocalSlimList(state, row, row.Changelog, planner::ChangeLogMode::kKeepLog));
  return {};
}

void ReimportOne(PlannerEnv& env, const PlannerStatePtr& state, const PurchaseOrderSlim& row) {
  const std::string& head_id = row.HeadID;
  // The import would replace the local order with the server's and lose these changes, so the
  // order is left before anything is removed.
  if (row.Changelog && !row.Changelog->empty()) {
    log::Infof("Order %v has %v changes not saved to VSYS, not re-added", head_id,
               row.Changelog->size());
    return;
  }
  // The row must go first, since Import refuses an order that is still listed. If the removal
  // fails, the import is refused, and PutBack finds the row in place and adds nothing.
  if (const auto removed = localorders::removeFromSlim(env, state, head_id); !removed) {
    log::Errorf("Unable to remove order %v from slim: %v", head_id, removed.error());
  }
  // Failing to unregister is only logged. Without a controller the import below fails at its own
  // registration, and the row is put back.
  const Status unregistered =
      state->sdCtrl ? state->sdCtrl->RemoveOrder(state->orgNum, head_id, state->syncDbs)
                    : Status(Errorf("no order controller"));
  if (!unregistered) {
    log::Errorf("Unable to remove order %v from sd ctrl: %v", head_id, unregistered.error());
  }
  // Goes through the public entry to take the order's guard. If a save holds it, the import is
  // refused and the row returns to the list.
  const planner::ByteResult imported =
      AddExistingPurchaseOrder_PurchaseOrderJson(env, state, head_id);
  if (imported.Failure.empty()) {
    log::Infof("Re-added order %v", head_id);
    return;
  }
  log::Warn(imported.Failure);
  if (const Status kept = PutBack(env, state, row); !kept) {
    log::Errorf("Unable to put order %v back in slim: %v", head_id, kept.error());
  }
}

}  // namespace

Status syncAdditionalSkFeatures(PlannerEnv& env, const PlannerStatePtr& state,
                                std::string_view head_id) {
  // No configuration is a success here but an error in SyncOrderAttachments, so an import without
  // one still fails, one step later.
  if (!state->orgConfig) return {};
  const pb::ConfigSyncCollection* silviculture = nullptr;
  for (const pb::ConfigSyncCollection& collection : state->orgConfig->sync().collections()) {
    if (collection.appfeature() == kSilvicultureFeature) {
      silviculture = &collection;
      break;
    }
  }
  if (silviculture == nullptr) return {};
  ASSIGN_OR_RETURN(const planner::OrderFeatures features,
                   planner::featuresForCollection(env, state, silviculture->name(), head_id));
  if (!state->syncDbs) return Errorf("no sync databases");
  for (const model::DBFeature& feature : features.Features) {
    const std::string& global_id = feature.Geometry.GlobalId;
    for (const pb::ConfigSyncCollectionChild& child : silviculture->children()) {
      // Asks for the records of the child collection whose reference field holds the parent's id,
      // for example those with _parentGlobalId equal to sk-1. The first failure ends both loops,
      // and what was added before it stays.
      ASSIGN_OR_RETURN(const syncdbs::SyncClientSummary summary,
                       syncfeatures::AddServerFeatures(*state->syncDbs, child.referencefield(),
                                                       global_id, child.collectionname()));
      log::Debugf("Added parent id %v to %v: %v", global_id, child.collectionname(),
                  summary.String());
    }
  }
  return {};
}

planner::ByteResult AddExistingPurchaseOrder_PurchaseOrderJson(PlannerEnv& env,
                                                               const PlannerStatePtr& state,
                                                               std::string_view head_id) {
  // Held until the function returns, on success and failure alike. A second caller is turned away
  // and does not wait.
  const oqsync::Grab grab(head_id, "AddExistingPurchaseOrder_PurchaseOrderJson %v", head_id);
  if (!grab) return planner::NewByteResultMsg("Ordren hentes allerede");
  std::expected<std::string, StepFailure> imported = Import(env, state, head_id);
  if (!imported) return Failed(imported.error());
  return {.Bytes = *std::move(imported)};
}

planner::BoolResult AddAllExistingPurchaseOrders(PlannerEnv& env, const PlannerStatePtr& state) {
  const Result<planner::PurchaseOrderSlims> rows = localorders::localPurchaseOrders(env, state);
  if (!rows) return planner::NewBoolResultJustErr(rows.error());
  // Walks the rows as read before the loop, so rows removed and added by the imports neither skip
  // an order nor repeat one.
  for (const PurchaseOrderSlim& row : *rows) ReimportOne(env, state, row);
  return {.Success = true};
}

}  // namespace ovra::orderimport
