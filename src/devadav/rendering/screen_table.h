// The screens and inventory steps that the screen and action dispatchers reach without depending on
// the module that builds them: the jobs lists, the job map and the plant inventory. The core fills
// the table once when it is made; tests fill it with fakes. After that it is only read, so threads
// may share it.
//
//   ScreenTable table;
//   table.SaveTransactions = [](const appstate::Snapshot&) { return Status(); };
//   RETURN_IF_ERROR(table.SaveTransactions(app));  // An entry left empty says "not available".
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/error/error.h"
#include "devadav/documents/view_model.h"
#include "devadav/results/results.h"
#include "devadav/state/snapshot.h"
#include "schema/messages/messages.h"

namespace ovra::rendering {

namespace internal {
Error NotAvailable(std::string_view name);
template <class R>
R NotAvailableAs(std::string_view name) {
  if constexpr (std::is_same_v<R, results::PBByteResult>) {
    return results::NewByteResultJustErr(NotAvailable(name));
  } else {
    return NotAvailable(name);
  }
}
}  // namespace internal

template <class Signature>
class ScreenEntry;

// One entry: a function of the snapshot and the arguments, or none.
template <class R, class... Args>
class ScreenEntry<R(Args...)> {
 public:
  using Function = std::function<R(const appstate::Snapshot&, Args...)>;

  explicit ScreenEntry(std::string_view name) : name_(name) {}
  ScreenEntry& operator=(Function function) {
    function_ = std::move(function);
    return *this;
  }

  std::string_view name() const { return name_; }
  bool empty() const { return !function_; }

  // An empty entry fails with "not available: NAME".
  R operator()(const appstate::Snapshot& app, Args... args) const {
    if (!function_) return internal::NotAvailableAs<R>(name_);
    return function_(app, std::forward<Args>(args)...);
  }

 private:
  std::string_view name_;
  Function function_;
};

using RouteScreen = ScreenEntry<results::PBByteResult(const appdoc::Route&)>;
using PlainScreen = ScreenEntry<results::PBByteResult()>;

struct ScreenTable {
  ScreenEntry<Result<appdoc::ViewModel>(const appdoc::Route&, std::string_view argument)>
      jobsListViewModel{"jobsListViewModel"};

  RouteScreen MapViewModelJSON{"MapViewModelJSON"};
  RouteScreen advancedGridViewModelPlantStorage{"advancedGridViewModelPlantStorage"};
  RouteScreen advancedGridViewModelPlantStorageCount{"advancedGridViewModelPlantStorageCount"};
  PlainScreen inventoryTotalsViewModel{"inventoryTotalsViewModel"};
  PlainScreen inventoryPlaceSelectorViewModel{"inventoryPlaceSelectorViewModel"};
  // The current job's id, and the route's details when they are of the screen's kind.
  ScreenEntry<results::PBByteResult(
      std::string_view job_id,
      const std::optional<vm::PBInventory2WithdrawStandDestinationDetails>& details)>
      inventoryWithdrawStandViewModel{"inventoryWithdrawStandViewModel"};
  ScreenEntry<results::PBByteResult(
      std::string_view job_id,
      const std::optional<vm::PBInventory3WithdrawAllDestinationDetails>& details)>
      inventoryWithdrawAllViewModel{"inventoryWithdrawAllViewModel"};

  ScreenEntry<Status(std::string_view collection, std::string_view sub_collection,
                     std::string_view global_id)>
      prepOffline{"prepOffline"};
  ScreenEntry<Status(std::string_view place_id)> SetLatestInventoryPlaceForCurrentJob{
      "SetLatestInventoryPlaceForCurrentJob"};
  ScreenEntry<Status()> SaveTransactions{"SaveTransactions"};
  ScreenEntry<Status(const vm::PBInventoryTransaction&)> savePBInventoryTransaction{
      "savePBInventoryTransaction"};
  // Never fails once filled.
  ScreenEntry<Status(const vm::PBInventoryTransaction&)> EnqueueTransaction{"EnqueueTransaction"};
  ScreenEntry<Status(std::string_view job_id, std::string_view plant_type)>
      ensureNoTransactionExistForThisPlantType{"ensureNoTransactionExistForThisPlantType"};

  // For a test that none is left empty: the name of the first empty entry, if any.
  std::optional<std::string_view> FirstEmpty() const;
};

}  // namespace ovra::rendering
