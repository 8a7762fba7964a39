/*
 * Builds the plant storage and invoice line pages, handles the two plant-row buttons and registers
 * the module's pages and handlers in the shared tables. A loader turns stored records into a state
 * and passes it to a builder. The button handlers change the same state and leave it to the next
 * build to show the result. The attribute "_locationGlobalId" ties a plant row to its storage,
 * both when rows are read and when one is made.
 */
#include <cmath>

#include "base/crypto/random.h"
#include "base/log/log.h"
#include "model/collection/read_values.h"
#include "model/logic/write_values.h"
#include "model/messages/features.h"
#include "model/messages/values.h"
#include "sync/features/by_global_id.h"
#include "sync/features/indexed.h"
#include "zedavudav/editmodel/fields.h"
#include "zedavudav/jobpages/assignment.h"
#include "zedavudav/jobpages/pages.h"

namespace ovra::jobpages {
namespace {

using details::EditFeaturePair;

constexpr char kInvoiceLineFeature[] = "Fakturalinje";

// Gives a reference in every case, so callers need no null check. The empty configuration is
// static because the reference must stay valid after the return.
const adminconfig::EditConfig& ConfigOrNone(const PageEnv& env, const model::Collection& col) {
  static const adminconfig::EditConfig none;
  const adminconfig::EditConfig* config = env.config.Get(col.Name);
  return config != nullptr ? *config : none;
}

// A collection without a configuration counts as no invoice line, so a caller that got true may
// dereference the same configuration.
bool IsInvoiceLine(const PageEnv& env, const EditFeaturePair& pair) {
  const adminconfig::EditConfig* config = env.config.Get(pair.col->Name);
  return config != nullptr && config->AppFeature == kInvoiceLineFeature;
}

// The id is what a press brings back: the constant for a new row, or the global id of the row to
// delete.
svc::EditModelField Button(std::string title, std::string id,
                           svc::EditModelButtonField::EditModelButtonType type, int32_t section) {
  svc::EditModelField row;
  svc::EditModelButtonField& button = *row.mutable_button();
  button.set_title(std::move(title));
  button.set_id(std::move(id));
  button.set_type(type);
  row.set_section(section);
  return row;
}

Error NotOfThisPage(const svc::EditModelButtonField& button) {
  return NewLocalizedErrf("Knappen %v hører ikke til denne siden",
                          "Button %v does not belong to this page", button.id());
}

}  // namespace

Result<svc::EditModelPage> reloadPlantStoreDetailsPage(const PageEnv& env,
                                                       std::optional<EditFeature>& slot,
                                                       const svc::JobId& storage) {
  ASSIGN_OR_RETURN(EditFeaturePair parent, ReadParent(env, storage));
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, env.app.RequireSyncDbs());
  // Storage S gets the rows whose "_locationGlobalId" is S. With no such rows the page still has
  // the storage's section and the button for a new one.
  ASSIGN_OR_RETURN(const syncfeatures::CollectionResult rows,
                   syncfeatures::PBFeaturesForIndexedStringAttributeValue(
                       *dbs, "_locationGlobalId", storage.globalid(), storage.subcollection()));
  EditFeature state{.parent = std::move(parent)};
  for (const pb::PBSlimFeature& row : rows.Features.features()) {
    state.Children.push_back({rows.Coll, row});
  }
  slot = std::move(state);
  return toSilviCulturePlantStoragePage(env, *slot);
}

