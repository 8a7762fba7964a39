/*
 * Looks features up through the plain index of an attribute and returns them ready for display.
 * The search in one collection is the core: it checks that field and index exist, runs the query
 * and has Present() turn the rows into messages; the search over all collections and the gathering
 * of unique values build on it. The last two functions ask the open databases directly and build
 * no features. An error in one database ends a call that visits several, and what it had gathered
 * is dropped.
 */
#include "sync/features/indexed.h"

#include <utility>

#include "base/text/lists.h"
#include "geo/geometry/measure.h"
#include "model/collection/read_values.h"
#include "model/messages/features.h"
#include "model/messages/geometries.h"
#include "model/presentation/styles.h"
#include "model/presentation/titles.h"
#include "model/stored/convert.h"
#include "store/queries/collection_reads.h"

namespace ovra::syncfeatures {
namespace {

using store::IndexKind;

// Field definitions go on the list once, not on each feature. The symbol is made while the feature
// still holds its values, before the move into the list.
pb::PBFeatures Present(const model::Collection& col, model::DBFeatures rows) {
  pb::PBFeatures list;
  for (pb::PBSlimFeature& feature : model::DbFeaturesToPBFeatures(col, std::move(rows))) {
    feature.set_esrisymboljson(model::EsriSymbolJsonString(col, feature.values()));
    *list.add_features() = std::move(feature);
  }
  *list.mutable_fields() = col.Fields;
  list.set_geometrytype(col.GeometryType);
  if (const pb::PBField* display = model::DisplayField(col)) {
    *list.mutable_displayfield() = *display;
  }
  list.set_collectionname(col.Name);
  return list;
}

// Looks only for bytes, not whether they can be read, so a feature kept here may still add nothing
// to Extent().
bool HasGeometryBytes(const pb::PBSlimFeature& feature) {
  return !feature.geometry().geom().empty();
}

}  // namespace

std::optional<geometry::Extent> CollectionResults::Extent() const {
  geometry::Bounds bounds;
  for (const CollectionResult& result : *this) {
    for (const pb::PBSlimFeature& feature : result.Features.features()) {
      // Coordinates are merged as they stand and then labelled EPSG:25833, so the geometries must
      // already be in that system. Features that give no geometry are skipped.
      if (const auto geom = model::Geometry(feature.geometry())) bounds.Extend(geom->GetBounds());
    }
  }
  if (bounds.IsEmpty()) return std::nullopt;
  return geometry::NewExtent(bounds, 0, geometry::kWkid25833);
}

Result<CollectionResult> PBFeaturesForIndexedStringAttributeValue(const SyncDbs& dbs,
                                                                  std::string_view attribute,
                                                                  std::string_view value,
                                                                  std::string_view collection) {
  ASSIGN_OR_RETURN(const auto client, dbs.GetSyncDb(collection), "unable to find collection %v",
                   collection);
  // Refers into `client`, which therefore has to stay in scope to the end.
  const store::Reader& db = client->db();
  const Result<model::CollectionPtr> record = db.GetTheCollection();
  if (!record) return Error("unable to fetch collection", {record.error()});
  const model::CollectionPtr& col = *record;
  if (col == nullptr) return Errorf("fetched collection but it was nil");

  // Filled in before the early returns, so that an empty result still names its collection.
  CollectionResult result{.Coll = col};
  // The empty value is what a caller passes that lacks the id it searches by. The features whose
  // attribute is empty do not belong to it.
  if (value.empty()) return result;
  const pb::PBField* field = col->FieldForName(attribute);
  // When the question about the index fails, the query gets to say what is wrong.
  if (field == nullptr || !db.AttributeIndexExists(*field, IndexKind::kPlain).value_or(true)) {
    return result;
  }
  ASSIGN_OR_RETURN(model::DBFeatures rows, db.GetFeaturesByIndexedAttribute({}, attribute, value),
                   "unable to query %v:%v in %v", attribute, value, collection);
  result.Features = Present(*col, std::move(rows));
  // Works on the finished messages, so it follows Present().
  normalizePreCheckSearchResults(*col, attribute, result.Features);
  return result;
}

Result<CollectionResults> AllPBFeaturesForIndexedStringAttributeValue(const SyncDbs& dbs,
                                                                      std::string_view attribute,
                                                                      std::string_view value,
                                                                      bool only_with_geometry,
                                                                      std::string_view suffix) {
  CollectionResults results;
  for (const std::string& collection : dbs.CollectionNames()) {
    // Each name ends with the empty suffix, so by default none is left out.
    if (!collection.ends_with(suffix)) continue;
    ASSIGN_OR_RETURN(CollectionResult found,
                     PBFeaturesForIndexedStringAttributeValue(dbs, attribute, value, collection));
    // Asked before the geometry filter: three matches without geometry pass here and then leave a
    // result with no features, whereas no match at all leaves no result.
    if (found.Features.features().empty()) continue;
    if (only_with_geometry) model::KeepFeatures(found.Features, HasGeometryBytes);
    results.push_back(std::move(found));
  }
  return results;
}

Result<std::set<std::string>> UniqValuesForIndexedAttribute(const SyncDbs& dbs,
                                                            std::string_view attribute,
                                                            std::string_view value,
                                                            std::string_view collection,
                                                            std::string_view collected_attribute) {
  ASSIGN_OR_RETURN(const CollectionResult found,
                   PBFeaturesForIndexedStringAttributeValue(dbs, attribute, value, collection));
  std::set<std::string> texts;
  for (const pb::PBSlimFeature& feature : found.Features.features()) {
    texts.insert(
        model::StringValueForAttrNameNoErr(*found.Coll, feature.values(), collected_attribute));
  }
  // Features with an empty text share a single entry, so one erase after the loop is enough: `a`,
  // empty, `a` gives just `a`.
  texts.erase("");
  return texts;
}

Result<std::vector<model::CollectionPtr>> CollectionsWithIndexForField(const SyncDbs& dbs,
                                                                       std::string_view attribute) {
  std::vector<model::CollectionPtr> collections;
  for (const syncdbs::SyncClientDatabasePtr& client : dbs.OpenDatabases()) {
    ASSIGN_OR_RETURN(model::CollectionPtr col, store::RequireCollection(client->db()));
    const pb::PBField* field = col->FieldForName(attribute);
    if (field == nullptr) continue;
    // Unlike in the search above, a failed question about the index ends the call.
    ASSIGN_OR_RETURN(const bool indexed,
                     client->db().AttributeIndexExists(*field, IndexKind::kPlain));
    if (indexed) collections.push_back(std::move(col));
  }
  return collections;
}

Result<std::vector<std::string>> CollectionsContainingIndexedAttributeValue(
    const SyncDbs& dbs, std::string_view attribute, std::string_view value,
    const std::vector<std::string>& collections) {
  std::vector<std::string> containing;
  if (value.empty()) return containing;  // It names no parent.
  for (const syncdbs::SyncClientDatabasePtr& client : dbs.OpenDatabases()) {
    // The loop runs over open databases, so the answer follows their order, a name listed twice
    // counts once, and one that is not open is passed over without error.
    if (!text::ContainsString(collections, client->Collection)) continue;
    // One row is proof enough, so the limit spares reading the rest.
    ASSIGN_OR_RETURN(const store::DBGeometries rows,
                     client->db().GetGeometriesByIndexedAttribute({}, attribute, value,
                                                                  IndexKind::kPlain, /*limit=*/1));
    if (!rows.empty()) containing.push_back(client->Collection);
  }
  return containing;
}

}  // namespace ovra::syncfeatures
