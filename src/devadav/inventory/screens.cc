/*
 * Builds the inventory screens as serialized view models: the totals, the choice of place, and the
 * withdrawal for one stand or for all. Each function checks its input, lets a builder read through
 * an AppLoader on the stack, and wraps the result in an envelope; any failure is returned as a
 * byte result instead. The screens share state through the environment, namely the transaction
 * queue, the selected transaction type and the selected product. Opening the totals empties that
 * queue, while the stand screen works on it. For a completed job the totals and withdrawal screens
 * are still built, but their actions are disabled.
 */
#include "devadav/inventory/screens.h"

#include <mutex>
#include <string>
#include <utility>

#include "base/log/log.h"
#include "base/task/task.h"
#include "devadav/inventory/loader.h"
#include "devadav/inventory/totals.h"
#include "devadav/inventory/withdraw.h"
#include "devadav/jobs/work_status.h"
#include "devadav/texts/translate.h"
#include "schema/json/message_json.h"

namespace ovra::inventory {
namespace {

using results::NewByteResultErr;
using results::PBByteResult;

const Translator kAppTranslator = [](std::string_view text) {
  return apptexts::translateSubstrings(text);
};

// The title is passed with its TR(...) marker and translated here. The name is sent as it stands.
vm::PBViewModel Envelope(std::string name, std::string_view title) {
  vm::PBViewModel envelope;
  envelope.set_name(std::move(name));
  envelope.set_title(apptexts::translateSubstrings(title));
  return envelope;
}

// The first failure of the three syncs, with the message that tells the user why.
class FirstFailure {
 public:
  void Keep(std::string message, Error error) {
    const std::scoped_lock lock(mutex_);
    if (!failure_) failure_.emplace(std::move(message), std::move(error));
  }
  std::optional<std::pair<std::string, Error>> Take() {
    const std::scoped_lock lock(mutex_);
    // Moves the failure out and leaves the holder empty, so a second call returns nothing.
    return std::exchange(failure_, std::nullopt);
  }