// Lays out the storage's own fields as section 0, then a section for each row, and last one that
// holds only the button for a new row.
svc::EditModelPage toSilviCulturePlantStoragePage(const PageEnv& env, const EditFeature& state) {
  const model::Collection& storages = *state.parent.col;
  const adminconfig::EditConfig& config = ConfigOrNone(env, storages);
  svc::EditModelPage page;
  page.set_title("Plantelager");
  page.set_deletable(true);

  svc::EditModelSection& storage = *page.add_sections();
  for (const pb::PBField& definition : storages.Fields.fields()) {
    // The configuration decides which fields are shown, the collection's definition their order.
    if (config.OrderFieldContains(definition)) {
      *storage.add_fields() = editmodel::field(definition, state.parent.feature.values(), storages);
    }
  }
  for (const EditFeaturePair& row : state.Children) {
    // The number of sections before this one is added is the index it will get: 1 for the first
    // row, 2 for the second.
    const int32_t position = page.sections_size();
    svc::EditModelSection section = editmodel::actionEditModel(row, position, config, env.language);
    // Without a readable id the row gets no delete button, as the button's id is how the handler
    // knows which row is meant.
    if (const Result<std::string> id = model::GlobalIdFromValues(*row.col, row.feature.values())) {
      svc::EditModelField remove =
          Button("Slett", *id, svc::EditModelButtonField::OUTLINE, position);
      remove.set_title("Slett");
      *section.add_fields() = std::move(remove);
    }
    *page.add_sections() = std::move(section);
  }
  *page.add_sections()->add_fields() =
      Button("Ny plantetype", kNewPlantRow, svc::EditModelButtonField::REGULAR,
             static_cast<int32_t>(state.Children.size() + 2));

  // Numbers the fields across the whole page, replacing any index set before. With two fields in
  // the storage's section and three in the first row's, they get 0 and 1, then 2, 3 and 4.
  int64_t next = 0;
  for (svc::EditModelSection& section : *page.mutable_sections()) {
    for (svc::EditModelField& row : *section.mutable_fields()) row.set_sortix(next++);
  }
  LogPage("Plant storage page", page);
  return page;
}

Result<svc::EditModelPage> reloadInvoiceLineEditModelPage(const PageEnv& env,
                                                          std::optional<EditFeature>& slot,
                                                          const svc::JobId& job,
                                                          const std::string& line_global_id) {
  ASSIGN_OR_RETURN(EditFeaturePair parent, ReadParent(env, job));
  // Kept at once: what follows completes it, and a failure leaves the job without a line.
  slot = EditFeature{.parent = std::move(parent)};
  // Refers into the slot, so the line and its id added below are kept without another assignment.
  EditFeature& state = *slot;
  ASSIGN_OR_RETURN(const std::string lines, OnlyCollectionForFeature(env, kInvoiceLineFeature));
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, env.app.RequireSyncDbs());
  if (line_global_id.empty()) {
    ASSIGN_OR_RETURN(
        const pb::PBFeature made,
        syncfeatures::NewFeature(
            *dbs, lines,
            {.ClientId = env.clientId(), .CreatorName = env.clientId(), .Language = env.language}));
    ASSIGN_OR_RETURN(const model::CollectionPtr col, dbs->CollectionNamed(lines));
    EditFeaturePair line{col, model::Slim(made), true};
    pb::PBValues& values = *line.feature.mutable_values();
    // This attribute and the next tie the new line to its job. If either cannot be set, the
    // function returns before the line joins the state.
    RETURN_IF_ERROR(
        model::SetValueForAttrName(*col, values, "_parentGlobalId", Value(job.globalid())));
    RETURN_IF_ERROR(
        model::SetValueForAttrName(*col, values, "_subCollection", Value(job.subcollection())));
    // An unreadable id is logged and kept as an empty string; the line is shown all the same.
    const Result<std::string> id = model::GlobalIdFromValues(*col, values);
    if (!id) log::Errorf("Unable to get child globalID: %v", id.error());
    state.GlobalIdForChild = id.value_or("");
    state.Children.push_back(std::move(line));
  } else {
    ASSIGN_OR_RETURN(syncfeatures::FoundFeature found,
                     syncfeatures::PBFeatureForGlobalIDParams(*dbs, line_global_id, lines));
    // The lookup can succeed without a feature, so this has to be tested before the dereference.
    if (!found.Feature) return Errorf("fant ikke fakturalinjen %v i %v", line_global_id, lines);
    state.Children.push_back({found.Coll, model::Slim(*found.Feature)});
    state.GlobalIdForChild = line_global_id;
  }
  return toInvoiceLinePage(env, state);
}

