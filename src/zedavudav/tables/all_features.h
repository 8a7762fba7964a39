// A table in memory: the features of one collection, each with its features in the child
// collections. Plain values; reading.h makes them and response.h shows them.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error/error.h"
#include "model/collection/collection.h"
#include "model/stored/db_feature.h"
#include "schema/messages/messages.h"
#include "zedavudav/tables/table_config.h"

namespace ovra::tables {

// One row's features in one child collection.
struct colFeatures {
  model::CollectionPtr col;
  model::DBFeatures features;  // Never empty in a table.
  bool compact = false;        // All features' values are compact: see CompactValues().
};

struct featureWithChildren {
  model::DBFeature feature;
  std::map<std::string, colFeatures, std::less<>> children;  // By collection name.
  bool compact = false;                                      // The feature's values are compact.
};

// A feature as a details page has it. A save stores only those that an edit on the page touched,
// and a loader marks the ones it made rather than read.
struct EditedFeature {
  model::CollectionPtr col;
  pb::PBSlimFeature feature;
  bool touched = false;
  // The stored copy when the page was opened, for the pages whose save stores what the page
  // changed on the record as it is stored by then; none where the whole record is stored.
  std::optional<pb::PBSlimFeature> loaded = std::nullopt;
};

struct allFeatures {
  std::vector<featureWithChildren> features;
  model::CollectionPtr col;
  TableConfig config;
  // Where updatedByGui() finds the rows of a global id: made at its first call, and kept while
  // the rows are the same. Rows whose id cannot be read are not in it.
  std::unordered_multimap<std::string, size_t> rowsByGlobalId = {};
  size_t rowsIndexed = 0;

  // Those that are not empty, in row order.
  std::vector<std::string> globalIDs() const;

  Result<svc::JobId> ToJobID(std::string_view sub_collection, const model::DBFeature& row) const;
  // The same, but a global id that cannot be read is logged and left empty.
  svc::JobId RowID(std::string_view sub_collection, const model::DBFeature& row) const;

  // The distinct texts that the rows have, sorted and without the empty one: in one attribute, or
  // in all whose names have the prefix.
  std::vector<std::string> getDistinctValueForParentField(std::string_view name) const;
  std::vector<std::string> GetUniqValueByFieldPrefix(std::string_view prefix) const;

  // Takes in what a details page saved of a job: the job itself when `parent_saved`, and the
  // children given, each in its row's collection of that name. Other children stay.
  Status updatedByGui(const EditedFeature& parent, bool parent_saved,
                      std::span<const EditedFeature> children, const std::string& client_id);
};

// The store keeps one entry for each field of a feature's collection, most of them without a value,
// and a table that is kept for long need not: where `values` have exactly that, this drops the
// entries without a value but that of the global id, and answers true. The values are then
// compact: an entry that is not there held no value (see StoredEntry()). Otherwise they stay as
// they are.
bool CompactValues(const model::Collection& col, pb::PBValues& values);

// The same straight from the bytes of an attributes row, which decode whole only where they have
// not one entry per field: the entries that CompactValues() would drop are then never made. Answers
// whether the values are compact. A failure is logged, as the store logs it.
Result<bool> DecodeCompactValues(const model::Collection& col, std::string_view bytes,
                                 pb::PBValues& values);

// The field's first entry, or null; in compact values, the empty entry for one that was dropped.
// `field` is null or one of `col`'s.
const pb::PBValue* StoredEntry(const model::Collection& col, const pb::PBValues& values,
                               const pb::PBField* field, bool compact);

// Makes the values of all the features compact, or of none when one of them does not allow it.
void CompactFeatures(colFeatures& features);

// A finished table never changes, so threads may share it.
using TablePtr = std::shared_ptr<const allFeatures>;

inline constexpr std::string_view kJobsFeature = "Skogkultur";

inline bool IsJobCollection(std::string_view name) { return name.ends_with("RAravadaded"); }
inline bool IsMeasureCollection(std::string_view name) { return name.ends_with("Geom"); }

}  // namespace ovra::tables
