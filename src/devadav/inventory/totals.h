// The plant totals of a job, one section per plant type with a row per stand of withdrawn against
// planned plants, and the selector of plant stores. Both read through a Loader; threads may build
// screens at once when the loader may be shared.
//
//   TotalsViewModel totals{.Loader = &loader, .ParentGlobalId = job, .TransactionType =
//   vm::WITHDRAW}; ASSIGN_OR_RETURN(vm::PBInventory1TotalsViewModel screen, totals.Do());
#pragma once

#include <string>

#include "base/error/error.h"
#include "base/task/guarded.h"
#include "devadav/inventory/elements.h"
#include "devadav/inventory/loader.h"
#include "schema/messages/messages.h"

namespace ovra::inventory {

struct TotalsViewModel {
  inventory::Loader* Loader = nullptr;                      // Not null.
  std::string ParentGlobalId;                               // The job.
  vm::PBTransactionTypeEnum TransactionType = vm::UNKNOWN;  // The user's choice.
  Translator Translate = Untranslated;

  // Sections in byte order of their names; a plant type's rows by the number in the description.
  Result<vm::PBInventory1TotalsViewModel> Do() const;
};

// A completed job's totals offer nothing to do: no selector, buttons or row intents.
void MakeReadOnly(vm::PBInventory1TotalsViewModel& totals);

// One row per place, in the order loaded; an empty one says so. Opening it forgets the product
// chosen for withdrawing all, which is `selected_product`.
Result<vm::PBInventory4PlaceSelectorViewModel> GetInventoryPlaceSelectorViewModel(
    Loader& loader, task::Guarded<std::string>& selected_product, const Translator& translate);

}  // namespace ovra::inventory
