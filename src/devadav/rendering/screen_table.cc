/*
 * Makes the "not available" error that an empty table entry answers with, and finds the first
 * entry nobody has filled. Calling an entry needs only the error; the search is for checking a
 * whole table at once.
 */
#include "devadav/rendering/screen_table.h"

namespace ovra::rendering {

Error internal::NotAvailable(std::string_view name) { return Errorf("not available: %v", name); }

std::optional<std::string_view> ScreenTable::FirstEmpty() const {
  // The list is written by hand in the order of the declarations. An entry added to ScreenTable
  // must be added here too, or FirstEmpty() can return nullopt while it is empty.
  for (const std::pair<bool, std::string_view>& entry : {
           std::pair{jobsListViewModel.empty(), jobsListViewModel.name()},
           std::pair{MapViewModelJSON.empty(), MapViewModelJSON.name()},
           std::pair{advancedGridViewModelPlantStorage.empty(),
                     advancedGridViewModelPlantStorage.name()},
           std::pair{advancedGridViewModelPlantStorageCount.empty(),
                     advancedGridViewModelPlantStorageCount.name()},
           std::pair{inventoryTotalsViewModel.empty(), inventoryTotalsViewModel.name()},
           std::pair{inventoryPlaceSelectorViewModel.empty(),
                     inventoryPlaceSelectorViewModel.name()},
           std::pair{inventoryWithdrawStandViewModel.empty(),
                     inventoryWithdrawStandViewModel.name()},
           std::pair{inventoryWithdrawAllViewModel.empty(), inventoryWithdrawAllViewModel.name()},
           std::pair{prepOffline.empty(), prepOffline.name()},
           std::pair{SetLatestInventoryPlaceForCurrentJob.empty(),
                     SetLatestInventoryPlaceForCurrentJob.name()},
           std::pair{SaveTransactions.empty(), SaveTransactions.name()},
           std::pair{savePBInventoryTransaction.empty(), savePBInventoryTransaction.name()},
           std::pair{EnqueueTransaction.empty(), EnqueueTransaction.name()},
           std::pair{ensureNoTransactionExistForThisPlantType.empty(),
                     ensureNoTransactionExistForThisPlantType.name()},
       }) {
    // The view points at the entry's name, a string literal in ScreenTable, so it outlives this
    // temporary list.
    if (entry.first) return entry.second;
  }
  return std::nullopt;
}

}  // namespace ovra::rendering
