/*
 * Works out net withdrawals from stored transactions and builds the small messages that the
 * inventory screens are made of. Details of a screen become a route inside an intent, and an
 * action becomes the argument of an action message; both encodings come from the routes functions.
 * Arithmetic on quantities saturates, so extreme values end at the limits of the type instead of
 * overflowing.
 */
#include "devadav/inventory/elements.h"

#include <limits>
#include <utility>

#include "base/format/format.h"
#include "base/log/log.h"
#include "base/value/number.h"
#include "devadav/inventory/loader.h"
#include "schema/routes/routes.h"

namespace ovra::inventory {

std::string Untranslated(std::string_view text) { return std::string(text); }

int64_t deltaFromTransaction(const model::InventoryTransactionCommon& transaction) {
  if (transaction.TRANSACTIONTYPE == kWithdrawal) return transaction.QUANTITY;
  if (transaction.TRANSACTIONTYPE == kReturn) {
    // The smallest 64-bit number has no positive counterpart, and negating it would be undefined
    // behaviour, so it becomes the largest number instead.
    return transaction.QUANTITY == std::numeric_limits<int64_t>::min()
               ? std::numeric_limits<int64_t>::max()
               : -transaction.QUANTITY;
  }
  log::Warnf("Unknown transaction type %v", transaction.TRANSACTIONTYPE);
  return 0;
}

int64_t totalWithdrawn(const std::vector<model::InventoryTransactionCommon>& transactions,
                       std::string_view geom_global_id, std::string_view plant_type_id) {
  // An empty plant type would otherwise match the transactions stored without one and give a sum
  // that belongs to no plant type.
  if (geom_global_id.empty() || plant_type_id.empty()) {
    log::Warnf("totalWithdrawn called with empty geomGlobalId '%v' or plantTypeID '%v'",
               geom_global_id, plant_type_id);
    return 0;
  }
  // Withdrawals of 100 and 20 and a return of 30 give 100 + 20 - 30 = 90. The total goes below 0
  // when more was returned than taken out.
  int64_t total = 0;
  for (const model::InventoryTransactionCommon& transaction : transactions) {
    if (transaction.P_INVENTORYPRODUCTGLOBALID.empty()) {
      log::Warnf("totalWithdrawn called with empty P_INVENTORYPRODUCTGLOBALID '%v'",
                 transaction.P_INVENTORYPRODUCTGLOBALID);
      continue;
    }
    if (transaction.P_GEOMGLOBALID.empty()) {
      log::Warnf("found transaction %v without P_GEOMGLOBALID. ", transaction.P_GLOBALID);
      continue;
    }
    if (transaction.P_GEOMGLOBALID == geom_global_id &&
        transaction.P_PLANTTYPEIDENTIFIER == plant_type_id) {
      total = SaturatingAdd(total, deltaFromTransaction(transaction));
    }
  }
  return total;
}

pb::PBStatus CountStatus(int64_t count, int64_t target) {
  // The target is tested first, so 0 of 0 is SUCCESS. Against a target of 10, a count of 5 is
  // CAUTION, while 0 and -3 are both NEUTRAL.
  if (count >= target) return pb::PB_STATUS_SUCCESS;
  return count > 0 ? pb::PB_STATUS_CAUTION : pb::PB_STATUS_NEUTRAL;
}

pb::PBBadge CountBadge(int64_t count, int64_t target, pb::PBStatus status) {
  pb::PBBadge badge;
  // The status is the caller's to choose; it is not worked out from the two numbers here.
  badge.set_text(Sprintf("%v/%v", count, target));
  badge.set_status(status);
  return badge;
}

pb::PBButton MakeButton(std::string text, pb::PBButton::PBButtonType type,
                        pb::PBButton::PBButtonVariant variant) {
  pb::PBButton button;
  button.set_text(std::move(text));
  button.set_type(type);
  button.set_variant(variant);
  return button;
}

pb::PBIntent DestinationIntent(const vm::PBDestinationDetails& details) {
  pb::PBIntent intent;
  pb::PBDestination& destination = *intent.mutable_destination();
  destination.set_viewmodelname(details.viewmodelname());
  destination.set_route(routes::CreateDestinationRoute(details));
  return intent;
}

pb::PBAction ActionOf(const vm::PBActionType& action, std::string loading_message) {
  pb::PBAction made;
  made.set_loadingmessage(std::move(loading_message));
  made.set_arguments(routes::CreateActionArg(action));
  return made;
}

pb::PBButton changePlaceButton(const Translator& translate) {
  // The translator must hold a function, since calling an empty std::function throws. With
  // Untranslated the marker itself becomes the button's text.
  pb::PBButton button =
      MakeButton(translate("TR(Bytt plantelager)"), pb::PBButton::OUTLINE, pb::PBButton::SECONDARY);
  button.set_icon(pb::PB_OVRAGIS_ICON_MOVEMENT_ARROWS_LEFT_RIGHT);
  vm::PBDestinationDetails selector;
  // The selector is given its name only, with no place or job in the details.
  selector.set_viewmodelname("inventoryPlaceSelectorProto");
  *button.mutable_intent() = DestinationIntent(selector);
  return button;
}

}  // namespace ovra::inventory
