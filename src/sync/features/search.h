// Lists and searches the features of synced collections, in the registry's language. Any thread
// may call these.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "geo/geometry/records.h"
#include "model/collection/collection.h"
#include "store/features/types.h"
#include "sync/registry/sync_dbs.h"

namespace ovra::syncfeatures {

using syncdbs::SyncDbs;

struct CollectionResult {
  pb::PBFeatures Features;
  model::CollectionPtr Coll;  // Never null.
};

Result<CollectionResult> AllFeaturesInCollection(const SyncDbs& dbs, std::string_view collection);

// The attribute is the global-id field or has an index of that kind, unless the database is empty.
Result<CollectionResult> SearchForFeaturesByAttribute(
    const SyncDbs& dbs, std::string_view attribute, std::string_view value,
    std::string_view collection, store::IndexKind kind = store::IndexKind::kPlain);

// An order may have several pre-check records. Of what a search by an order's id found in such a
// collection, this keeps only the canonical one. Any other result stays as it is.
void normalizePreCheckSearchResults(const model::Collection& col, std::string_view attribute,
                                    pb::PBFeatures& found);

// Among the open databases. One that cannot tell is left out.
std::vector<syncdbs::SyncClientDatabasePtr> GetDatabasesWithAttributeIndexForField(
    const SyncDbs& dbs, std::string_view attribute,
    store::IndexKind kind = store::IndexKind::kPlain);
// The same for a caller that must reach every database that may hold the attribute: one that
// cannot tell fails the call. A database whose collection is not yet known, or has no such field,
// holds no such feature and is left out.
Result<std::vector<syncdbs::SyncClientDatabasePtr>> CheckedDatabasesWithAttributeIndexForField(
    const SyncDbs& dbs, std::string_view attribute,
    store::IndexKind kind = store::IndexKind::kPlain);

// 200 m around the features with that value: those of the preferred collection if it has any, else
// those of all collections that index the attribute.
std::optional<geometry::Extent> ExtentForDatabasesWithAttributeIndexForField(
    const SyncDbs& dbs, std::string_view attribute, std::string_view value,
    std::string_view preferred_collection);

}  // namespace ovra::syncfeatures