 private:
  std::mutex mutex_;
  std::optional<std::pair<std::string, Error>> failure_;
};

// Brings the company's places, products and transactions up to date, all three at once.
std::optional<PBByteResult> PreSync(const appstate::Snapshot& app, std::string_view prefix) {
  // Declared outside the block below because the tasks hold a reference to it. It has to outlive
  // the group, and it is read only after the block has ended.
  FirstFailure failure;
  {
    task::Group syncs;
    for (const char* torso : {"InventoryPlace", "InventoryProduct", "InventoryTransaction"}) {
      // Every task owns its collection name, built while the loop variable still has its value:
      // prefix "UM" and "InventoryPlace" give "UMInventoryPlace". Only the app and the failure
      // holder are captured by reference.
      syncs.Spawn([&app, &failure, collection = std::string(prefix) + torso] {
        const auto db = app.GetSyncDb(collection);
        if (!db) return failure.Keep("failed fetching database", db.error());
        const auto summary = (*db)->SyncOnce({});
        if (!summary) {
          // A failed sync tells the user to check the network coverage, and the real cause travels
          // along as the error.
          return failure.Keep(apptexts::translateSubstrings("TR(Sjekk dekning)"), summary.error());
        }
        log::Debugf("Performed a sync before opening inventory totals: %v", summary->String());
      });
    }
  }
  // The message is passed as an argument and not as the format, so a percent sign in it is printed
  // as it is.
  if (auto failed = failure.Take()) return NewByteResultErr(failed->second, "%v", failed->first);
  return std::nullopt;
}

// Over the store that the job uses; the error's own text when there is none.
Result<std::string> PlaceOfJob(const appstate::Snapshot& app, std::string_view job_global_id) {
  ASSIGN_OR_RETURN(const std::optional<std::string> place,
                   AppLoader(app).LoadInventoryPlace(job_global_id));
  // LoadInventoryPlace returns an optional, so the empty case is turned into an error here and the
  // callers get a plain string.
  if (!place) return Errorf("inventory place not found");
  return *place;
}

Error MissingDetails() {
  return NewLocalizedErrf("Skjermbildet mangler plantetype", "The screen lacks a plant type");
}

// What the stand screen queues is stored for its stand: one for no stand would leave the store's
// stock and count on no stand's badge.
Error MissingStand() {
  return NewLocalizedErrf("Skjermbildet mangler bestand", "The screen lacks a stand");
}

}  // namespace

// The order matters: the queue is emptied first, then the collections are synced, then the totals
// are read. If the sync fails, the queue is already empty and no screen is built.
PBByteResult inventoryTotalsViewModel(const appstate::Snapshot& app) {
  const std::optional<appstate::CurrentJob> job = app.env().currentJob.Get();
  // The first two characters of the job's collection are the prefix of the inventory collections,
  // so a shorter name is treated like having no job.
  if (!job || job->Collection.size() < 2) {
    return results::NewByteResultFailedf("current order not set");
  }
  // Whatever was queued and not confirmed is dropped.
  app.env().transactionQueue.ClearQueue();
  // Reads and resets the flag in one atomic step, so one request skips the sync of one opening,
  // and the next opening syncs again.
  if (app.env().skipNextTotalsSync.exchange(false)) {
    log::Debugf("Skipping inventory totals pre-sync (local refresh)");
  } else if (auto failed = PreSync(app, job->Collection.substr(0, 2))) {
    return *std::move(failed);
  }

  AppLoader loader(app);
  const TotalsViewModel builder{.Loader = &loader,
                                .ParentGlobalId = job->GlobalID,
                                .TransactionType = app.env().SelectedTransactionType.Load(),
                                .Translate = kAppTranslator};
  auto totals = builder.Do();
  if (!totals) {
    return NewByteResultErr(totals.error(), "Feil ved lasting av plantelager (uttak alle)");
  }
  // Done after the totals are built, so a completed job still shows its numbers.
  if (jobs::currentJobIsCompleted(app)) MakeReadOnly(*totals);
  vm::PBViewModel envelope = Envelope("inventoryTotalsProto", "TR(Plantelager)");
  *envelope.mutable_inventorytotals() = *std::move(totals);
  return results::NewByteResultProto(envelope);
}

// Takes no job id and makes no check for one: the loader itself works on the current job and fails
// when there is none.
PBByteResult inventoryPlaceSelectorViewModel(const appstate::Snapshot& app) {
  AppLoader loader(app);
  // The selected product is passed as the environment's own object, not as a loaded value as in
  // inventoryWithdrawAllViewModel.
  auto rows = GetInventoryPlaceSelectorViewModel(loader, app.env().SelectedWithdrawAllProductID,
                                                 kAppTranslator);
  if (!rows) return NewByteResultErr(rows.error(), "Feil ved lasting av lagersteder");
  vm::PBViewModel envelope = Envelope("inventoryPlaceSelectorProto", "TR(Velg plantelager)");
  *envelope.mutable_placeselectorviewmodel() = *std::move(rows);
  return results::NewByteResultProto(envelope);
}

// The details come from the route and may be absent. Plant type and stand are checked before the
// place is looked up, so an incomplete route fails without any loading.
PBByteResult inventoryWithdrawStandViewModel(
    const appstate::Snapshot& app, std::string_view job_global_id,
    const std::optional<vm::PBInventory2WithdrawStandDestinationDetails>& details) {
  if (!details || details->planttypeidentifier().empty()) {
    return results::NewByteResultJustErr(MissingDetails());
  }
  if (details->geomglobalid().empty()) return results::NewByteResultJustErr(MissingStand());
  JSONDump(*details, "inventoryWithdrawStandViewModel");
  const auto place = PlaceOfJob(app, job_global_id);
  if (!place) return results::NewByteResultJustErr(place.error());

  AppLoader loader(app);
  // The route's choice of returning is not read: the screen follows the current one.
  const WithdrawStandViewModel builder{.Loader = &loader,
                                       .Queue = &app.env().transactionQueue,
                                       .PlaceGlobalId = *place,
                                       .PlantTypeIdentifier = details->planttypeidentifier(),
                                       .ParentGlobalId = std::string(job_global_id),
                                       .GeomGlobalId = details->geomglobalid(),
                                       .PlantTypeDescription = details->planttypedescription(),
                                       .TransactionType = app.env().SelectedTransactionType.Load(),
                                       .Translate = kAppTranslator};
  auto screen = builder.Do();
  if (!screen) {
    return NewByteResultErr(screen.error(), "Feil ved lasting av plantelager (uttak for bestand)");
  }
  // A completed job keeps its screen, but the place cannot be changed, nothing can be confirmed,
  // and the potential withdrawal is left out.
  if (jobs::currentJobIsCompleted(app)) {
    screen->mutable_changeplace()->set_disabled(true);
    screen->mutable_confirmbutton()->set_disabled(true);
    screen->clear_potentialwithdraw();
  }
  vm::PBViewModel envelope = Envelope("inventoryWithdrawStandProto", "TR(Plantelager)");
  *envelope.mutable_inventorywithdrawstand() = *std::move(screen);
  return results::NewByteResultProto(envelope);
}

// Needs a plant type but no stand, unlike the screen for one stand. The builder gets neither the
// queue nor a transaction type; what it takes from the environment is the selected product.
PBByteResult inventoryWithdrawAllViewModel(
    const appstate::Snapshot& app, std::string_view job_global_id,
    const std::optional<vm::PBInventory3WithdrawAllDestinationDetails>& details) {
  if (!details || details->planttypeidentifier().empty()) {
    return results::NewByteResultJustErr(MissingDetails());
  }
  JSONDump(*details, "inventoryWithdrawAllViewModel");
  const auto place = PlaceOfJob(app, job_global_id);
  if (!place) return results::NewByteResultJustErr(place.error());

  AppLoader loader(app);
  const WithdrawAllViewModel builder{
      .Loader = &loader,
      .PlaceGlobalId = *place,
      .PlantTypeIdentifier = details->planttypeidentifier(),
      .ParentGlobalId = std::string(job_global_id),
      .SelectedProductID = app.env().SelectedWithdrawAllProductID.Load(),
      .Translate = kAppTranslator};
  auto screen = builder.Do();
  if (!screen) {
    return NewByteResultErr(screen.error(), "Feil ved lasting av plantelager (uttak alle)");
  }
  if (jobs::currentJobIsCompleted(app)) {
    screen->mutable_changeplace()->set_disabled(true);
    screen->mutable_confirm()->set_disabled(true);
    // Turning off the confirm button is not enough, as each row has an action of its own. The
    // action is removed and the row is also marked as disabled.
    for (vm::PBInventory3WithdrawAllRow& row : *screen->mutable_withdrawallrows()) {
      row.clear_onselectrow();
      row.set_isdisabled(true);
    }
  }
  vm::PBViewModel envelope = Envelope("inventoryWithdrawAllProto", "TR(Plantelager)");
  *envelope.mutable_inventorywithdrawall() = *std::move(screen);
  return results::NewByteResultProto(envelope);
}

}  // namespace ovra::inventory
