// A table as the host shows it: as a message, or encoded as the host gets it. Any thread may call
// these. They fail only when the context ends, or when a row cannot be encoded.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "base/task/context.h"
#include "devadav/state/snapshot.h"
#include "schema/wire/pieces.h"
#include "zedavudav/contractornames/name_cache.h"
#include "zedavudav/tables/all_features.h"

namespace ovra::tables {

// Told of the jobs whose rows were made without a contractor's name that a lookup has found since,
// before the host is asked to fetch the table again. It is called at most once, on another thread.
using LateNamesHook = std::function<void(const std::vector<std::string>& job_global_ids)>;

// The rows of a jobs table are made this many to a task, several tasks at once.
inline constexpr size_t kTableRowsPerTask = 1000;

// A table whose rows are encoded as they are made, so that no message of the whole table is ever
// built: each task encodes its rows through one row message, into bytes of its own. `frame` holds
// the rest of the table, and the caller may still add to it. A value, which threads may share.
struct EncodedTable {
  svc::TableResponse frame;  // Has no rows when `rows` has any.
  wire::Pieces rows;         // Entries of the rows field, in their order.
};

// The bytes that wire::Encode() gives for the whole message: the frame's fields with the rows in
// their place.
Result<wire::Encoded<svc::TableResponse>> Encode(EncodedTable table);

// One row for each measure of each job, and the filter buttons. It may wait a few seconds for the
// names of contractors; those that come later are told to `on_late_names`, which may be null.
Result<svc::TableResponse> toTableResponseSilviCultureJobsContext(
    const Context& ctx, const appstate::Snapshot& app,
    contractornames::contractorNameCache& contractors, const allFeatures& jobs,
    const LateNamesHook& on_late_names = nullptr);

// The same, encoded.
Result<EncodedTable> toEncodedTableSilviCultureJobsContext(
    const Context& ctx, const appstate::Snapshot& app,
    contractornames::contractorNameCache& contractors, const allFeatures& jobs,
    const LateNamesHook& on_late_names = nullptr);

// That, or one of plant_rows.h, as the page asks.
Result<svc::TableResponse> toTableResponseContext(const Context& ctx, const appstate::Snapshot& app,
                                                  contractornames::contractorNameCache& contractors,
                                                  const allFeatures& table,
                                                  svc::DetailsPageType page,
                                                  const LateNamesHook& on_late_names = nullptr);
// The same, encoded. The small tables of plant storage are whole messages in the frame.
Result<EncodedTable> toEncodedTableContext(const Context& ctx, const appstate::Snapshot& app,
                                           contractornames::contractorNameCache& contractors,
                                           const allFeatures& table, svc::DetailsPageType page,
                                           const LateNamesHook& on_late_names = nullptr);

}  // namespace ovra::tables
