// The screens on which plants move between a store and the stands of a job: one stand and plant
// type, whose products' quantities fill the pending queue; and one plant type over all stands,
// withdrawn from one product as planned. Both read through a Loader and the queue; threads may
// build screens at once when the loader may be shared.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "devadav/inventory/elements.h"
#include "devadav/inventory/loader.h"
#include "devadav/state/transaction_queue.h"
#include "schema/messages/messages.h"

namespace ovra::inventory {

struct WithdrawStandViewModel {
  inventory::Loader* Loader = nullptr;                // Not null.
  const appstate::TransactionQueue* Queue = nullptr;  // Not null: what is not yet confirmed.
  std::string PlaceGlobalId;
  std::string PlantTypeIdentifier;
  std::string ParentGlobalId;  // The job.
  std::string GeomGlobalId;    // The stand.
  std::string PlantTypeDescription;
  vm::PBTransactionTypeEnum TransactionType = vm::UNKNOWN;  // Withdrawing or returning.
  Translator Translate = Untranslated;

  // Fails with "no transaction type selected" until the user has chosen.
  Result<vm::PBInventory2WithdrawStandViewModel> Do() const;
};

struct WithdrawAllViewModel {
  inventory::Loader* Loader = nullptr;  // Not null.
  std::string PlaceGlobalId;
  std::string PlantTypeIdentifier;
  std::string ParentGlobalId;     // The job.
  std::string SelectedProductID;  // The product to withdraw all from, or empty.
  Translator Translate = Untranslated;

  // Its confirm carries one withdrawal per line of the plant type, of the planned number.
  Result<vm::PBInventory3WithdrawAllViewModel> Do() const;
};

struct TotalPlanned {
  int64_t Planned = 0;
  std::string Description;
};

// With a stand: all lines of the stand and type, summed, and the first line's description; "action
// not found" when no line is of both. Without: the sum over all stands, and the last line's
// description.
Result<TotalPlanned> getTotalPlanned(Loader& loader, std::string_view job_global_id,
                                     std::string_view plant_type_id,
                                     std::string_view geom_global_id);

// "inventory place not found" when it is not among the places.
Result<model::InventoryPlaceCommon> getInventoryPlace(Loader& loader,
                                                      std::string_view place_global_id);

// Fails with "transaction exist for this plant type and this job" when the job has a stored
// transaction of the type.
Status ensureNoTransactionExistForThisPlantType(Loader& loader, std::string_view job_global_id,
                                                std::string_view plant_type_id);

}  // namespace ovra::inventory
