/*
 * Chooses which half of the answer counts: a farm list with entries wins even when the other
 * property is present.
 */
#include "services/propertyinfo/area_statistics.h"

namespace ovra::propertyinfo {

std::vector<Property> GPIAreaStatResponse::Properties() const {
  if (FarmPropertyConfirmation.PropertyList.empty() && NonfarmPropertyConfirmation) {
    return {*NonfarmPropertyConfirmation};
  }
  return FarmPropertyConfirmation.PropertyList;
}

}  // namespace ovra::propertyinfo
