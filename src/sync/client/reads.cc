/*
 * Builds lists of features for display, finds the extent of a value's features, queries the server
 * directly and reads stored counters. Both kinds of list start from Describe, which fills in the
 * collection's name, fields and sections from the stored record; the rows are then added from the
 * database or from the server's answer. Local rows are trimmed, completed and titled on the way,
 * while server rows are passed on as they came. None of these functions writes to the database.
 */
#include "sync/client/reads.h"

#include <utility>

#include "base/log/failure.h"
#include "base/log/log.h"
#include "base/task/timer.h"
#include "base/text/parse.h"
#include "model/collection/new_feature.h"
#include "model/collection/translate.h"
#include "model/presentation/styles.h"
#include "model/presentation/titles.h"
#include "model/stored/convert.h"
#include "store/queries/collection_reads.h"

namespace ovra::syncclient {
namespace {

// The limit itself is still listed: a blob of 1000 bytes stays and one of 1001 is dropped.
constexpr size_t kMaxListedBlobBytes = 1000;

// Turns a missing record into an error, so that callers can dereference the result without a null
// check.
Result<model::CollectionPtr> RequireRecord(const store::Reader& db) {
  ASSIGN_OR_RETURN(model::CollectionPtr record, db.GetTheCollection(),
                   "unable to fetch collection");
  if (!record) return Errorf("unable to fetch collection: none is stored in %v", db.DbPath());
  return record;
}

void DropLargeBlobs(pb::PBValues& values) {
  for (pb::PBValue& entry : *values.mutable_values()) {
    // An entry of another type has an empty blobval(), so it always passes here.
    if (entry.blobval().size() <= kMaxListedBlobBytes) continue;
    log::Debugf("Skipping len %v blob value for field %v", entry.blobval().size(), entry.fieldid());
    // Only the value goes. The entry keeps its field id, so the field is still listed, without a
    // value.
    entry.clear_value();
  }
}

// Blobs are dropped and missing fields added while the row still owns its values. The row is then
// moved from, so titles and symbol are worked out from the feature's own copy.
pb::PBSlimFeature ToListed(model::DBFeature row, const model::Collection& record,
                           const model::FeatureTitles& titles) {
  DropLargeBlobs(row.Values);
  model::AddingMissingFields(record, row.Values);
  pb::PBSlimFeature feature = model::ToPbSlim(std::move(row));
  const pb::PBValues& values = feature.values();
  feature.set_title(titles.Title(values));
  feature.set_subtitle(titles.Subtitle(values));
  feature.set_esrisymboljson(model::EsriSymbolJsonString(record, values));
  return feature;
}

// A list without features.
pb::PBFeatures Describe(const model::Collection& record, const featurelayer::FeatureLayerInfo& info,
                        std::string_view language) {
  pb::PBFeatures list;
  list.set_collectionname(record.Name);
  list.set_geometrytype(record.GeometryType);
  *list.mutable_fields() = record.Fields;
  // The display field stays unset when the layer names one that the record does not have.
  if (const pb::PBField* field = record.FieldForName(info.DisplayField)) {
    *list.mutable_displayfield() = *field;
  }
  *list.mutable_sections() = model::NewPBFieldSectionsFromFeatureLayerInfo(info, language);
  return list;
}

}  // namespace

Result<pb::PBFeatures> GetFeaturesForGeometries(const store::Reader& db, store::DBGeometries rows,
                                                std::string_view language) {
  const task::Timer timer("GetFeatures");
  ASSIGN_OR_RETURN(const model::CollectionPtr record, RequireRecord(db));
  ASSIGN_OR_RETURN(model::DBFeatures features, db.getFeaturesForGeometries({}, std::move(rows)),
                   "unable to fetch values");

  // A layer document that cannot be read does not cost the caller the rows: the list goes on with
  // default layer info. ServerQuery is stricter and returns the error.
  Result<model::LayerInfoPtr> info = record->Info();
  if (!info) {
    log::Warnf("Unable to get info for %v: %v", record->Name, info.error());
    info = std::make_shared<const featurelayer::FeatureLayerInfo>();
  }
  pb::PBFeatures list = Describe(*record, **info, language);
  // Made once for the whole list and shared by all its rows.
  const model::FeatureTitles titles(*record, language);
  for (model::DBFeature& row : features) {
    *list.add_features() = ToListed(std::move(row), *record, titles);
  }
  timer.InformIfMoreThan(10ms);
  return list;
}

std::optional<geometry::Extent> ExtentForKeyValue(const store::Reader& db,
                                                  std::string_view field_name,
                                                  std::string_view value, double buffer) {
  // A failed read and a missing record both become null here, and both end in no extent.
  const model::CollectionPtr record = db.GetTheCollection().value_or(nullptr);
  if (!record) {
    log::Warn("Unable to get the collection for");
    return std::nullopt;
  }
  // An unknown field name becomes -1, which ends the search before the store is asked.
  const int32_t field_id = record->IdForAttributeName(field_name).value_or(-1);
  if (field_id < 0) {
    log::Warnf("Unable to get fieldName %v for %v", field_name, record->Name);
    return std::nullopt;
  }
  const auto extent = store::GetExtentForGeometries(db, field_id, value, buffer);
  if (!extent) {
    log::Warnf("Unable to get value %v for fieldName %v for %v: %v", value, field_name,
               record->Name, extent.error());
    return std::nullopt;
  }
  return *extent;
}

Result<pb::PBFeatures> ServerQuery(const Context& ctx, const SyncClientDatabase& client,
                                   const pb::PBSyncInputFilter& filter) {
  ASSIGN_OR_RETURN(const std::string client_id, client.db().GetClientId());
  pb::PBSyncInput input;
  input.set_collection(client.Collection);
  *input.mutable_filter() = filter;
  // The suffix keeps this query apart from the device's own syncs: client "c1" asks as
  // "c1_server_query".
  input.set_clientid(client_id + "_server_query");
  ASSIGN_OR_RETURN(pb::PBSyncOutput output, client.Server->PerformSync(ctx, input));

  // Read only after the exchange, so a database without a record fails here even though the server
  // has answered.
  ASSIGN_OR_RETURN(const model::CollectionPtr record, RequireRecord(client.db()));
  ASSIGN_OR_RETURN(const model::LayerInfoPtr info, record->Info());
  pb::PBFeatures list = Describe(*record, *info, "");
  *list.mutable_features() = std::move(*output.mutable_features());
  return list;
}

// Only a key that is absent counts as 0. Text that is no number is an error, so a damaged counter
// does not silently start again from zero.
Result<int64_t> GetAtomicInt(const store::Reader& db, std::string_view key) {
  ASSIGN_OR_RETURN(const std::optional<store::KeyValue> stored, db.ValueForKey(key));
  if (!stored) {
    log::Infof("Value not found in db, returning 0 for first atomic int in coll %s", key);
    return 0;
  }
  const Result<int64_t> number = text::ParseInt(stored->value);
  if (!number) {
    return log::Failuref(number.error(), "Unable to get atomic int for %v, parse failed", key);
  }
  return number;
}

}  // namespace ovra::syncclient
