// The details pages of the admin application's own records: a silviculture job, one of its
// measures with its done work and control counts, a plant storage with its plant rows, and an
// invoice line of a job. The forest-fund page is another module's.
//
//   details::DetailsTables tables;
//   jobpages::AddJobPages(tables);   // pages 0, 1, 2 and 5, the search, the team choice and the
//                                    // plant-row buttons
//
// Each loader reads the records, keeps them in its page type's slot and answers the page that
// its builder makes. Every function runs under the edit-state lock.
#pragma once

#include <optional>
#include <string>

#include "zedavudav/details/page_env.h"
#include "zedavudav/editmodel/sections.h"

namespace ovra::jobpages {

using details::EditFeature;
using details::PageEnv;

inline constexpr char kNewPlantRow[] = "new";

// Fills the tables with what this module supplies.
void AddJobPages(details::DetailsTables& tables);

// A job and its measures.
Result<svc::EditModelPage> reloadSilviCultureJobsEditModelPage(const PageEnv& env,
                                                               std::optional<EditFeature>& slot,
                                                               const svc::JobId& job);
Result<svc::EditModelPage> toSilviCultureJobsPage(const PageEnv& env, const EditFeature& state);
// The order card, then the job's configured sections.
editmodel::Sections orderEditModel(const PageEnv& env, const EditFeature& state);

// One measure of a job, its done work and its counts.
Result<svc::EditModelPage> reloadSilviCultureJobsChildEditModelPage(
    const PageEnv& env, std::optional<EditFeature>& slot, const svc::JobId& job,
    const std::string& measure_global_id);
Result<svc::EditModelPage> toSilviCultureJobChildPage(const PageEnv& env, EditFeature& state);

// A plant storage and its plant rows.
Result<svc::EditModelPage> reloadPlantStoreDetailsPage(const PageEnv& env,
                                                       std::optional<EditFeature>& slot,
                                                       const svc::JobId& storage);
svc::EditModelPage toSilviCulturePlantStoragePage(const PageEnv& env, const EditFeature& state);

// A job's invoice line; a new one when `line_global_id` is empty.
Result<svc::EditModelPage> reloadInvoiceLineEditModelPage(const PageEnv& env,
                                                          std::optional<EditFeature>& slot,
                                                          const svc::JobId& job,
                                                          const std::string& line_global_id);
svc::EditModelPage toInvoiceLinePage(const PageEnv& env, const EditFeature& state);
// Keeps each line's "sum" at "count" times "price".
void handleRecalculateFakturalinjeSums(const PageEnv& env, EditFeature& state);

// The plant storage's two buttons. Both act only on a plant storage's page, and a delete only on
// one of its rows.
Result<svc::EmptyResponse> handleButtonNewPressed(const PageEnv& env,
                                                  const details::ButtonPress& press);
Result<svc::EmptyResponse> handleButtonDeletePressed(const PageEnv& env,
                                                     const details::ButtonPress& press);

// A debug line about a finished page, which holds names and numbers of people: only its size.
void LogPage(std::string_view title, const svc::EditModelPage& page);

// The records that loaders read, as a details page's state holds them.
Result<details::EditFeaturePair> ReadParent(const PageEnv& env, const svc::JobId& job);

}  // namespace ovra::jobpages
