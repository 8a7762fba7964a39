// Stores and deletes whole features of synced collections, as local changes of `client_id` that
// the next pass pushes. Any thread may call these.
#pragma once

#include <string_view>

#include "base/error/error.h"
#include "store/features/types.h"
#include "sync/registry/sync_dbs.h"

namespace ovra::syncfeatures {

using syncdbs::SyncDbs;

// Replaces the feature whose global id is among the values. `geometry` may be null or without
// bytes; bytes that cannot be read are an error, and nothing is stored.
Result<store::InsertResult> PersistFeature(const SyncDbs& dbs, const pb::PBValues& values,
                                           const pb::PBGeometry* geometry,
                                           std::string_view collection, std::string_view client_id);

// The store would keep a delete of the empty global id, which names no feature, and push it to the
// server: it is refused with this error.
Error NoGlobalIdToDelete();

Status DeleteFeature(const SyncDbs& dbs, std::string_view global_id, std::string_view collection,
                     std::string_view client_id);

// Every feature that the attribute's index finds for the value; the empty value finds none. It
// stops at the first failure, and those before it stay deleted.
Status DeleteFeaturesByIndexedAttribute(const SyncDbs& dbs, std::string_view attribute,
                                        std::string_view value, std::string_view collection,
                                        std::string_view client_id);

}  // namespace ovra::syncfeatures
