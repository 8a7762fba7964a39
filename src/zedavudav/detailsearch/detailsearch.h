// The search fields of the details pages: contractors, found in the organisations that the
// authentication server gave the app and only then online, and plant storages by nickname.
//
//   ASSIGN_OR_RETURN(auto found, detailsearch::DetailsSearch(app, lists.tables(), request));
//
// Any thread may call these. Nothing is kept between searches.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "devadav/state/snapshot.h"
#include "schema/messages/messages.h"
#include "zedavudav/tables/table_store.h"

namespace ovra::detailsearch {

// By the request's mode; the team mode is not searched ("search mode not supported").
Result<svc::DetailsSearchResponse> DetailsSearch(const appstate::Snapshot& app,
                                                 tables::TableStore& tables,
                                                 const svc::DetailsSearchRequest& request);

// A query that reads as a whole number of at least 1 is an organisation number, passed on as it
// was typed; anything else is a name or a place. With `with_jobs_only` only contractors who have a
// job that is neither done nor archived are answered, and the server is asked only when the local
// search fails.
Result<svc::DetailsSearchResponse> SearchContractor(const appstate::Snapshot& app,
                                                    tables::TableStore& tables,
                                                    std::string_view query, bool with_jobs_only);

// The storages of the first plant-storage collection whose nickname contains the query in any
// letter case, in stored order.
Result<svc::DetailsSearchResponse> SearchPlantStorage(const appstate::Snapshot& app,
                                                      std::string_view query);

// The organisation numbers of the contractors of the jobs' measures that are neither done nor
// archived. Empty when the jobs cannot be read.
std::set<std::string> getContractorsWithJobs(const appstate::Snapshot& app,
                                             tables::TableStore& tables);

}  // namespace ovra::detailsearch
