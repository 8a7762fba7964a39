/*
 * Builds the full, editable message of one feature, from a stored row, as a blank, or from a
 * template; nothing is written to a database. All three go through WithDefinitions(), which joins
 * geometry and values to the collection's field definitions in the caller's language, while titles
 * and symbol are added only to stored rows. The lookup reads a row's geometry and values in one
 * snapshot. The two NewFeature() overloads differ in where the collection and the clock come from
 * and share the rest.
 */
#include "sync/features/by_global_id.h"

#include <utility>

#include "base/log/log.h"
#include "base/text/oqstring.h"
#include "model/collection/new_feature.h"
#include "model/collection/read_values.h"
#include "model/collection/translate.h"
#include "model/logic/write_values.h"
#include "model/presentation/styles.h"
#include "model/presentation/templates.h"
#include "model/presentation/titles.h"
#include "model/stored/convert.h"

namespace ovra::syncfeatures {
namespace {

// Takes the slim feature by value and moves its geometry and values out; nothing else in it is
// carried over.
pb::PBFeature WithDefinitions(pb::PBSlimFeature slim, const model::Collection& col,
                              std::string_view language) {
  pb::PBFeature feature;
  *feature.mutable_geometry() = std::move(*slim.mutable_geometry());
  *feature.mutable_values() = std::move(*slim.mutable_values());
  *feature.mutable_fields() = model::TranslateFields(col, language);
  feature.set_geometrytype(col.GeometryType);
  return feature;
}

pb::PBFeature Presented(model::DBFeature row, const model::Collection& col,
                        std::string_view language) {
  // Has to come before the conversion, which moves the row away. From there on the values are read
  // from the message.
  model::AddingMissingFields(col, row.Values);
  pb::PBFeature feature = WithDefinitions(model::ToPbSlim(std::move(row)), col, language);
  const pb::PBValues& values = feature.values();
  feature.set_title(model::Title(col, language, values));
  feature.set_subtitle(model::Subtitle(col, language, values));
  feature.set_esrisymboljson(model::EsriSymbolJsonString(col, values));
  return feature;
}

// An unknown id gives nullopt and no error, so that the caller can choose between an empty answer
// and a blank feature. Of several rows with the id, the first is used.
Result<std::optional<model::DBFeature>> ReadRow(const store::Reader& view,
                                                const std::string& global_id,
                                                std::string_view collection) {
  ASSIGN_OR_RETURN(store::DBGeometries rows, view.GetGeometriesByGlobalIds({&global_id, 1}));
  if (rows.empty()) return std::nullopt;
  if (rows.size() > 1) {
    log::Warnf("Found %v geometries for %v in col %v, expected 1", rows.size(), global_id,
               collection);
  }
  // Two levels: a failed read is an error, while a geometry without stored values gives a feature
  // with empty ones.
  auto values = view.GetValues(rows.front().GeometryId);
  if (!values) return Errorf("unable to fetch values for %v", global_id);
  return model::DBFeature{std::move(rows.front()), std::move(*values).value_or(pb::PBValues())};
}

void StampCreator(const model::Collection& col, const NewFeatureOptions& options,
                  const Clock& clock, pb::PBValues& values) {
  const std::pair<std::string_view, Value> stamps[] = {{"createdBy", options.CreatorName},
                                                       {"_createdBy", options.ClientId},
                                                       {"_createdDate", oqtime::EpochD(clock)}};
  for (const auto& [name, value] : stamps) {
    // Collections need not have these fields: one with just `_createdBy` gets that stamp alone. A
    // stamp that cannot be set is logged and does not stop the new feature.
    if (!col.FieldForName(name)) continue;
    if (const Status set = model::SetValueForAttrName(col, values, name, value); !set) {
      log::Warnf("Unable to set %v in %v: %v", name, col.Name, set.error());
    }
  }
}

Status BeginNewFeature(std::string_view collection, const NewFeatureOptions& options) {
  log::Debugf("NewFeature(collection: %v, templateName: %v, clientID %v, useGlobalID %v)",
              collection, options.TemplateName, text::ClientIdForLog(options.ClientId),
              options.GlobalId);
  if (options.ClientId.empty()) return Errorf("client_syncClientDatabase id not set");
  return {};
}

Result<pb::PBFeature> FromTemplate(const model::Collection& col, const NewFeatureOptions& options,
                                   const Clock& clock) {
  ASSIGN_OR_RETURN(pb::PBSlimFeature blank,
                   model::NewFeatureWithTemplateName(col, options.TemplateName, options.GlobalId));
  // The id is read back from the values, because options.GlobalId may be empty and a random one
  // used instead. The geometry gets the same id, or an empty one if none can be read.
  const Result<std::string> global_id = model::GlobalIdFromValues(col, blank.values());
  if (global_id) {
    log::Infof("GlobalID sat to %v", *global_id);
  } else {
    log::Warnf("Unable to get globalID from values in %v: %v", col.Name, global_id.error());
  }
  blank.mutable_geometry()->set_globalid(global_id.value_or(""));

  pb::PBFeature feature = WithDefinitions(std::move(blank), col, options.Language);
  pb::PBEditConfig& edit = *feature.mutable_editconfig();
  edit.set_caneditattributes(true);
  edit.set_candelete(true);
  edit.set_caneditgeometry(true);
  edit.set_objectnotyetpersisted(true);
  // Stamps the message's own values, as those of `blank` were moved into it above.
  StampCreator(col, options, clock, *feature.mutable_values());
  return feature;
}

}  // namespace

Result<FoundFeature> PBFeatureForGlobalIDParams(const SyncDbs& dbs, std::string_view global_id,
                                                std::string_view collection,
                                                const PBFeatureParms& parms) {
  const auto client = dbs.GetSyncDb(collection);
  if (!client) return Errorf("unable to find collection %v: %v", collection, client.error());
  const store::Database& db = (*client)->db();
  // One snapshot for both reads, so a write in between cannot pair a geometry with values of
  // another moment.
  ASSIGN_OR_RETURN(auto row, db.Snapshot("PBFeatureForGlobalID", [&](const store::Reader& view) {
    return ReadRow(view, std::string(global_id), collection);
  }));
  const model::CollectionPtr col = db.GetTheCollection().value_or(nullptr);
  if (!col) return Errorf("unable to fetch collection");

  // Without a row, CreateNew decides: false leaves Feature empty but still hands over the
  // collection.
  if (row) return FoundFeature{Presented(*std::move(row), *col, parms.Language), col};
  if (!parms.CreateNew) return FoundFeature{.Coll = col};
  log::Debugf("Creating new geometry found for %v/%v", global_id, collection);
  return FoundFeature{WithDefinitions(model::NewFeature(*col, global_id), *col, parms.Language),
                      col};
}

Result<pb::PBFeature> NewFeature(const SyncDbs& dbs, std::string_view collection,
                                 const NewFeatureOptions& options) {
  // Checked before the lookup, so a missing client id is reported even if the collection is
  // unknown too.
  RETURN_IF_ERROR(BeginNewFeature(collection, options));
  ASSIGN_OR_RETURN(const model::CollectionPtr col, dbs.CollectionNamed(collection));
  return FromTemplate(*col, options, dbs.clock());
}

Result<pb::PBFeature> NewFeature(const model::Collection& col, const NewFeatureOptions& options,
                                 const Clock& clock) {
  RETURN_IF_ERROR(BeginNewFeature(col.Name, options));
  return FromTemplate(col, options, clock);
}

}  // namespace ovra::syncfeatures