// Shows one card for each invoice line in the state and passes over other children. With no line
// there, the page has only its title.
svc::EditModelPage toInvoiceLinePage(const PageEnv& env, const EditFeature& state) {
  svc::EditModelPage page;
  page.set_title("Fakturatillegg");
  for (const EditFeaturePair& child : state.Children) {
    if (!IsInvoiceLine(env, child)) continue;
    svc::EditModelSection section = editmodel::actionEditModel(
        child, page.sections_size(), *env.config.Get(child.col->Name), env.language);
    section.clear_title();
    // In protobuf this call makes the card present even though nothing is set in it.
    section.mutable_card();
    *page.add_sections() = std::move(section);
  }
  editmodel::warnIfFieldsNotUnique(page);
  LogPage("edit model", page);
  return page;
}

// A count of 3 and a price of 12.5 give a sum of 37.5. A line whose count or price cannot be
// looked up is logged and keeps its old sum, and the other lines are still worked out.
void handleRecalculateFakturalinjeSums(const PageEnv& env, EditFeature& state) {
  for (EditFeaturePair& line : state.Children) {
    if (!IsInvoiceLine(env, line)) continue;
    pb::PBValues& values = *line.feature.mutable_values();
    const Result<const pb::PBValue*> count = model::valueForAttrName(*line.col, values, "count");
    if (!count) {
      log::Errorf("Unable to read the count of invoice line: %v", count.error());
      continue;
    }
    const Result<const pb::PBValue*> price = model::valueForAttrName(*line.col, values, "price");
    if (!price) {
      log::Errorf("Unable to read the price of invoice line: %v", price.error());
      continue;
    }
    // An attribute without a value counts as 0, so a line with a price but no count gets the sum
    // 0.
    const auto number = [](const pb::PBValue* entry) {
      return entry == nullptr ? 0.0 : model::FloatValue(*entry);
    };
    const double sum = number(*count) * number(*price);
    // A product beyond a double, or of a count or price that is no number, is no sum to bill.
    Value stored(sum);
    // 1e200 times 1e200 is infinite, for example. The empty value overwrites the old sum, which
    // would no longer fit the count and price.
    if (!std::isfinite(sum)) {
      log::Errorf("The sum of an invoice line is no number (%v), leaving it empty", sum);
      stored = Value();
    }
    if (const Status set = model::SetValueForAttrName(*line.col, values, "sum", stored); !set) {
      log::Errorf("Unable to set the sum of invoice line: %v", set.error());
    }
  }
}

// Makes a row with a fresh id, ties it to the storage and appends it to the state, where the next
// build of the page gives it a section.
Result<svc::EmptyResponse> handleButtonNewPressed(const PageEnv& env,
                                                  const details::ButtonPress& press) {
  if (press.page != svc::SilviCulturePlantStorages) return NotOfThisPage(press.button);
  EditFeature& state = press.state;
  const std::string global_id = crypto::NewUuid();
  const Result<std::string> storage =
      model::GlobalIdFromValues(*state.parent.col, state.parent.feature.values());
  // A storage whose id cannot be read gives nothing to tie a row to: the press ends without an
  // error and adds no row.
  if (!storage) return svc::EmptyResponse();
  log::Debugf("Adding plant row %v to %v", global_id, *storage);
  ASSIGN_OR_RETURN(const std::string rows, OnlyCollectionForFeature(env, kPlantRowFeature));
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, env.app.RequireSyncDbs());
  ASSIGN_OR_RETURN(const pb::PBFeature made, syncfeatures::NewFeature(*dbs, rows,
                                                                      {.ClientId = env.clientId(),
                                                                       .Language = env.language,
                                                                       .GlobalId = global_id}));
  ASSIGN_OR_RETURN(const model::CollectionPtr col, dbs->CollectionNamed(rows));
  EditFeaturePair row{col, model::Slim(made), true};
  // The loader finds rows by this attribute, so a row saved without it would not come back with
  // its storage.
  RETURN_IF_ERROR(model::SetValueForAttrName(*col, *row.feature.mutable_values(),
                                             "_locationGlobalId", Value(*storage)));
  state.Children.push_back(std::move(row));
  return svc::EmptyResponse();
}

