// The plant inventory of the current job's company: its places (stores), their products and stock,
// the transactions that take plants out for a job's stands or put them back, and the plant types
// that the job's done work plans. The screens read and write through a Loader, which tests replace.
//
//   inventory::AppLoader loader(app);
//   ASSIGN_OR_RETURN(auto lines, loader.LoadPlantTypeLines(job_id));
//   const int64_t planned = lines.NumPlanned(stand_id, plant_type);
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "devadav/state/snapshot.h"
#include "model/records/inventory_records.h"
#include "schema/messages/messages.h"

namespace ovra::inventory {

inline constexpr std::string_view kWithdrawal = "Uttak";
inline constexpr std::string_view kReturn = "Tilbakeføring";

// The planned plants of one plant type on one stand.
struct PlantTypeLine {
  std::string PlantTypeIdentifier;
  std::string PlantTypeDescription;
  int64_t NumOrdered = 0;
  std::string GeomGlobalId;  // The stand.
};

class PlantTypeLines : public std::vector<PlantTypeLine> {
 public:
  using vector::vector;

  // Without duplicates, in byte order.
  std::vector<std::string> PlantTypeIds() const;
  // Over all lines of the stand and type, in any letter case.
  int64_t NumPlanned(std::string_view stand_global_id, std::string_view plant_type_id) const;
  // By the number in their descriptions.
  PlantTypeLines AllLinesForPlantTypeID(std::string_view plant_type_id) const;
  // Of the first line of the type; the id itself, with a warning, for an unknown one.
  std::string PlantTypeDescription(std::string_view plant_type_id) const;
};

// The digits of the text read as one number: "Gran 1/2" is 12, a text without any 0.
int64_t DescriptionNumber(std::string_view text);

// Orders the lines of each plant type by that number, and the types by description.
void SortPlantTypeLines(PlantTypeLines& lines);

// A transaction's type as it is stored: "Tilbakeføring" for a return, else "Uttak".
std::string_view StoredTransactionType(vm::PBTransactionTypeEnum type);

// What the inventory screens read and write. Threads may share one when its implementation says so.
class Loader {
 public:
  virtual ~Loader() = default;

  virtual void EnqueueTransaction(const vm::PBInventoryTransaction& transaction) = 0;
  virtual Result<std::vector<model::InventoryPlaceCommon>> LoadInventoryPlaces() = 0;
  virtual Result<model::InventoryProductCommonList> LoadInventoryProducts(
      std::string_view place_global_id) = 0;
  virtual Result<std::vector<model::InventoryTransactionCommon>> LoadInventoryTransactions(
      std::string_view job_global_id) = 0;
  virtual Result<PlantTypeLines> LoadPlantTypeLines(std::string_view job_global_id) = 0;
  virtual Status SaveTransactions() = 0;
  virtual Status SetLatestInventoryPlaceForCurrentJob(std::string_view place_global_id) = 0;
};

// Over the synced collections of the current job's company, the environment's pending queue and
// the proxy's key/value store. Every call fails with "current order not set" without a current job
// of a company. Threads may share it.
class AppLoader final : public Loader {
 public:
  explicit AppLoader(appstate::Snapshot app) : app_(std::move(app)) {}

  void EnqueueTransaction(const vm::PBInventoryTransaction& transaction) override;
  Result<std::vector<model::InventoryPlaceCommon>> LoadInventoryPlaces() override;
  Result<model::InventoryProductCommonList> LoadInventoryProducts(
      std::string_view place_global_id) override;
  Result<std::vector<model::InventoryTransactionCommon>> LoadInventoryTransactions(
      std::string_view job_global_id) override;
  Result<PlantTypeLines> LoadPlantTypeLines(std::string_view job_global_id) override;
  // Stores the queued transactions in order. Those after a failure go back to the front of the
  // queue, so that the user can try them again.
  Status SaveTransactions() override;
  Status SetLatestInventoryPlaceForCurrentJob(std::string_view place_global_id) override;

  // The place that the user last chose for the job, else the planner's, else the first. A chosen
  // or planned place that is no longer among the places is passed over.
  Result<std::optional<std::string>> LoadInventoryPlace(std::string_view job_global_id);

 private:
  appstate::Snapshot app_;
};

// Stores the transaction for the current job, then changes its product's stock by it; a stock that
// cannot be changed is logged. One that neither withdraws nor returns is refused before anything is
// stored. Two saves of one product at once lose no change.
Status savePBInventoryTransaction(const appstate::Snapshot& app,
                                  const vm::PBInventoryTransaction& transaction);

// The key under which the place chosen for the job is kept.
std::string LatestInventoryPlaceKey(std::string_view job_global_id);

}  // namespace ovra::inventory
