/*
 * Builds the screens that take plants out of a store or put them back, for one stand or for a
 * plant type across the whole job. The stand screen works through a queue: its controls carry
 * transactions to enqueue, its badge and quantities are computed from what is queued, and its
 * confirm button submits the queue. The withdraw-all screen uses no queue, and its confirm button
 * carries the finished transactions itself. Both Do methods read through the Loader, stop at the
 * first error and take the plan from getTotalPlanned, with a stand id or an empty one.
 */
#include "devadav/inventory/withdraw.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <ranges>
#include <utility>
#include <vector>

#include "base/format/format.h"
#include "base/log/log.h"
#include "base/oqtime/device_location.h"
#include "base/oqtime/time.h"
#include "base/value/number.h"

namespace ovra::inventory {
namespace {

using Transactions = std::vector<model::InventoryTransactionCommon>;

constexpr std::string_view kSaving = "TR(Lagrer)";

// Subtracts without signed overflow. The smallest int64 has no positive counterpart and negating
// it is undefined, so the largest value is added in its place. Results below 0 are meaningful to
// the callers: Minus(60, 70) is -10, ten more than planned.
int64_t Minus(int64_t a, int64_t b) {
  return SaturatingAdd(
      a, b == std::numeric_limits<int64_t>::min() ? std::numeric_limits<int64_t>::max() : -b);
}

std::string ProductName(const model::InventoryProductCommon& product) {
  return Sprintf("%v, %v", product.PRODUCTNAME, product.PRODUCTDETAILS);
}

pb::PBIntent ActionIntent(const vm::PBActionType& action, std::string loading_message) {
  pb::PBIntent intent;
  *intent.mutable_action() = ActionOf(action, std::move(loading_message));
  return intent;
}

// --- The stand screen

class StandScreen {
 public:
  // Holds a reference to the view model, which therefore has to outlive the screen; Do keeps to
  // this by making the screen a local. The transactions are moved in and belong to the screen.
  StandScreen(const WithdrawStandViewModel& given, Transactions stored)
      : in_(given), stored_(std::move(stored)) {}

  // The plants of the stand and type taken out so far, returns counted off.
  int64_t Withdrawn() const {
    int64_t withdrawn = 0;
    for (const auto& transaction : stored_) {
      // Both ids have to match, so another plant type taken out to the same stand does not eat
      // into this plan. A withdrawal of 50 and a return of 20 add up to 30.
      if (transaction.P_GEOMGLOBALID == in_.GeomGlobalId &&
          transaction.P_PLANTTYPEIDENTIFIER == in_.PlantTypeIdentifier) {
        withdrawn = SaturatingAdd(withdrawn, deltaFromTransaction(transaction));
      }
    }
    return withdrawn;
  }

  std::vector<pb::PBTwoLineTableRow> getAlreadyWithdrawn() const {
    std::vector<pb::PBTwoLineTableRow> rows;
    for (const auto& transaction : stored_) {
      if (transaction.P_PLANTTYPEIDENTIFIER != in_.PlantTypeIdentifier) continue;
      // An empty stand id switches this filter off, and the list then covers the plant type in the
      // whole job.
      if (!in_.GeomGlobalId.empty() && transaction.P_GEOMGLOBALID != in_.GeomGlobalId) continue;
      // The verb gives the direction and the quantity is printed as stored. Any type other than a
      // return reads as taken out.
      const std::string_view verb =
          transaction.TRANSACTIONTYPE == kReturn ? "TR(returnerte)" : "TR(tok ut)";
      pb::PBTwoLineTableRow& row = rows.emplace_back();
      row.set_title(Sprintf("%v %v %v %v %v", transaction.WHO, in_.Translate(verb),
                            transaction.QUANTITY, in_.Translate("TR(planter)"),
                            transaction.PRODUCTNAME));
      row.set_subtitle(
          oqtime::DeviceLocationDateTime(oqtime::TimeFromEpochD(transaction.P_CREATED_DATE)));
    }
    return rows;
  }

