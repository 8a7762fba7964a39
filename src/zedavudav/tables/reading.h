// Reads tables from the synced collections. Nothing here is cached: see table_store.h. Any thread
// may call these.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/task/context.h"
#include "devadav/state/snapshot.h"
#include "zedavudav/tables/all_features.h"

namespace ovra::tables {

enum class Children { kWithout, kWith };

// A collection and the columns in which it is shown.
struct TableSource {
  std::string collection;
  const TableConfig& config;
};

// The page's columns among `configs`; null, with a log line, when it has none.
const TableConfig* tableConfig(std::span<const TableConfig> configs, svc::DetailsPageType page);

// The one collection that the sync configuration gives the page.
Result<TableSource> SourceOfPage(const appstate::Snapshot& app,
                                 std::span<const TableConfig> configs, svc::DetailsPageType page);

// How the features' values are kept: as stored, or compact (see CompactValues()) for a table that
// lives long. Compact values are made as the features are read, a share at a time.
enum class Rows { kAsStored, kCompact };

// All features, or at most `limit` if that is above 0, which for jobs are the latest. Plant-count
// changes are those of the storage place `parent_global_id`. Compact rows are all of the
// collection's features, whatever `parent_global_id` and `limit` say.
Result<allFeatures> ReadTable(const Context& ctx, const appstate::Snapshot& app,
                              const TableSource& source, const std::string& parent_global_id,
                              Children children, int64_t limit, Rows rows = Rows::kAsStored);

// A row for each id that has a feature, in the order given.
Result<allFeatures> ReadTableForGlobalIDs(const Context& ctx, const appstate::Snapshot& app,
                                          const TableSource& source,
                                          std::span<const std::string> global_ids,
                                          Children children);

// Gives the rows their features in each child collection of the sync configuration.
Status appendChildrenContext(const Context& ctx, const appstate::Snapshot& app, allFeatures& table,
                             Rows rows = Rows::kAsStored);

// Newest first.
Result<std::vector<std::string>> raravadadedGlobalIDsModifiedSinceContext(
    const Context& ctx, const appstate::Snapshot& app, double unix_seconds);
// Every job: those with a date of change newest first, then those without one.
Result<std::vector<std::string>> raravadadedGlobalIDsContext(const Context& ctx,
                                                             const appstate::Snapshot& app);

// The names as a list in brackets, for messages.
std::string CollectionNames(std::span<const pb::ConfigSyncCollection* const> collections);

}  // namespace ovra::tables
