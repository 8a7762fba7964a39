/*
 * Builds the job's totals screen and the selector of plant stores as protobuf messages, in which
 * the user's choices travel as intents. Do loads the plant type lines and the stored transactions
 * once and builds the sections from that one pair, so counts and buttons agree. The chosen
 * transaction type marks a segment of the selector, enables the sections and reaches the stand
 * screen as a return flag. MakeReadOnly strips a finished message, so it has to run after Do. The
 * selector also resets the product choice shared with the withdraw-all screen.
 */
#include "devadav/inventory/totals.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/log/log.h"
#include "schema/routes/routes.h"

namespace ovra::inventory {
namespace {

using Transactions = std::vector<model::InventoryTransactionCommon>;

// "Gran (Picea abies) 2/1" is a section "Gran (Picea abies)".
std::string SectionName(std::string_view description) {
  // The cut falls after the bracket of the first ") ", so the space and what follows are dropped.
  // A description without one, such as "Gran 2/1", names the section whole.
  const size_t end = description.find(") ");
  if (end == std::string_view::npos) return std::string(description);
  return std::string(description.substr(0, end + 1));
}

// Removes the first match and touches nothing else: "Gran (Picea abies) 2/1" without "Gran (Picea
// abies)" leaves " 2/1", space included. A text that does not contain the part comes back whole,
// so a row whose description differs from the section's name still says what it is.
std::string WithoutFirst(std::string text, std::string_view part) {
  if (const size_t at = text.find(part); at != std::string::npos) text.erase(at, part.size());
  return text;
}

pb::PBSegmentedSelector::PBSegment Segment(const Translator& translate, std::string_view name,
                                           vm::PBTransactionTypeEnum type,
                                           vm::PBTransactionTypeEnum selected) {
  pb::PBSegmentedSelector::PBSegment segment;
  segment.set_name(translate(name));
  // With UNKNOWN selected neither segment matches, and the selector shows no choice made.
  segment.set_isselected(type == selected);
  vm::PBActionType action;
  action.mutable_selectwithdraworreturn()->set_transactiontype(type);
  *segment.mutable_onselected()->mutable_action() = ActionOf(action);
  return segment;
}

pb::PBSegmentedSelector withdrawOrReturnSelector(const Translator& translate,
                                                 vm::PBTransactionTypeEnum selected) {
  pb::PBSegmentedSelector selector;
  selector.set_emptyselectiontooltip(translate("TR(Ta ut eller legg tilbake)"));
  *selector.add_segments() = Segment(translate, "TR(Ta ut)", vm::WITHDRAW, selected);
  *selector.add_segments() = Segment(translate, "TR(Legg tilbake)", vm::RETURN, selected);
  return selector;
}

pb::PBButton buttonWithdrawAll(const Translator& translate, std::string_view plant_type_id,
                               const Transactions& stored) {
  pb::PBButton button =
      MakeButton(translate("TR(Hent ut for alle)"), pb::PBButton::OUTLINE, pb::PBButton::SECONDARY);
  // One stored transaction of the type is enough, whichever stand it is for and whether it took
  // out or returned. The withdraw-all screen refuses to build on the same condition, so the two
  // checks have to change together.
  button.set_disabled(std::ranges::any_of(stored, [&](const auto& transaction) {
    return transaction.P_PLANTTYPEIDENTIFIER == plant_type_id;
  }));
  vm::PBDestinationDetails details;
  details.set_viewmodelname("inventoryWithdrawAllProto");
  details.mutable_inventorywithdrawalldestinationdetails()->set_planttypeidentifier(
      std::string(plant_type_id));
  *button.mutable_intent() = DestinationIntent(details);
  return button;
}

// The flag knows two directions, so UNKNOWN arrives here as false, just like WITHDRAW. The rows
// carry the intent even then; it is the section that is marked disabled.
pb::PBIntent withdrawStandIntent(const PlantTypeLine& line, bool is_return) {
  vm::PBDestinationDetails details;
  details.set_viewmodelname("inventoryWithdrawStandProto");
  auto& stand = *details.mutable_inventorywithdrawstanddestinationdetails();
  stand.set_planttypeidentifier(line.PlantTypeIdentifier);
  stand.set_planttypedescription(line.PlantTypeDescription);
  stand.set_geomglobalid(line.GeomGlobalId);
  stand.set_isreturn(is_return);
  return DestinationIntent(details);
}

vm::PBInventory1TotalsSection buildTotalsSection(const TotalsViewModel& totals,
                                                 const PlantTypeLines& lines,
                                                 const Transactions& stored,
                                                 const std::string& plant_type_id) {
  vm::PBInventory1TotalsSection section;
  const std::string name = SectionName(lines.PlantTypeDescription(plant_type_id));
  section.set_lineplantname(name);
  // RETURN and UNKNOWN leave the button unset, since plants can be taken out for a whole type at
  // once but not returned that way.
  if (totals.TransactionType == vm::WITHDRAW) {
    *section.mutable_withdrawallbutton() =
        buttonWithdrawAll(totals.Translate, plant_type_id, stored);
  }
  for (const PlantTypeLine& line : lines.AllLinesForPlantTypeID(plant_type_id)) {
    // Every line of the stand and type counts, as on the stand's own screen.
    const int64_t planned = lines.NumPlanned(line.GeomGlobalId, plant_type_id);
    // Both counts are looked up by stand and type, not by line. Two lines of 30 and 20 plants for
    // one stand would each show 50 planned and the same number withdrawn.
    const int64_t withdrawn = totalWithdrawn(stored, line.GeomGlobalId, plant_type_id);
    vm::PBInventory1TotalsRow& row = *section.add_rows();
    row.set_planttypedescription(WithoutFirst(line.PlantTypeDescription, name));
    row.set_geomglobalid(line.GeomGlobalId);
    row.set_planttypeidentifier(plant_type_id);
    *row.mutable_countbadge() = CountBadge(withdrawn, planned, CountStatus(withdrawn, planned));
    *row.mutable_onrowselect() = withdrawStandIntent(line, totals.TransactionType == vm::RETURN);
  }
  section.set_isdisabled(totals.TransactionType == vm::UNKNOWN);
  return section;
}

}  // namespace

Result<vm::PBInventory1TotalsViewModel> TotalsViewModel::Do() const {
  ASSIGN_OR_RETURN(const PlantTypeLines lines, Loader->LoadPlantTypeLines(ParentGlobalId));
  ASSIGN_OR_RETURN(const Transactions stored, Loader->LoadInventoryTransactions(ParentGlobalId));
  vm::PBInventory1TotalsViewModel screen;
  *screen.mutable_withdraworreturnselector() = withdrawOrReturnSelector(Translate, TransactionType);
  std::vector<vm::PBInventory1TotalsSection> sections;
  for (const std::string& id : lines.PlantTypeIds()) {
    sections.push_back(buildTotalsSection(*this, lines, stored, id));
  }
  // Two plant types can share a section name when their descriptions differ only after the
  // bracket. The stable sort keeps such sections in the order of PlantTypeIds.
  std::ranges::stable_sort(sections, {}, &vm::PBInventory1TotalsSection::lineplantname);
  for (auto& section : sections) *screen.add_sections() = std::move(section);
  return screen;
}

void MakeReadOnly(vm::PBInventory1TotalsViewModel& totals) {
  totals.clear_withdraworreturnselector();
  for (vm::PBInventory1TotalsSection& section : *totals.mutable_sections()) {
    section.clear_withdrawallbutton();
    // Do disables the sections when it was built with UNKNOWN. A read-only screen waits for no
    // choice, so that mark is taken off again.
    section.set_isdisabled(false);
    for (vm::PBInventory1TotalsRow& row : *section.mutable_rows()) row.clear_onrowselect();
  }
}

Result<vm::PBInventory4PlaceSelectorViewModel> GetInventoryPlaceSelectorViewModel(
    Loader& loader, task::Guarded<std::string>& selected_product, const Translator& translate) {
  log::Debugf("Changing place, resetting current product selection");
  // Cleared ahead of the first load, so the old choice is gone even when the places cannot be
  // loaded and an error is returned.
  selected_product.Store("");
  ASSIGN_OR_RETURN(const auto places, loader.LoadInventoryPlaces());
  vm::PBInventory4PlaceSelectorViewModel selector;
  for (const model::InventoryPlaceCommon& place : places) {
    vm::PBInventory4PlaceSelectorRow& row = *selector.add_rows();
    row.set_name(place.NAME);
    row.set_id(place.P_GLOBALID);
    pb::PBButton& button = *row.mutable_selectbutton();
    button = MakeButton(place.NAME, pb::PBButton::FLAT, pb::PBButton::PRIMARY);
    vm::PBActionType action;
    action.mutable_selectplace()->set_placeglobalid(place.P_GLOBALID);
    action.mutable_selectplace()->set_name(place.NAME);
    *button.mutable_intent()->mutable_action() = ActionOf(action);
    // The action and the destination share one intent, so a single press selects the place and
    // leaves the screen.
    button.mutable_intent()->mutable_destination()->set_popstack(true);

    // Name and button are already set, so a failed load costs this place its subtitle but not its
    // row, and the loop goes on. The subtitle about no products is thus kept for a stock known to
    // be 0.
    const auto products = loader.LoadInventoryProducts(place.P_GLOBALID);
    if (!products) {
      log::Errorf("Unable to load products for %v: %v", place.P_GLOBALID, products.error());
      continue;
    }
    const int64_t plants = model::NumPlants(*products, place.P_GLOBALID);
    if (plants == 0) {
      row.set_subtitle(translate("TR(Ingen produkter tilgjengelig på dette lageret)"));
    } else {
      log::Debugf("INV place %v has totally %v plants", place.P_GLOBALID, plants);
    }
  }
  return selector;
}

}  // namespace ovra::inventory