  Result<std::vector<vm::PBInventory2PotentialWithdrawRow>> getPotentialWithDrawList(
      int64_t planned, int64_t withdrawn) const {
    // The direction decides which products qualify and what their labels count, so there is no
    // list without it. Do passes the error on, and the whole stand screen fails with it.
    if (in_.TransactionType == vm::UNKNOWN) return Errorf("no transaction type selected");
    ASSIGN_OR_RETURN(const auto products, in_.Loader->LoadInventoryProducts(in_.PlaceGlobalId));
    std::vector<vm::PBInventory2PotentialWithdrawRow> rows;
    for (const model::InventoryProductCommon& product : products) {
      const bool returning = in_.TransactionType == vm::RETURN;
      const int64_t net = returning ? NetWithdrawnOf(product) : 0;
      // A withdrawal needs stock, a return needs something taken out. A product with 0 in stock
      // and 12 taken out by this stand is therefore listed for RETURN and skipped for WITHDRAW.
      if (returning ? net == 0 : product.NUMPLANTS == 0) continue;
      vm::PBInventory2PotentialWithdrawRow& row = rows.emplace_back();
      row.set_productname(product.PRODUCTNAME);
      row.set_productdetails(product.PRODUCTDETAILS);
      row.set_productid(product.P_GLOBALID);
      // The number stays outside the TR mark, so the marked text is the same for every count.
      row.set_availableplantslabel(
          returning ? in_.Translate(Sprintf("%v TR(tatt ut)", net))
                    : in_.Translate(Sprintf("%v TR(tilgjengelig)", product.NUMPLANTS)));
      AddQuantityControls(row, product, planned, withdrawn, net);
    }
    return rows;
  }

  // The remainder is the plan less what is already withdrawn. With 100 planned and 40 withdrawn it
  // is 60: 70 queued gives a difference of -10 and the text "10 mer enn planlagt", 50 queued gives
  // "10 mindre enn planlagt", and exactly 60 gives no suffix.
  pb::PBBadge enqueuedBadge(int64_t remainder) const {
    const int64_t queued = in_.Queue->GetQuantityEnqueuedForPlantType(in_.PlantTypeIdentifier);
    const int64_t difference = Minus(remainder, queued);
    pb::PBBadge badge;
    if (in_.TransactionType == vm::RETURN) {
      badge.set_text(in_.Translate(Sprintf("TR(Returnér) %v TR(planter)", queued)));
    } else {
      std::string suffix;
      // An empty queue gets no suffix, as the whole remainder would otherwise be reported as too
      // few before the user has chosen anything.
      if (queued != 0 && difference < 0) {
        suffix = in_.Translate(
            Sprintf(" (TR(Totalt) %v TR(mer enn planlagt))", Minus(queued, remainder)));
      } else if (queued != 0 && difference > 0) {
        suffix = in_.Translate(Sprintf(" (TR(Totalt) %v TR(mindre enn planlagt))", difference));
      }
      badge.set_text(in_.Translate(Sprintf("TR(For uttak): %v%v", queued, suffix)));
    }
    badge.set_status(CountStatus(queued, difference));
    return badge;
  }

  pb::PBButton getConfirmButton() const {
    pb::PBButton button =
        MakeButton(in_.Translate(in_.TransactionType == vm::RETURN ? "TR(Bekreft tilbakeføring)"
                                                                   : "TR(Bekreft uthenting)"),
                   pb::PBButton::REGULAR, pb::PBButton::PRIMARY);
    // Asks for the queue's quantity without naming a plant type, unlike the badge, which counts
    // the screen's own type.
    button.set_disabled(in_.Queue->GetQuantityEnqueued() == 0);
    vm::PBActionType action;
    vm::PBInventorySubmitWithdrawQueue& submit = *action.mutable_submitwithdrawqueue();
    // The action names the place, plant type and stand but no quantities, so what is to be saved
    // has to be in the queue when the action is handled.
    submit.set_placeglobalid(in_.PlaceGlobalId);
    submit.set_planttypeidentifier(in_.PlantTypeIdentifier);
    submit.set_planttypedescription(in_.PlantTypeDescription);
    submit.set_geomglobalid(in_.GeomGlobalId);
    pb::PBIntent& intent = *button.mutable_intent();
    // This assignment replaces the whole intent, so the name and destination have to be set after
    // it or they would be lost.
    intent = ActionIntent(action, in_.Translate(kSaving));
    intent.set_name("confirmWithdrawButtonPressed");
    intent.mutable_destination()->set_viewmodelname("inventoryTotalsProto");
    intent.mutable_destination()->set_popstack(true);
    return button;
  }

