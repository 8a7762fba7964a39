/*
 * Turns the stored row behind a global id into a feature message with title, subtitle, symbol and
 * geometry, or into one attribute's value. The reads of a single feature or value go through
 * PBFeatureForGlobalIDParams, which yields the collection and perhaps a feature, and the caller
 * then decides what an absent feature means. StringValue and DoubleValue build on Lookup and so
 * share its EmptyResult error. FeatureExists and the batch read ask the collection's database
 * directly. Nothing is kept between calls.
 */
#include "sync/features/lookup.h"

#include <optional>
#include <utility>

#include "base/error/kinds.h"
#include "model/collection/new_feature.h"
#include "model/collection/read_values.h"
#include "model/presentation/styles.h"
#include "model/presentation/titles.h"
#include "model/stored/convert.h"
#include "store/queries/collection_reads.h"

namespace ovra::syncfeatures {
namespace {

// Takes the rows by value so that their geometry and values can be moved into the messages. The
// gaps are filled first, so that the titles, the symbol and the returned values read the same
// completed set.
PBFeaturesByGlobalId Present(const model::Collection& col, store::FeaturesByGlobalId rows,
                             std::string_view language) {
  const model::FeatureTitles titles(col, language);
  PBFeaturesByGlobalId features;
  for (auto& [global_id, row] : rows) {
    model::AddingMissingFields(col, row.Values);
    pb::PBFeature& feature = features[global_id];
    // Titles and symbol are read from row.Values here, before the end of the loop moves the values
    // out.
    feature.set_title(titles.Title(row.Values));
    feature.set_subtitle(titles.Subtitle(row.Values));
    feature.set_esrisymboljson(model::EsriSymbolJsonString(col, row.Values));
    feature.set_geometrytype(col.GeometryType);
    *feature.mutable_fields() = col.Fields;
    *feature.mutable_geometry() = model::ToPBGeometry(std::move(row.Geometry));
    *feature.mutable_values() = std::move(row.Values);
  }
  return features;
}

}  // namespace

Result<FoundFeature> PBFeatureForGlobalID(const SyncDbs& dbs, std::string_view global_id,
                                          std::string_view collection) {
  return PBFeatureForGlobalIDParams(dbs, global_id, collection);
}

Result<FoundSlimFeature> PBSlimFeatureForGlobalID(const SyncDbs& dbs, std::string_view global_id,
                                                  std::string_view collection,
                                                  const PBFeatureParms& parms) {
  // With CreateNew in `parms` an unknown id yields a new feature, and the check below lets it
  // through.
  ASSIGN_OR_RETURN(FoundFeature found,
                   PBFeatureForGlobalIDParams(dbs, global_id, collection, parms));
  if (!found.Feature) return Errorf("col '%v' missing feature '%v'", collection, global_id);

  // Refers to the object behind found.Coll, so that pointer is moved away only in the return,
  // after the last use of `col`.
  const model::Collection& col = *found.Coll;
  pb::PBSlimFeature slim;
  *slim.mutable_geometry() = std::move(*found.Feature->mutable_geometry());
  // Binds to the values inside `slim`, after the move, so that the fields added next land in the
  // returned message and not in the emptied source.
  pb::PBValues& values = *slim.mutable_values() = std::move(*found.Feature->mutable_values());
  model::AddingMissingFields(col, values);

  // Worked out here because a feature that was created just now has none of them.
  const model::FeatureTitles titles(col, parms.Language);
  slim.set_title(titles.Title(values));
  slim.set_subtitle(titles.Subtitle(values));
  slim.set_esrisymboljson(model::EsriSymbolJsonString(col, values));
  return FoundSlimFeature{std::move(slim), std::move(found.Coll)};
}

Result<LookupResult> Lookup(const SyncDbs& dbs, std::string_view global_id,
                            std::string_view collection) {
  ASSIGN_OR_RETURN(FoundFeature found, PBFeatureForGlobalIDParams(dbs, global_id, collection));
  // The absent feature gets an error kind of its own, which a caller can tell from a failed read
  // with As<EmptyResult>().
  if (!found.Feature) {
    return NewEmptyResult(Sprintf("struct feature for %v %v not found", global_id, collection));
  }
  // Needs found.Coll, so it comes before the return that moves the pointer away.
  ASSIGN_OR_RETURN(model::LayerInfoPtr info, found.Coll->Info());
  return LookupResult{*std::move(found.Feature), std::move(found.Coll), std::move(info)};
}

Result<std::string> StringValue(const SyncDbs& dbs, std::string_view global_id,
                                std::string_view collection, std::string_view attribute) {
  ASSIGN_OR_RETURN(const LookupResult found, Lookup(dbs, global_id, collection));
  ASSIGN_OR_RETURN(const std::optional<std::string> text,
                   model::StringValueForAttrName(*found.Coll, found.Feature.values(), attribute));
  // A stored empty text and no value look the same to the caller.
  return text.value_or("");
}

Result<double> DoubleValue(const SyncDbs& dbs, std::string_view global_id,
                           std::string_view collection, std::string_view attribute) {
  ASSIGN_OR_RETURN(const LookupResult found, Lookup(dbs, global_id, collection));
  ASSIGN_OR_RETURN(const std::optional<double> number,
                   model::DoubleValueForAttrName(*found.Coll, found.Feature.values(), attribute));
  // Likewise a stored 0 and no value.
  return number.value_or(0);
}

Result<bool> FeatureExists(const SyncDbs& dbs, const featurelayer::FeatureAttributes* attributes,
                           std::string_view collection) {
  // Comes before the null check: with an unknown collection and null attributes, the caller gets
  // the collection's error.
  ASSIGN_OR_RETURN(const auto client, dbs.GetSyncDb(collection));
  if (attributes == nullptr) return Errorf("nil attributes");
  ASSIGN_OR_RETURN(const auto col, store::RequireCollection(client->db()));
  const std::string* global_id = featurelayer::GetValue(*attributes, col->GlobalIdField).IfText();
  // An id that is not text matches nothing: the integer 7 does not find a feature stored under
  // "7".
  if (global_id == nullptr) return false;
  ASSIGN_OR_RETURN(const auto feature, client->db().GetFeatureForGlobalId(*global_id));
  return feature.has_value();
}

Result<PBFeaturesByGlobalId> BatchGetFeaturesForGlobalIDs(const Context& ctx, const SyncDbs& dbs,
                                                          std::span<const std::string> global_ids,
                                                          std::string_view collection,
                                                          std::string_view language) {
  // Answers before the collection is looked up, so an unknown collection is no error when no ids
  // are asked for.
  if (global_ids.empty()) return PBFeaturesByGlobalId{};
  ASSIGN_OR_RETURN(const auto client, dbs.GetSyncDb(collection), "unable to find collection %v",
                   collection);
  // An id that is not stored gets no row and no error: of a, b and 7 with b absent, two entries
  // come back.
  ASSIGN_OR_RETURN(auto rows, client->db().GetFeaturesForGlobalIds(ctx, global_ids),
                   "unable to batch fetch features from %v", collection);
  ASSIGN_OR_RETURN(const auto col, store::RequireCollection(client->db()),
                   "unable to fetch collection");
  return Present(*col, std::move(rows), language);
}

}  // namespace ovra::syncfeatures