// The button's id is taken as a row's global id and must match a row in the state, so a record
// that the page does not hold is refused. The press is const, but its state is a reference, so the
// erasure reaches the caller.
Result<svc::EmptyResponse> handleButtonDeletePressed(const PageEnv& env,
                                                     const details::ButtonPress& press) {
  const std::string& global_id = press.button.id();
  std::vector<EditFeaturePair>& rows = press.state.Children;
  const auto id_of = [](const EditFeaturePair& row) {
    return model::GlobalIdFromValues(*row.col, row.feature.values());
  };
  const bool on_page = std::ranges::any_of(rows, [&](const EditFeaturePair& row) {
    const Result<std::string> id = id_of(row);
    return id && *id == global_id;
  });
  if (press.page != svc::SilviCulturePlantStorages || !on_page) return NotOfThisPage(press.button);
  ASSIGN_OR_RETURN(const std::string collection, OnlyCollectionForFeature(env, kPlantRowFeature));
  ASSIGN_OR_RETURN(const auto db, env.app.GetSyncDb(collection));
  // Comes before the row leaves the state, so a failed deletion returns with the row still there.
  RETURN_IF_ERROR(db->db().SetDeleted(global_id, env.clientId()));
  std::erase_if(rows, [&](const EditFeaturePair& row) {
    const Result<std::string> id = id_of(row);
    return !id || *id == global_id;
  });
  return svc::EmptyResponse();
}

// Each entry pairs a loader with a builder, mostly through lambdas that pick the request's fields
// or turn a plain page into a Result. An entry already under the same key is replaced.
void AddJobPages(details::DetailsTables& tables) {
  tables.pages[svc::SilviCultureJobs] = {
      .load =
          [](const PageEnv& env, std::optional<EditFeature>& slot,
             const svc::DetailsPageRequest& request) {
            return reloadSilviCultureJobsEditModelPage(env, slot, request.jobid());
          },
      .build = [](const PageEnv& env,
                  EditFeature& state) { return toSilviCultureJobsPage(env, state); },
  };
  tables.pages[svc::SilviCultureJobsChild] = {
      .load =
          [](const PageEnv& env, std::optional<EditFeature>& slot,
             const svc::DetailsPageRequest& request) {
            return reloadSilviCultureJobsChildEditModelPage(env, slot, request.jobid(),
                                                            request.globalidchild());
          },
      .build = toSilviCultureJobChildPage,
  };
  tables.pages[svc::SilviCulturePlantStorages] = {
      .load =
          [](const PageEnv& env, std::optional<EditFeature>& slot,
             const svc::DetailsPageRequest& request) {
            return reloadPlantStoreDetailsPage(env, slot, request.jobid());
          },
      .build = [](const PageEnv& env, EditFeature& state) -> Result<svc::EditModelPage> {
        return toSilviCulturePlantStoragePage(env, state);
      },
      .beforeSave = handleSumDeltaPlantCounts,
  };
  tables.pages[svc::SilviCultureInvoiceLine] = {
      .load =
          [](const PageEnv& env, std::optional<EditFeature>& slot,
             const svc::DetailsPageRequest& request) {
            return reloadInvoiceLineEditModelPage(env, slot, request.jobid(),
                                                  request.globalidchild());
          },
      .build = [](const PageEnv& env, EditFeature& state) -> Result<svc::EditModelPage> {
        return toInvoiceLinePage(env, state);
      },
      .afterChange = handleRecalculateFakturalinjeSums,
  };
  // The fixed id has its own handler. A delete button's id differs from row to row and cannot be a
  // key, so it is left to otherButton.
  tables.buttons[kNewPlantRow] = handleButtonNewPressed;
  tables.otherButton = handleButtonDeletePressed;
  tables.search = handleSearch;
  tables.teamChoice = SetContractorTeam;
}

}  // namespace ovra::jobpages