 private:
  // What the product has given the stand, whatever the plant type.
  int64_t NetWithdrawnOf(const model::InventoryProductCommon& product) const {
    int64_t net = 0;
    for (const auto& transaction : stored_) {
      // The plant type is left out on purpose of the match: 10 plants taken for one type and 5 for
      // another make a net of 15, which is what a return of the product offers.
      if (transaction.P_INVENTORYPRODUCTGLOBALID == product.P_GLOBALID &&
          transaction.P_GEOMGLOBALID == in_.GeomGlobalId) {
        net = SaturatingAdd(net, deltaFromTransaction(transaction));
      }
    }
    return net;
  }

  // The transaction type carries the direction of the quantity. The place is read from the product
  // itself, not from the screen's PlaceGlobalId.
  vm::PBInventoryTransaction productToTransaction(const model::InventoryProductCommon& product,
                                                  int64_t quantity) const {
    vm::PBInventoryTransaction transaction;
    transaction.set_inventoryplaceglobalid(product.P_INVENTORYPLACEGLOBALID);
    transaction.set_inventoryproductglobalid(product.P_GLOBALID);
    transaction.set_planttypeidentifier(in_.PlantTypeIdentifier);
    transaction.set_geomglobalid(in_.GeomGlobalId);
    transaction.set_parentglobalid(in_.ParentGlobalId);
    transaction.set_quantity(quantity);
    transaction.set_transactiontype(in_.TransactionType);
    transaction.set_productnamedebugonly(ProductName(product));
    return transaction;
  }

  // Serves the input field and both buttons, so their transactions differ in quantity alone.
  pb::PBIntent EnqueueIntent(const model::InventoryProductCommon& product, int64_t quantity) const {
    vm::PBActionType action;
    *action.mutable_enqueuetransaction() = productToTransaction(product, quantity);
    return ActionIntent(action, in_.Translate(kSaving));
  }

  // The quantity that the up button queues for the product in place of the `own` it has queued:
  // that filled up with what is left of the plan, or the whole stock when that is smaller; none
  // when nothing is left to take out.
  std::optional<int64_t> UpToPlanned(const model::InventoryProductCommon& product, int64_t planned,
                                     int64_t withdrawn, int64_t own) const {
    const int64_t queued = in_.Queue->GetQuantityEnqueuedForPlantType(in_.PlantTypeIdentifier);
    // With 100 planned, 40 withdrawn and 30 queued for the type, 30 are left. If 10 of the queued
    // plants are this product's own, the button queues 40 for it, and the type reaches 100. With
    // 25 in stock it queues 25.
    const int64_t left = Minus(planned, SaturatingAdd(queued, withdrawn));
    // The plan is tested on its own because returns can push the withdrawn count below 0: with 0
    // planned and -5 withdrawn, left would be 5 and the button would offer plants nobody planned.
    if (planned == 0 || product.NUMPLANTS == 0 || left <= 0) {
      log::Debugf(
          "INV increase button disabled, total planned: %v, inventory quantity: %v, remaining up "
          "to planned: %v",
          planned, product.NUMPLANTS, left);
      return std::nullopt;
    }
    // The press replaces what the product has queued, so what is left comes on top of that.
    const int64_t up = SaturatingAdd(own, left);
    if (product.NUMPLANTS >= up) {
      log::Debugf("INV adding transaction for %v with remaining up to planned quantity is %v",
                  product.PRODUCTNAME, up);
      return up;
    }
    log::Debugf("INV adding transaction for %v with inventory quantity %v", product.PRODUCTNAME,
                product.NUMPLANTS);
    return product.NUMPLANTS;
  }

