// Reads the synced collections as rows of texts, for the field app's lists and tabs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/error/error.h"
#include "devadav/documents/item_lists.h"
#include "devadav/state/col_attrs.h"
#include "devadav/state/snapshot.h"

namespace ovra::appstate {

// Adds the keys that templates and filters use: "collection", "subCollection", "_job_nr", and the
// "status" and "_workTeamOrgNum" of that part of the job, where it has them.
void enrichKvStrings(model::AttributeTexts& attributes, std::string_view collection,
                     std::string_view sub_collection);

// A view of one login, made where it is needed: SyncDbChildren(app).attributeMapFor...(...).
// Threads may share it. The rows of several collections come in the order of their names.
class SyncDbChildren {
 public:
  explicit SyncDbChildren(Snapshot app) : app_(std::move(app)) {}

  // One feature, enriched. That there is none is an error.
  Result<Row> attributeMapForParentFeature(std::string_view global_id, std::string_view collection,
                                           std::string_view sub_collection) const;

  struct IndexedValue {
    std::string attribute;
    std::string value;
  };
  // The features of the open collections whose names end with `suffix`, not enriched.
  Result<Rows> attributeMapForCollectionSuffix(
      std::string_view suffix, const std::optional<IndexedValue>& only = std::nullopt) const;

  // For the jobs of those collections, one enriched row for each job type that has a work team, if
  // that is one of the user's organisations or they own the collection. `search` is a job number or
  // a forest owner's name. At most 3000 jobs are read from each collection: without a search, the
  // newest. Without a filter, every row passes.
  Result<Rows> childAttributeMapForCollectionSuffix(
      std::string_view suffix, const std::optional<appdoc::DataSourceValueFilter>& filter,
      std::string_view search) const;

 private:
  Snapshot app_;
};

}  // namespace ovra::appstate
