// What the contract's sections read of the order form: the layer document of the organisation's
// orders collection, and dates as the contract prints them. Any thread may call these.
#pragma once

#include <expected>
#include <string>

#include "base/error/error.h"
#include "model/collection/collection.h"
#include "planner/planner/env.h"

namespace ovra::planner {

enum class OrderFormStep { kSyncDb, kCollection, kInfo };

struct OrderFormFailure {
  OrderFormStep step;
  Error error;
};

// The layer document of the collection of the app feature "Ordre", or the step that failed.
std::expected<model::LayerInfoPtr, OrderFormFailure> OrderFormInfo(const PlannerStatePtr& state);

// The date the user sees of that many seconds since 1970, as "02.01.2006".
std::string ContractDate(double seconds);

}  // namespace ovra::planner
