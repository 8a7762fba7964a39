/*
 * Reads features out of the local databases of synced collections: a whole collection, the
 * features whose attribute has a given value, or the extent such features cover. The calls that
 * return features open a snapshot on one collection's database and do their reads through the view
 * it hands them. A search goes by global id or by attribute index, and what it finds is then
 * reduced to one record where several pre-check records stand for one order. The other functions
 * walk the open databases for those that index an attribute, and differ in what a failed check
 * does.
 */
#include "sync/features/search.h"

#include <algorithm>
#include <string>
#include <utility>

#include "base/log/log.h"
#include "base/task/timer.h"
#include "geo/geometry/measure.h"
#include "model/collection/read_values.h"
#include "store/queries/collection_reads.h"
#include "sync/client/reads.h"

namespace ovra::syncfeatures {
namespace {

constexpr double kExtentBufferMetres = 200;

// A search by one of these counts as a search by an order's id. The list is not the one below:
// _serviceOrderId stands only here, _forwarderOrderId only there.
constexpr std::string_view kOrderIdAttributes[] = {"_serviceOrderId", "_orderId", "_headId"};
// A pre-check record is the more canonical the earlier of these holds its own global id.
constexpr std::string_view kCanonicalIdAttributes[] = {"_orderId", "_forwarderOrderId", "_headId"};

// The rank is the position of the first canonical attribute that equals the record's global id, so
// lower is better. A record whose id stands only in _forwarderOrderId gets 1; one whose id stands
// in none gets 3, the array's length, and comes last.
ptrdiff_t preCheckCanonicalRank(const model::Collection& col, const pb::PBSlimFeature& feature) {
  const std::string global_id = model::GlobalIdFromValues(col, feature.values()).value_or("");
  const auto holds_own_id = [&](std::string_view name) {
    // Without this test a record with no global id would match the first attribute that reads as
    // empty and could rank best.
    return !global_id.empty() &&
           model::StringValueForAttrNameNoErr(col, feature.values(), name) == global_id;
  };
  return std::ranges::find_if(kCanonicalIdAttributes, holds_own_id) - kCanonicalIdAttributes;
}

// False for a database whose collection is not yet known or has no such field.
Result<bool> HasAttributeIndex(const store::Reader& db, std::string_view attribute,
                               store::IndexKind kind) {
  // A failed read leaves as an error, distinct from false. The two functions that list databases
  // rest on that difference.
  ASSIGN_OR_RETURN(const model::CollectionPtr col, db.GetTheCollection());
  const pb::PBField* field = col ? col->FieldForName(attribute) : nullptr;
  if (field == nullptr) return false;
  return db.AttributeIndexExists(*field, kind);
}

Result<CollectionResult> ListAll(const store::Reader& view, std::string_view language) {
  ASSIGN_OR_RETURN(auto rows, view.GetGeometries({}), "unable to fetch geometries");
  ASSIGN_OR_RETURN(auto features,
                   syncclient::GetFeaturesForGeometries(view, std::move(rows), language));
  // GetTheCollection may give null, which CollectionResult must not hold, so the collection is
  // required here.
  ASSIGN_OR_RETURN(auto col, store::RequireCollection(view));
  return CollectionResult{std::move(features), std::move(col)};
}

// The views borrow the strings of the caller, so a Search must not outlive the call that builds
// it.
struct Search {
  std::string_view attribute;
  std::string_view value;
  std::string_view collection;
  store::IndexKind kind;
  std::string language;
};

Result<pb::PBFeatures> FindByGlobalId(const store::Reader& view, const Search& search) {
  ASSIGN_OR_RETURN(auto feature, view.GetFeatureForGlobalId(search.value));
  // An unknown id is an empty result, not an error. No index is needed on this path, so the
  // search's kind plays no part.
  if (!feature) return pb::PBFeatures();
  return syncclient::GetFeaturesForGeometries(view, {std::move(feature->Geometry)},
                                              search.language);
}

Result<pb::PBFeatures> FindWithoutIndexes(const store::Reader& view, const Search& search) {
  ASSIGN_OR_RETURN(const int64_t rows, view.GetGeometryCount());
  // Rows without any index mean the search cannot be answered, and an empty result would hide
  // that. With 0 rows the empty result is the true one.
  if (rows != 0) return Errorf("no indexes in %v", search.collection);
  log::Infof("%v has an empty database (index %v not found in %v)", search.collection,
             search.attribute, search.collection);
  return pb::PBFeatures();
}

Result<pb::PBFeatures> FindByIndex(const store::Reader& view, const Search& search) {
  ASSIGN_OR_RETURN(const auto indexes, view.GetIndexes(), "unable to fetch indexes");
  if (indexes.empty()) return FindWithoutIndexes(view, search);
  // Name and kind must both match: an attribute indexed only by another kind counts as not
  // indexed. This is checked before the value, so a search by an unindexed attribute fails even
  // when its value is empty.
  const auto index = std::ranges::find_if(indexes, [&](const store::Index& candidate) {
    return candidate.Field.name() == search.attribute && candidate.Kind == search.kind;
  });
  if (index == indexes.end()) {
    return Errorf("unable to find indexed attribute for %v in collection %v", search.attribute,
                  search.collection);
  }

  // The empty value is what a caller passes that lacks the id it searches by. The features whose
  // attribute is empty do not belong to it.
  if (search.value.empty()) return pb::PBFeatures();
  const auto ids = view.GetGeometryIdsByIndexedAttributeValue({}, index->Field.fieldid(),
                                                              search.value, search.kind);
  if (!ids) {
    return Errorf("unable to fetch geometries for attribute '%v' value '%v' in col '%v': %v",
                  search.attribute, search.value, search.collection, ids.error());
  }
  ASSIGN_OR_RETURN(auto rows, view.GetGeometriesByIds({}, *ids), "unable to fetch geometries");
  return syncclient::GetFeaturesForGeometries(view, std::move(rows), search.language);
}

Result<CollectionResult> Find(const store::Reader& view, const Search& search) {
  ASSIGN_OR_RETURN(auto col, store::RequireCollection(view));
  // Both functions share one signature. The global-id field takes the direct lookup even if it
  // also has an index.
  const auto find = search.attribute == col->GlobalIdField ? FindByGlobalId : FindByIndex;
  ASSIGN_OR_RETURN(pb::PBFeatures found, find(view, search));
  // This has to run before the return, which moves both the features and the collection away.
  normalizePreCheckSearchResults(*col, search.attribute, found);
  return CollectionResult{std::move(found), std::move(col)};
}

}  // namespace

Result<CollectionResult> AllFeaturesInCollection(const SyncDbs& dbs, std::string_view collection) {
  const task::Timer timer = task::NewTimerf("AllFeaturesInCollection colName '%v'", collection);
  ASSIGN_OR_RETURN(const auto client, dbs.GetSyncDb(collection), "unable to find collection %s",
                   collection);
  // The result is kept in a variable so that the timer is consulted after a listing that failed,
  // too.
  auto all = client->db().Snapshot("AllFeaturesInCollection", [&](const store::Reader& view) {
    return ListAll(view, dbs.Language());
  });
  timer.InformIfMoreThan(100ms);
  return all;
}

Result<CollectionResult> SearchForFeaturesByAttribute(const SyncDbs& dbs,
                                                      std::string_view attribute,
                                                      std::string_view value,
                                                      std::string_view collection,
                                                      store::IndexKind kind) {
  ASSIGN_OR_RETURN(const auto client, dbs.GetSyncDb(collection), "unable to find collection %s",
                   collection);
  const Search search{attribute, value, collection, kind, dbs.Language()};
  return client->db().Snapshot("SearchForFeaturesByAttribute",
                               [&](const store::Reader& view) { return Find(view, search); });
}

void normalizePreCheckSearchResults(const model::Collection& col, std::string_view attribute,
                                    pb::PBFeatures& found) {
  const bool is_pre_check =
      col.Name.contains("PreHarvesterCheck") || col.Name.contains("PreForwarderCheck");
  const bool by_order = std::ranges::count(kOrderIdAttributes, attribute) > 0;
  // With fewer than two features there is nothing to choose. The swap below also needs an element
  // at position 0, which an empty result lacks.
  if (!is_pre_check || !by_order || found.features_size() < 2) return;

  auto& features = *found.mutable_features();
  // Among equal ranks min_element takes the first, so the order in which the features were found
  // decides. For ranks 3, 0, 2 it picks position 1; the swap brings that record to the front and
  // the two behind it are deleted.
  const auto canonical =
      std::min_element(features.begin(), features.end(), [&](const auto& a, const auto& b) {
        return preCheckCanonicalRank(col, a) < preCheckCanonicalRank(col, b);
      });
  features.SwapElements(0, static_cast<int>(canonical - features.begin()));
  features.DeleteSubrange(1, features.size() - 1);
}

std::vector<syncdbs::SyncClientDatabasePtr> GetDatabasesWithAttributeIndexForField(
    const SyncDbs& dbs, std::string_view attribute, store::IndexKind kind) {
  std::vector<syncdbs::SyncClientDatabasePtr> clients = dbs.OpenDatabases();
  std::erase_if(clients, [&](const syncdbs::SyncClientDatabasePtr& client) {
    // A failed check becomes a plain no here, so the caller cannot tell a shortened list from a
    // complete one.
    return !HasAttributeIndex(client->db(), attribute, kind).value_or(false);
  });
  return clients;
}

Result<std::vector<syncdbs::SyncClientDatabasePtr>> CheckedDatabasesWithAttributeIndexForField(
    const SyncDbs& dbs, std::string_view attribute, store::IndexKind kind) {
  std::vector<syncdbs::SyncClientDatabasePtr> indexed;
  for (syncdbs::SyncClientDatabasePtr& client : dbs.OpenDatabases()) {
    // The first failure ends the call, and the databases gathered so far are dropped with it.
    ASSIGN_OR_RETURN(const bool has, HasAttributeIndex(client->db(), attribute, kind),
                     "unable to tell whether %v has an attribute index for %v", client->Collection,
                     attribute);
    if (has) indexed.push_back(std::move(client));
  }
  return indexed;
}

std::optional<geometry::Extent> ExtentForDatabasesWithAttributeIndexForField(
    const SyncDbs& dbs, std::string_view attribute, std::string_view value,
    std::string_view preferred_collection) {
  std::optional<geometry::Extent> all;
  for (const auto& client : GetDatabasesWithAttributeIndexForField(dbs, attribute)) {
    const auto extent =
        syncclient::ExtentForKeyValue(client->db(), attribute, value, kExtentBufferMetres);
    // An extent without width or height counts as no extent, so a preferred collection with such a
    // one does not end the search.
    const bool has_area = extent && extent->Xmax > extent->Xmin && extent->Ymax > extent->Ymin;
    if (!has_area) continue;
    // This discards what other collections have added to the union, so the order of the open
    // databases does not matter for the preferred one.
    if (client->Collection == preferred_collection) return extent;
    all = geometry::ExtentUnion(all, extent);
  }
  return all;
}

}  // namespace ovra::syncfeatures
