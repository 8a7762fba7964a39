#include "devadav/core/screen_entries.h"

#include "devadav/inventory/loader.h"
#include "devadav/jobmap/job_map.h"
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
  table.SetLatestInventoryPlaceForCurrentJob = [](const appstate::Snapshot& app,
                                                  std::string_view place_id) {
    return inventory::AppLoader(app).SetLatestInventoryPlaceForCurrentJob(place_id);
  };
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
    return Status();
  };
  return table;
}

}  // namespace ovra::appcore
