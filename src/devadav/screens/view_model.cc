/*
 * Parses a route and passes the result to the builder that makes its screen. The parse gives
 * either details, which viewModelProto matches by view model name, or a route with a destination,
 * which is matched by target type. On the second path the current job is updated before a builder
 * runs, so a builder that reads it finds the job of this route. The withdraw screens on the first
 * path name no job themselves and use whichever one was set last.
 */
#include "devadav/screens/view_model.h"

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "base/log/log.h"
#include "base/text/strings.h"
#include "devadav/assignment/assign.h"
#include "devadav/rendering/populated.h"
#include "devadav/routing/parse.h"
#include "devadav/screens/job_screens.h"
#include "devadav/screens/lists.h"
#include "devadav/screens/report.h"

namespace ovra::screens {
namespace {

using results::NewByteResultFailedf;

// A route to a job makes it the current one, unless it is already.
void FollowJob(const appstate::Snapshot& app, const appdoc::Destination& destination) {
  // A destination that names no job leaves the current one in place, where the withdraw screens
  // can still find it. The first two characters of a collection are its company prefix, which the
  // session records cut out.
  if (destination.Collection.size() < 2 || destination.GlobalID.empty()) return;
  const std::optional<appstate::CurrentJob> current = app.env().currentJob.Get();
  // The geometry id takes no part in the comparison. Set below leaves it out, so without this
  // check a repeat of the same route would replace a current job that has one with a job that has
  // none.
  if (current && current->Collection == destination.Collection &&
      current->SubCollection == destination.SubCollection &&
      current->GlobalID == destination.GlobalID) {
    return;
  }
  app.env().currentJob.Set({.Collection = destination.Collection,
                            .SubCollection = destination.SubCollection,
                            .GlobalID = destination.GlobalID});
}

}  // namespace

// Names are matched exactly, and one that matches nothing ends in an error that carries it. The
// totals and the place selector come first because they need no current job.
results::PBByteResult viewModelProto(const appstate::Snapshot& app,
                                     const rendering::ScreenTable& screens,
                                     const vm::PBDestinationDetails& details) {
  const std::string& name = details.viewmodelname();
  if (name == "inventoryTotalsProto") return screens.inventoryTotalsViewModel(app);
  if (name == "inventoryPlaceSelectorProto") return screens.inventoryPlaceSelectorViewModel(app);
  if (name == "inventoryWithdrawAllProto" || name == "inventoryWithdrawStandProto") {
    const auto job = app.env().currentJob.Get();
    // Both withdraw screens are built for one job, so without one the request fails before its
    // details are read.
    if (!job) return NewByteResultFailedf("current order not set");
    if (name == "inventoryWithdrawAllProto") {
      // Reading an unset protobuf message gives a default instance. The has check and the optional
      // let the builder tell absent details from empty ones; the stand details below are treated
      // likewise.
      std::optional<vm::PBInventory3WithdrawAllDestinationDetails> all;
      if (details.has_inventorywithdrawalldestinationdetails()) {
        all = details.inventorywithdrawalldestinationdetails();
      }
      return screens.inventoryWithdrawAllViewModel(app, job->GlobalID, all);
    }
    std::optional<vm::PBInventory2WithdrawStandDestinationDetails> stand;
    if (details.has_inventorywithdrawstanddestinationdetails()) {
      stand = details.inventorywithdrawstanddestinationdetails();
    }
    return screens.inventoryWithdrawStandViewModel(app, job->GlobalID, stand);
  }
  return NewByteResultFailedf("unknown view model %s", name);
}

results::PBByteResult ViewModel(const appstate::Snapshot& app,
                                const rendering::ScreenTable& screens, std::string_view route,
                                std::string_view argument) {
  auto parsed = routing::parseDestinationRoute(app.config(), route);
  if (!parsed) return results::NewByteResultErr(parsed.error(), "Navigasjonsfeil");
  // What is not details is taken as a Route by std::get, which throws on any other alternative. A
  // new kind of parse result therefore needs its own branch before that line.
  if (const auto* details = std::get_if<vm::PBDestinationDetails>(&*parsed)) {
    return viewModelProto(app, screens, *details);
  }
  // The reference is not const because the simple and tabbed lists move the route away. The
  // destination and type are read through it, so nothing may use them after such a move; both
  // branches return at once.
  appdoc::Route& target = std::get<appdoc::Route>(*parsed);
  const appdoc::Destination& destination = *target.Destination;
  FollowJob(app, destination);
  log::Debugf("Getting ViewModel %v", destination.ViewModelName);

  const std::string& type = destination.TargetType;
  if (type == "map") return screens.MapViewModelJSON(app, target);
  if (type == "report") return ReportViewModelJSON(app, target);
  if (type == "jobMenu") return jobMenuViewModel(app, target);
  if (type == "document") return DocumentViewModelJSON(app, target);
  if (type == "jobsList") {
    // A list built ahead of time was built without an argument, from the jobs as they were then:
    // it is spent on the next request, and answers it only if that sends no argument either.
    auto primed = app.env().jobsList.consumePrimedJobsListViewModel(
        destination.ViewModelName, app.env().jobsListCaches.generation());
    // An argument of only spaces counts as none and gets the primed list, while "12" has the list
    // built anew. The builder gets the argument untrimmed.
    if (primed && text::TrimSpace(argument).empty()) {
      return rendering::NewByteResVM(app, *std::move(primed));
    }
    return rendering::NewByteResVM(app, screens.jobsListViewModel(app, target, argument));
  }
  if (type == "assignUser") return assignment::AssignUserViewModelJSON(app, target);
  if (type == "simpleList") return simpleListViewModel(app, std::move(target));
  if (type == "tabbedList") return tabbedListViewModel(app, std::move(target));
  if (type == "instruction") return instructionViewModel(app, target);
  // The grid type is shared, so the view model name picks between the two grids. With any other
  // name the request falls through to the error at the end, which shows the type and not that
  // name.
  if (type == "advancedGrid" && destination.ViewModelName == "plantelager") {
    return screens.advancedGridViewModelPlantStorage(app, target);
  }
  if (type == "advancedGrid" && destination.ViewModelName == "plantelagertelling") {
    return screens.advancedGridViewModelPlantStorageCount(app, target);
  }
  if (type == "inventoryTotalsProto") return screens.inventoryTotalsViewModel(app);
  return NewByteResultFailedf("Navigeringsfeil, ukjent stitype '%v'", type);
}

}  // namespace ovra::screens
