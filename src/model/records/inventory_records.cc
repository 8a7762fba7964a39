/*
 * Adds up stored plants and reads the numbered plant slots of a done-work record. The three slot
 * accessors share one helper, which picks a member from a six-entry table and answers a slot out
 * of range with an empty text. The planned count of such a slot therefore ends like that of an
 * empty one, with a warning and 0.
 */
#include "model/records/inventory_records.h"

#include <cmath>

#include "base/log/log.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "base/value/number.h"

namespace ovra::model {

int64_t NumPlants(const InventoryProductCommonList& products, std::string_view place_global_id) {
  int64_t sum = 0;
  for (const InventoryProductCommon& product : products) {
    // An empty id matches the products that name no place.
    if (product.P_INVENTORYPLACEGLOBALID == place_global_id) {
      sum = SaturatingAdd(sum, product.NUMPLANTS);
    }
  }
  return sum;
}

namespace {

// Slots count from 1 and the tables from 0, so slot 3 reads members[2]. The 6 in the parameter
// rejects a table of another length at compile time; it has to change together with kSlots.
const std::string& Slot(const DoneWorkCompatible& record, int slot,
                        const std::string DoneWorkCompatible::* const (&members)[6]) {
  // Static, because the caller gets a reference that must outlive this call.
  static const std::string kNone;
  return slot >= 1 && slot <= DoneWorkCompatible::kSlots ? record.*members[slot - 1] : kNone;
}

constexpr const std::string DoneWorkCompatible::* kDescriptions[] = {
    &DoneWorkCompatible::PlantTypeDesc1, &DoneWorkCompatible::PlantTypeDesc2,
    &DoneWorkCompatible::PlantTypeDesc3, &DoneWorkCompatible::PlantTypeDesc4,
    &DoneWorkCompatible::PlantTypeDesc5, &DoneWorkCompatible::PlantTypeDesc6};
constexpr const std::string DoneWorkCompatible::* kIds[] = {
    &DoneWorkCompatible::PlantTypeId1, &DoneWorkCompatible::PlantTypeId2,
    &DoneWorkCompatible::PlantTypeId3, &DoneWorkCompatible::PlantTypeId4,
    &DoneWorkCompatible::PlantTypeId5, &DoneWorkCompatible::PlantTypeId6};
constexpr const std::string DoneWorkCompatible::* kPlanned[] = {
    &DoneWorkCompatible::NumPlannedPlants1, &DoneWorkCompatible::NumPlannedPlants2,
    &DoneWorkCompatible::NumPlannedPlants3, &DoneWorkCompatible::NumPlannedPlants4,
    &DoneWorkCompatible::NumPlannedPlants5, &DoneWorkCompatible::NumPlannedPlants6};

}  // namespace

const std::string& DoneWorkCompatible::PlantTypeDesc(int slot) const {
  return Slot(*this, slot, kDescriptions);
}

const std::string& DoneWorkCompatible::PlantTypeId(int slot) const {
  return Slot(*this, slot, kIds);
}

int64_t DoneWorkCompatible::getNumPlannedPlants(int slot) const {
  // The field forms write a decimal number with a comma as often as with a point.
  const Result<double> parsed =
      text::ParseFiniteDouble(text::ReplaceAll(Slot(*this, slot, kPlanned), ",", "."));
  if (!parsed) {
    log::Warnf("Unable to parse planned plants of slot %d: %v", slot, parsed.error());
    return 0;
  }
  // Rounding comes before the range check because the cast below is undefined for a value that
  // int64_t cannot hold. "12,5" arrives as 12.5 and becomes 13. The lower bound itself fits, hence
  // the strict comparison there.
  const double rounded = std::round(*parsed);
  // 2^63 is the first double beyond int64_t.
  if (rounded >= 9.223372036854775808e18 || rounded < -9.223372036854775808e18) {
    log::Warnf("Unable to parse planned plants of slot %d: %v out of range", slot, *parsed);
    return 0;
  }
  return static_cast<int64_t>(rounded);
}

}  // namespace ovra::model
