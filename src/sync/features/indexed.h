// Finds features by the text of an attribute with a plain index, in one collection or in all that
// are open. A collection that lacks the attribute or its index has no such features, and the empty
// value finds none. Any thread may
// call these; several databases are visited in order of name, each at its own moment.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "geo/geometry/records.h"
#include "model/collection/collection.h"
#include "sync/features/search.h"

namespace ovra::syncfeatures {

struct CollectionResults : std::vector<CollectionResult> {
  using vector::vector;

  // Around all features, in EPSG:25833. None when no feature has a geometry.
  std::optional<geometry::Extent> Extent() const;
};

// With titles and symbols. See normalizePreCheckSearchResults for the pre-check collections.
Result<CollectionResult> PBFeaturesForIndexedStringAttributeValue(const SyncDbs& dbs,
                                                                  std::string_view attribute,
                                                                  std::string_view value,
                                                                  std::string_view collection);

// One result for each collection that has such features and whose name ends with `suffix`. It is
// there even when `only_with_geometry` leaves it empty.
Result<CollectionResults> AllPBFeaturesForIndexedStringAttributeValue(const SyncDbs& dbs,
                                                                      std::string_view attribute,
                                                                      std::string_view value,
                                                                      bool only_with_geometry,
                                                                      std::string_view suffix = {});

// The texts, other than the empty one, that those features have in `collected_attribute`.
Result<std::set<std::string>> UniqValuesForIndexedAttribute(const SyncDbs& dbs,
                                                            std::string_view attribute,
                                                            std::string_view value,
                                                            std::string_view collection,
                                                            std::string_view collected_attribute);

Result<std::vector<model::CollectionPtr>> CollectionsWithIndexForField(const SyncDbs& dbs,
                                                                       std::string_view attribute);

// Those of `collections` that are open and have such a feature.
Result<std::vector<std::string>> CollectionsContainingIndexedAttributeValue(
    const SyncDbs& dbs, std::string_view attribute, std::string_view value,
    const std::vector<std::string>& collections);

}  // namespace ovra::syncfeatures
