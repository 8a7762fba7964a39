// Collections and attribute values for tests. A mistake in the arguments ends the process.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/value/value.h"
#include "model/collection/collection.h"
#include "model/featurelayer/layer_info.h"
#include "schema/messages/messages.h"

namespace ovra::fixture {

struct FieldSpec {
  std::string name;
  std::string type = "String";  // What follows "esriFieldType": "Integer", "Double", "Table"...
  std::string more = "";        // Further JSON members, which override: R"("nullable": false)".
};

// The document of a polygon layer with these fields, numbered from 1, followed by the global-id
// field "_globalId". Fields are editable and nullable, and their alias is their name.
featurelayer::FeatureLayerInfo LayerWith(const std::vector<FieldSpec>& fields,
                                         std::string_view name = "Stand");

// Named like the layer, with version 1.
model::CollectionPtr CollectionOf(const featurelayer::FeatureLayerInfo& info);
model::CollectionPtr CollectionFromJson(std::string_view layer_json);
model::CollectionPtr CollectionWith(const std::vector<FieldSpec>& fields,
                                    std::string_view name = "Stand");

// One entry per field, holding the given attributes as they are, whatever the field's type: texts,
// integers, doubles, Bytes, a TextList, or a map as a table. The others hold no value.
pb::PBValues ValuesOf(const model::Collection& col, const ValueMap& attributes = {});

// The reverse, for one attribute: null when it has no value.
Value StoredValue(const model::Collection& col, const pb::PBValues& values, std::string_view name);

}  // namespace ovra::fixture
