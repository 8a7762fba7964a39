// One feature class of an organisation's data: its fields, styles and layer document.
//
// The class itself only answers questions about its definition. What is done with a feature of the
// collection is done by free functions that take the collection first, in files by concern:
//
//   collection/read_values.h    typed reading of attribute values
//   collection/value_texts.h    values as text, and comparison of value sets
//   collection/new_feature.h    blank features and missing entries
//   collection/attribute_map.h  values to and from maps by attribute name
//   collection/translate.h      field definitions in the user's language
//   logic/write_values.h        typed writing, followed by the set-value rules
//   logic/field_logic.h         visibility, requiredness and validation rules
//   validation/form.h           the check of a whole form before it is handed in
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error/error.h"
#include "model/featurelayer/layer_info.h"
#include "schema/messages/messages.h"

namespace ovra::model {

// Everything that is stored about a collection.
struct CollectionRecord {
  std::string Name;           // The key by which configuration, databases and callers name it.
  std::string GlobalIdField;  // The attribute that holds each feature's global id.
  // `fieldId` is the styling attribute. Each entry pairs a style id (its `fieldId`) with that
  // attribute's value for the style.
  std::optional<pb::PBStyles> Styles;
  pb::PBFields Fields;
  pb::PBGeometryType GeometryType{};
  std::string RawInfoJson;    // The layer document as JSON text.
  int64_t ObjectVersion = 0;  // The version of this definition.
};

class Collection;
using CollectionPtr = std::shared_ptr<const Collection>;
using LayerInfoPtr = std::shared_ptr<const featurelayer::FeatureLayerInfo>;

Result<LayerInfoPtr> ParseLayerInfo(std::string_view json);

// Whether a lookup by name also accepts the name with a leading "_" added or taken away.
enum class Underscore { kExact, kOptional };

// An immutable CollectionRecord with indexed fields and a layer document that is parsed once. Any
// number of threads may share it. To change a definition, copy the record and create a new one.
//
// Field pointers point into `Fields` and live as long as the collection. Where several fields share
// a name or an id, the first wins.
class Collection : public CollectionRecord {
 public:
  static CollectionPtr Create(CollectionRecord record);

  Collection(const Collection&) = delete;
  Collection& operator=(const Collection&) = delete;

  // The layer document. A local development configuration server's definition of this collection
  // takes the place of `RawInfoJson` in all of these (see local_definitions.h).

  // The parsed document, never null, or the JSON reader's error. Cheap enough to ask per feature.
  // The document is shared: copy it to change it.
  Result<LayerInfoPtr> Info() const;
  // As Info(), but null when the document does not parse.
  LayerInfoPtr CachedInfo() const;
  std::string RawJSON() const;

  struct InfoAndJson {
    LayerInfoPtr info;
    std::string json;
  };
  // The document with the text it was parsed from. An empty text is logged as a failure.
  Result<InfoAndJson> FeatureLayerInfo() const;

  // The type of the document's data source; "sync" unless it names one.
  Result<std::string> DataSourceType() const;

  // Whether the document (not `Fields`) has such a field; false when it does not parse.
  bool ContainsField(std::string_view name) const;
  bool ContainsFieldFold(std::string_view name) const;

  // The fields that the renderer reads, and the global-id field.
  Result<std::vector<const pb::PBField*>> RequiredFields() const;

  // `Fields`, or with a local configuration server the fields of Info(). Never null; valid while
  // both the pointer and the collection are held.
  std::shared_ptr<const pb::PBFields> EffectiveFields() const;

  // Queries of `Fields`. Lookups by exact name and by id take constant time.

  // Null when there is none.
  const pb::PBField* FieldForName(std::string_view name,
                                  Underscore underscore = Underscore::kExact) const;
  const pb::PBField* FieldForId(int32_t field_id) const;

  // A name that no field has is a NoOpError, which callers that work across collections with
  // different fields treat as nothing to report. The Fold form ignores letter case.
  Result<int32_t> IdForAttributeName(std::string_view name) const;
  Result<int32_t> IdForAttributeNameFold(std::string_view name) const;

  Result<pb::PBField::Type> AttrTypeForId(int32_t field_id) const;

  // All but the system attributes, whose names begin with "_".
  std::vector<const pb::PBField*> VisibleFields() const;
  std::vector<const pb::PBField*> FieldsForPrefix(std::string_view prefix) const;

  // The fields that have set-value rules, in order. Every write of a value runs these.
  const std::vector<const pb::PBField*>& FieldsWithSetValueRules() const { return ruled_fields_; }

 private:
  explicit Collection(CollectionRecord record);

  const Result<LayerInfoPtr>& StoredInfo() const;

  std::unordered_map<std::string_view, const pb::PBField*> fields_by_name_;
  std::unordered_map<int32_t, const pb::PBField*> fields_by_id_;
  std::vector<const pb::PBField*> ruled_fields_;

  // Parsed on first use: most collections of an organisation are opened and never looked at.
  mutable std::once_flag parse_once_;
  mutable Result<LayerInfoPtr> stored_info_;
};

}  // namespace ovra::model
