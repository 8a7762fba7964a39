// Saves features that come in another form than the stored one: as ArcGIS features, or as records.
#pragma once

#include <string_view>

#include "base/error/error.h"
#include "base/value/ref.h"
#include "model/agsfeature/feature.h"
#include "model/collection/collection.h"
#include "model/stored/feature_database.h"
#include "store/features/writer.h"

namespace ovra::store {

// The feature is in EPSG:25833 and carries its global id as an attribute. A null collection means
// the database's.
Status InsertAgsFeature(Writer& db, const model::Feature& feature, model::CollectionPtr collection,
                        std::string_view client_id);

// These save in order and stop at the first failure; the features before it stay saved.
model::SavedFeatures PersistFeatures(Writer& db, const model::Features& features,
                                     std::string_view client_id);
// An update changes only what it sends: a stored feature keeps the attributes that the update
// leaves out, and its geometry when the update has none. A feature not stored is saved as sent.
model::SavedFeatures UpdateFeatures(Writer& db, const model::Features& features,
                                    std::string_view client_id);
Status HandleUpdatesAndAdds(Writer& db, const model::Features& features,
                            const model::CollectionPtr& collection, std::string_view client_id);

// Saves a record whose JSON keys are attribute names, as a change of the file's own client.
Status InsertModelNoGeom(Writer& db, ConstRef record, std::string_view global_id);

}  // namespace ovra::store