  // Expects `net` to be the product's net withdrawal for a return and ignores it for a withdrawal,
  // where the caller passes 0. `planned` and `withdrawn` matter for a withdrawal alone.
  void AddQuantityControls(vm::PBInventory2PotentialWithdrawRow& row,
                           const model::InventoryProductCommon& product, int64_t planned,
                           int64_t withdrawn, int64_t net) const {
    const int64_t queued = in_.Queue->GetQuantityEnqueuedForProduct(product.P_GLOBALID);

    vm::PBInventory2WithdrawInputField& field = *row.mutable_withdrawinputfield();
    // The field opens on what the product already has queued, and its transaction holds that same
    // quantity as the starting point.
    field.set_currentvalue(queued);
    field.set_maxallowedvalue(product.NUMPLANTS);
    *field.mutable_enqueuetransaction() = *EnqueueIntent(product, queued).mutable_action();

    pb::PBButton& reduce = *row.mutable_reducebutton();
    reduce = MakeButton("", pb::PBButton::OUTLINE, pb::PBButton::CONTRAST);
    reduce.set_icon(pb::PB_OVRAGIS_ICON_ARROW_DOWN);
    // The down button empties the product's share of the queue in one press, as its transaction
    // has quantity 0. With nothing queued there is nothing to take back.
    reduce.set_disabled(queued == 0);
    *reduce.mutable_intent() = EnqueueIntent(product, 0);

    pb::PBButton& increase = *row.mutable_increasebutton();
    increase = MakeButton("", pb::PBButton::OUTLINE, pb::PBButton::PRIMARY);
    increase.set_icon(pb::PB_OVRAGIS_ICON_UP_ARROW);
    std::optional<int64_t> quantity;
    // A return ignores the plan and offers the whole net at once: 12 plants taken out give a
    // button that queues 12.
    if (in_.TransactionType == vm::RETURN) {
      if (net != 0) quantity = net;
    } else {
      quantity = UpToPlanned(product, planned, withdrawn, queued);
    }
    // Without a quantity the button is disabled, and its intent falls back to what is already
    // queued, so that it asks for no change.
    increase.set_disabled(!quantity);
    *increase.mutable_intent() = EnqueueIntent(product, quantity.value_or(queued));
  }

