// What the details pages work with during one operation, and the tables through which the engine
// reaches the page types, buttons, uploads and files that other modules supply.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "devadav/state/snapshot.h"
#include "schema/messages/messages.h"
#include "zedavudav/adminconfig/config.h"
#include "zedavudav/contractornames/name_cache.h"
#include "zedavudav/editstate/edit_state.h"
#include "zedavudav/tables/table_store.h"

namespace ovra::details {

using editstate::EditFeature;
using editstate::EditFeaturePair;
using editstate::Slots;

// Stores one encoded PBSlimFeature in the collection with the planner's rules. Answers the
// planner's failure text, empty on success.
using StoreRecord =
    std::function<std::string(std::string_view encoded, const std::string& collection)>;

// Made for each operation from the service's parts. It refers to them, so it lives no longer than
// the operation.
struct PageEnv {
  appstate::Snapshot app;
  const adminconfig::ZedaVudavConfig& config;
  tables::TableStore& tables;
  contractornames::contractorNameCache& contractors;
  std::string language;  // The user's, as the key/value store has it.
  StoreRecord store;
  // Stores with the application core's rules instead, for the records that the planner does not
  // keep (plant counts). Unset: the core of `app`.
  StoreRecord storeWithCore;
  // Tells the host, the job search and the jobs cache of a record stored outside a save.
  std::function<void(const std::string& collection, const std::vector<std::string>& updated)>
      announce;

  const std::string& clientId() const { return app.login().ClientID; }
};

// A page type. Each runs under the edit-state lock and is handed the state it works on.
struct PageType {
  // Reads the records of the request, keeps them in `slot` and answers the page. Which failures
  // leave the slot as it was is the loader's to say.
  std::function<Result<svc::EditModelPage>(const PageEnv&, std::optional<EditFeature>& slot,
                                           const svc::DetailsPageRequest&)>
      load;
  // The page of the kept state. It may read more records but never replaces the state.
  std::function<Result<svc::EditModelPage>(const PageEnv&, EditFeature&)> build;
  // In place of the two above, for a page type that also reads the other slots or the last job.
  std::function<Result<svc::EditModelPage>(const PageEnv&, Slots&, const svc::DetailsPageRequest&)>
      loadWithSlots;
  std::function<Result<svc::EditModelPage>(const PageEnv&, Slots&, EditFeature&)> buildWithSlots;
  // Optional: runs after a change that every source accepted.
  std::function<void(const PageEnv&, EditFeature&)> afterChange;
  // Optional: runs first when the state is saved; its failure stops the save before anything of
  // the state is stored.
  std::function<Status(const PageEnv&, EditFeature&)> beforeSave;
};

// What a button press is handed: the page type whose state it acts on, and all the slots, since
// some buttons act on the job of the last page opened.
struct ButtonPress {
  svc::DetailsPageType page;
  EditFeature& state;
  Slots& slots;
  const svc::EditModelButtonField& button;
};
using ButtonAction = std::function<Result<svc::EmptyResponse>(const PageEnv&, const ButtonPress&)>;

using SearchAction = std::function<Result<svc::EmptyResponse>(const PageEnv&, EditFeature&,
                                                              const svc::EditModelSearchField&)>;
// The choice of a machine team, which is stored at once.
using TeamChoice = std::function<Status(const PageEnv&, EditFeature&, const std::string& value)>;
using UploadAction = std::function<Result<svc::EmptyResponse>(
    const PageEnv&, Slots&, const svc::EditModelUploadFileButtonField&)>;
using FileAction = std::function<Result<svc::DetailsGetFileResponse>(const PageEnv&, Slots&)>;

// Filled once, when the service is made, and only read after that.
struct DetailsTables {
  std::map<svc::DetailsPageType, PageType> pages;
  std::map<std::string, ButtonAction, std::less<>> buttons;  // By button id.
  ButtonAction otherButton;  // For any other id; none answers that the button is unknown.
  SearchAction search;
  TeamChoice teamChoice;
  std::map<svc::EditModelFileType, UploadAction> uploads;
  std::map<svc::EditModelFileType, FileAction> files;
};

}  // namespace ovra::details
