/*
 * Builds the table of functions through which other code calls the jobs list, the job map and the
 * inventory. Some entries point straight at a module's function, and others are lambdas that pass
 * their arguments on or make an inventory loader first. The lambdas capture nothing: what they
 * work on comes with the snapshot given to each call. State that must last from one call to the
 * next, such as queued transactions, is therefore kept in the app's environment and not in the
 * table.
 */
#include "devadav/core/screen_entries.h"

#include "devadav/inventory/loader.h"
#include "devadav/inventory/screens.h"
#include "devadav/inventory/storage_grid.h"
#include "devadav/inventory/withdraw.h"
#include "devadav/jobmap/job_map.h"
#include "devadav/jobmap/offline.h"
#include "devadav/jobslist/view_model.h"

namespace ovra::appcore {

rendering::ScreenTable FilledScreenTable() {
  rendering::ScreenTable table;
  table.jobsListViewModel = [](const appstate::Snapshot& app, const appdoc::Route& route,
                               std::string_view argument) {
    return jobslist::jobsListViewModel(app, route, argument);
  };
  table.MapViewModelJSON = [](const appstate::Snapshot& app, const appdoc::Route& route) {
    return jobmap::MapViewModelJSON(app, route);
  };
  table.advancedGridViewModelPlantStorage = inventory::advancedGridViewModelPlantStorage;
  table.advancedGridViewModelPlantStorageCount = inventory::advancedGridViewModelPlantStorageCount;
  table.inventoryTotalsViewModel = inventory::inventoryTotalsViewModel;
  table.inventoryPlaceSelectorViewModel = inventory::inventoryPlaceSelectorViewModel;
  table.inventoryWithdrawStandViewModel = inventory::inventoryWithdrawStandViewModel;
  table.inventoryWithdrawAllViewModel = inventory::inventoryWithdrawAllViewModel;
  table.ensureNoTransactionExistForThisPlantType =
      [](const appstate::Snapshot& app, std::string_view job_id, std::string_view plant_type) {
        // The loader lives for this one call and is bound to the snapshot that was passed in, so a
        // table outlasting a change of login holds on to no old databases.
        inventory::AppLoader loader(app);
        return inventory::ensureNoTransactionExistForThisPlantType(loader, job_id, plant_type);
      };
  table.prepOffline = [](const appstate::Snapshot& app, std::string_view collection,
                         std::string_view sub_collection, std::string_view global_id) {
    return jobmap::prepOffline(app, collection, sub_collection, global_id);
  };
  table.SetLatestInventoryPlaceForCurrentJob = [](const appstate::Snapshot& app,
                                                  std::string_view place_id) {
    return inventory::AppLoader(app).SetLatestInventoryPlaceForCurrentJob(place_id);
  };
  // Saves what earlier calls of EnqueueTransaction queued. Each call makes a new loader, and this
  // works because the queue belongs to the environment that the loaders share.
  table.SaveTransactions = [](const appstate::Snapshot& app) {
    return inventory::AppLoader(app).SaveTransactions();
  };
  table.savePBInventoryTransaction = [](const appstate::Snapshot& app,
                                        const vm::PBInventoryTransaction& transaction) {
    return inventory::savePBInventoryTransaction(app, transaction);
  };
  table.EnqueueTransaction = [](const appstate::Snapshot& app,
                                const vm::PBInventoryTransaction& transaction) {
    inventory::AppLoader(app).EnqueueTransaction(transaction);
    // Queueing reports nothing here, so the answer is success. A transaction that cannot be stored
    // shows up later, from SaveTransactions.
    return Status();
  };
  return table;
}

}  // namespace ovra::appcore
