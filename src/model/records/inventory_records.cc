#include "model/records/inventory_records.h"

#include "base/value/number.h"

namespace ovra::model {

int64_t NumPlants(const InventoryProductCommonList& products, std::string_view place_global_id) {
  int64_t sum = 0;
  for (const InventoryProductCommon& product : products) {
    if (product.P_INVENTORYPLACEGLOBALID == place_global_id) {
      sum = SaturatingAdd(sum, product.NUMPLANTS);
    }
  }
  return sum;
}

}  // namespace ovra::model
