// Builds a collection, its field definitions and its styles from a layer document.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "model/collection/collection.h"
#include "model/featurelayer/layer_info.h"
#include "schema/messages/messages.h"

namespace ovra::model {

// Fails on a repeated field id, a geometry type other than point, polyline and polygon, and a
// renderer that does not fit its field. `RawInfoJson` becomes the document written anew, so keys
// that the document's records do not know are not kept.
Result<CollectionPtr> NewCollectionFromFeatureLayerInfo(const featurelayer::FeatureLayerInfo& info,
                                                        std::string name, int64_t object_version);

// All fields, sorted by "sortix" where that is above 0 and else by field id. A document without
// field ids gets them by position.
Result<pb::PBFields> NewPBFieldsFromFeatureLayerInfo(const featurelayer::FeatureLayerInfo& info);

// One field on its own: without symbols for its choices, table columns or table group.
pb::PBField NewPBFieldFromField(const featurelayer::Field& field);

// The way back, without domain, logic, length, columns and translations.
featurelayer::Field ToField(const pb::PBField& field);

// How a field of the type named "esriFieldType..." is stored. An unknown name is stored as text.
pb::PBField::Type SqliteType(std::string_view field_type);

// The type of the field that the renderer draws by; none when it names no field.
std::optional<pb::PBField::Type> GetPBField_TypeForFeatureLayerInfo(
    const featurelayer::FeatureLayerInfo& info);

// One style per unique value of the renderer, or none for a layer that is not styled. `fields` are
// the document's; they are built here when not given.
Result<std::optional<pb::PBStyles>> NewPBStylesFromFeatureLayerInfo(
    const featurelayer::FeatureLayerInfo& info, const pb::PBFields* fields = nullptr);

// The entry's value as the render field's type, under its position as the style id.
Result<pb::PBValue> NewStylePBValueForUniqueValueInfos(pb::PBField::Type render_field_type,
                                                       const featurelayer::UniqueValueInfos& entry,
                                                       int32_t position);

}  // namespace ovra::model