  const WithdrawStandViewModel& in_;
  const Transactions stored_;
};

// --- The withdraw-all screen

std::vector<vm::PBInventory3WithdrawAllRow> getWithdrawAllRows(
    const WithdrawAllViewModel& in, const model::InventoryProductCommonList& products,
    int64_t planned) {
  // Products without stock are listed here too, where the stand screen leaves them out of a
  // withdrawal; they show as disabled when anything is planned.
  std::vector<vm::PBInventory3WithdrawAllRow> rows;
  for (const model::InventoryProductCommon& product : products) {
    vm::PBInventory3WithdrawAllRow& row = rows.emplace_back();
    row.set_productname(product.PRODUCTNAME);
    row.set_productdetails(product.PRODUCTDETAILS);
    row.set_productid(product.P_GLOBALID);
    row.set_availableplantslabel(in.Translate(Sprintf("%v TR(tilgjengelig)", product.NUMPLANTS)));
    // One product has to cover the whole plan by itself. With 100 planned, a stock of 100 can be
    // chosen and a stock of 99 cannot. The message below is set on all rows, so isdisabled is what
    // tells whether it applies.
    row.set_isdisabled(planned > product.NUMPLANTS);
    row.set_disabledmessage(in.Translate("TR(Ikke nok planter på lager)"));
    row.set_isselected(product.P_GLOBALID == in.SelectedProductID);
    vm::PBActionType action;
    action.mutable_withdrawallselectproduct()->set_selectedproductglobalid(product.P_GLOBALID);
    pb::PBIntent& select = *row.mutable_onselectrow();
    select = ActionIntent(action, "");
    select.set_name(Sprintf("select row %v", product.P_GLOBALID));
  }
  return rows;
}

// Turns the selected product into one withdrawal per line of the plant type, each with that line's
// ordered number. Lines of 30 and 20 plants for one stand give two transactions, not one of 50.
Result<vm::PBInventoryTransactions> createAllTransactions(
    const WithdrawAllViewModel& in, const model::InventoryProductCommonList& products) {
  vm::PBInventoryTransactions all;
  // No selection is the normal state when the screen opens, not an error. The empty list goes with
  // a confirm button that Do disables.
  if (in.SelectedProductID.empty()) return all;
  // Searching from the back means the last product wins if an id occurs twice. The end to compare
  // with is then rend(), not end().
  const auto selected = std::ranges::find(products | std::views::reverse, in.SelectedProductID,
                                          &model::InventoryProductCommon::P_GLOBALID);
  // The selection can name a product that this place does not hold, for instance after a change of
  // place. The screen then fails instead of withdrawing from something else.
  if (selected == products.rend()) return Errorf("product not found");
  const model::InventoryProductCommon& product = *selected;
  ASSIGN_OR_RETURN(const PlantTypeLines lines, in.Loader->LoadPlantTypeLines(in.ParentGlobalId));
  for (const PlantTypeLine& line : lines) {
    if (line.PlantTypeIdentifier != in.PlantTypeIdentifier) continue;
    vm::PBInventoryTransaction& transaction = *all.add_transactions();
    transaction.set_inventoryplaceglobalid(product.P_INVENTORYPLACEGLOBALID);
    transaction.set_inventoryproductglobalid(product.P_GLOBALID);
    transaction.set_planttypeidentifier(in.PlantTypeIdentifier);
    transaction.set_geomglobalid(line.GeomGlobalId);
    transaction.set_quantity(line.NumOrdered);
    transaction.set_transactiontype(vm::WITHDRAW);
    transaction.set_parentglobalid(in.ParentGlobalId);
    transaction.set_productnamedebugonly(ProductName(product));
  }
  return all;
}

}  // namespace

// Gives the plan of one stand, or of the whole plant type when the stand id is empty. With lines
// of 30 and 20 in stand A and 50 in stand B, asking for A gives 50 and asking with an empty id
// gives 100.
Result<TotalPlanned> getTotalPlanned(Loader& loader, std::string_view job_global_id,
                                     std::string_view plant_type_id,
                                     std::string_view geom_global_id) {
  ASSIGN_OR_RETURN(const PlantTypeLines lines, loader.LoadPlantTypeLines(job_global_id));
  TotalPlanned total;
  for (const PlantTypeLine& line : lines) {
    if (line.PlantTypeIdentifier != plant_type_id) continue;
    // The first line of the stand settles the answer, because NumPlanned adds up the stand's lines
    // by itself. What the loop has summed from earlier stands is dropped.
    if (!geom_global_id.empty() && line.GeomGlobalId == geom_global_id) {
      // Every line of the stand and type, as the totals count them.
      TotalPlanned stand{lines.NumPlanned(geom_global_id, plant_type_id),
                         line.PlantTypeDescription};
      log::Debugf("INV total planned for action %v: %v", stand.Description, stand.Planned);
      return stand;
    }
    total.Planned = SaturatingAdd(total.Planned, line.NumOrdered);
    // The last matching line gives the description of the whole type, while a stand gets that of
    // its first line.
    total.Description = line.PlantTypeDescription;
  }
  // A stand that was asked for but has no line of this type is an error. With an empty stand id, a
  // type without lines is not: the total comes back as it started.
  if (!geom_global_id.empty()) return Errorf("action not found");
  return total;
}

Result<model::InventoryPlaceCommon> getInventoryPlace(Loader& loader,
                                                      std::string_view place_global_id) {
  ASSIGN_OR_RETURN(const auto places, loader.LoadInventoryPlaces());
  const auto place =
      std::ranges::find(places, place_global_id, &model::InventoryPlaceCommon::P_GLOBALID);
  if (place == places.end()) return Errorf("inventory place not found");
  // Returns a copy, since the list it was found in ends with this function.
  return *place;
}

// Guards the withdraw-all screen, which orders the full planned number for each line. Had one
// stand already taken its 30 plants, they would be taken out a second time. A single transaction
// blocks, even if a later return has evened it out.
Status ensureNoTransactionExistForThisPlantType(Loader& loader, std::string_view job_global_id,
                                                std::string_view plant_type_id) {
  ASSIGN_OR_RETURN(const auto stored, loader.LoadInventoryTransactions(job_global_id));
  for (const model::InventoryTransactionCommon& transaction : stored) {
    if (transaction.P_PARENTGLOBALID == job_global_id &&
        transaction.P_PLANTTYPEIDENTIFIER == plant_type_id) {
      return Errorf("transaction exist for this plant type and this job");
    }
  }
  return {};
}

Result<vm::PBInventory2WithdrawStandViewModel> WithdrawStandViewModel::Do() const {
  ASSIGN_OR_RETURN(Transactions stored, Loader->LoadInventoryTransactions(ParentGlobalId));
  ASSIGN_OR_RETURN(const model::InventoryPlaceCommon place,
                   getInventoryPlace(*Loader, PlaceGlobalId));
  ASSIGN_OR_RETURN(const TotalPlanned planned,
                   getTotalPlanned(*Loader, ParentGlobalId, PlantTypeIdentifier, GeomGlobalId));
  // Moves the transactions away, so from here on they are to be read through the screen and not
  // through `stored`.
  const StandScreen screen(*this, std::move(stored));

  vm::PBInventory2WithdrawStandViewModel view;
  for (auto& row : screen.getAlreadyWithdrawn()) *view.add_alreadywithdrawn() = std::move(row);
  const int64_t withdrawn = screen.Withdrawn();
  ASSIGN_OR_RETURN(auto rows, screen.getPotentialWithDrawList(planned.Planned, withdrawn));
  for (auto& row : rows) *view.add_potentialwithdraw() = std::move(row);

  // Goes below 0 when more is withdrawn than planned: 100 planned and 120 withdrawn leave -20. The
  // queue badge relies on that sign.
  const int64_t remainder = Minus(planned.Planned, withdrawn);
  // Measured against what is left, as the app has always shown it.
  *view.mutable_alreadywithdrawncountbadge() =
      CountBadge(withdrawn, planned.Planned, CountStatus(withdrawn, remainder));
  *view.mutable_changeplace() = changePlaceButton(Translate);
  *view.mutable_enqueuedcountbadge() = screen.enqueuedBadge(remainder);
  *view.mutable_confirmbutton() = screen.getConfirmButton();
  view.set_planttypedescription(planned.Description);
  view.set_totalplanned(planned.Planned);
  view.set_locationname(place.NAME);
  view.set_locationid(place.P_GLOBALID);
  view.set_geomglobalid(GeomGlobalId);
  return view;
}

Result<vm::PBInventory3WithdrawAllViewModel> WithdrawAllViewModel::Do() const {
  // Tested ahead of the loads, because the job id both selects what is loaded and is written into
  // the transactions.
  if (ParentGlobalId.empty()) return Errorf("missing parent global id");
  RETURN_IF_ERROR(
      ensureNoTransactionExistForThisPlantType(*Loader, ParentGlobalId, PlantTypeIdentifier));
  ASSIGN_OR_RETURN(const model::InventoryPlaceCommon place,
                   getInventoryPlace(*Loader, PlaceGlobalId));
  // The empty stand id asks for the sum over the job's stands, the number one product must have in
  // stock to be selectable.
  ASSIGN_OR_RETURN(const TotalPlanned planned,
                   getTotalPlanned(*Loader, ParentGlobalId, PlantTypeIdentifier, ""));
  ASSIGN_OR_RETURN(const auto products, Loader->LoadInventoryProducts(PlaceGlobalId));
  // Built together with the screen, so the confirm button holds the transactions for the product
  // selected at this moment. A new selection takes effect once the screen is built again.
  ASSIGN_OR_RETURN(const vm::PBInventoryTransactions transactions,
                   createAllTransactions(*this, products));

  vm::PBInventory3WithdrawAllViewModel view;
  for (auto& row : getWithdrawAllRows(*this, products, planned.Planned)) {
    *view.add_withdrawallrows() = std::move(row);
  }
  *view.mutable_changeplace() = changePlaceButton(Translate);
  pb::PBButton& confirm = *view.mutable_confirm();
  confirm =
      MakeButton(Translate("TR(Bekreft uthenting)"), pb::PBButton::REGULAR, pb::PBButton::PRIMARY);
  // Matches the empty list that createAllTransactions returns without a selection, so there is no
  // confirming of nothing.
  confirm.set_disabled(SelectedProductID.empty());
  vm::PBActionType action;
  *action.mutable_submittransactions() = transactions;
  pb::PBIntent& intent = *confirm.mutable_intent();
  intent = ActionIntent(action, "");
  intent.set_name("withdraw all intent");
  intent.mutable_destination()->set_popstack(true);
  view.set_planttypedescription(planned.Description);
  view.set_totalplanned(planned.Planned);
  view.set_locationname(place.NAME);
  view.set_locationid(place.P_GLOBALID);
  return view;
}

}  // namespace ovra::inventory
