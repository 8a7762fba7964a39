/*
 * Answers questions about one collection from two sources: the field list of its record and the
 * layer document, which is JSON. The constructor indexes the field list once, and lookups by name
 * or id use those indexes or walk the list. The document is parsed on first need and kept, but a
 * local definition for the collection's name takes precedence each time it is asked for. Field
 * pointers handed out lead into the collection itself, so they are good only as long as it lives.
 */
#include "model/collection/collection.h"

#include <algorithm>
#include <utility>

#include "base/error/kinds.h"
#include "base/log/failure.h"
#include "base/log/log.h"
#include "base/text/unicode.h"
#include "base/value/json.h"
#include "model/collection/fields.h"
#include "model/collection/from_layer_info.h"
#include "model/collection/local_definitions.h"

namespace ovra::model {
namespace {

// A no-op error, unlike the plain one that AttrTypeForId gives, so callers can tell the two apart
// by kind.
Error UnknownAttribute(const Collection& col, std::string_view name) {
  return NewNoOpError(Sprintf("unknown attribute '%v' in collection '%v'", name, col.Name));
}

// Whether `underscored` is "_" followed by `plain`.
bool IsUnderscored(std::string_view underscored, std::string_view plain) {
  // Exactly one leading underscore is taken off: "_area" matches "area", but "__area" does not.
  return underscored.starts_with('_') && underscored.substr(1) == plain;
}

// Looks in the layer document, not in the record's field list. A document that cannot be read is
// logged and counts as not having the field.
bool DocumentHasField(const Collection& col, std::string_view name, bool ignore_case) {
  const Result<LayerInfoPtr> info = col.Info();
  if (!info) {
    log::Warnf("Unable to fetch info for field name %v: %v", name, info.error());
    return false;
  }
  return std::ranges::any_of((*info)->Fields, [&](const featurelayer::Field& field) {
    return ignore_case ? text::EqualFold(field.Name, name) : field.Name == name;
  });
}

}  // namespace

Result<LayerInfoPtr> ParseLayerInfo(std::string_view json) {
  ASSIGN_OR_RETURN(auto info, ParseJson<featurelayer::FeatureLayerInfo>(json));
  return std::make_shared<const featurelayer::FeatureLayerInfo>(std::move(info));
}

CollectionPtr Collection::Create(CollectionRecord record) {
  return CollectionPtr(new Collection(std::move(record)));
}

Collection::Collection(CollectionRecord record) : CollectionRecord(std::move(record)) {
  // The indexes hold pointers into Fields, so Fields must not change after this. With a repeated
  // name or id the first field stays in the index.
  for (const pb::PBField& field : Fields.fields()) {
    fields_by_name_.try_emplace(field.name(), &field);
    fields_by_id_.try_emplace(field.fieldid(), &field);
    // A rule can be given in the single member or in the list; either is enough.
    if (field.logic().has_setvalueif() || !field.logic().setvalueifs().empty()) {
      ruled_fields_.push_back(&field);
    }
  }
}

const Result<LayerInfoPtr>& Collection::StoredInfo() const {
  // Threads that ask at the same time wait for one parse. A failure is kept as well, so bad JSON
  // is not parsed again.
  std::call_once(parse_once_, [this] { stored_info_ = ParseLayerInfo(RawInfoJson); });
  return stored_info_;
}

Result<LayerInfoPtr> Collection::Info() const {
  const auto local = LocalDefinitionFor(Name);
  // With a local definition the stored JSON is not even parsed, so an error in it does not matter
  // here.
  return local ? local->info : StoredInfo();
}

// Turns a failure into a null pointer, without a log line; callers must test for it.
LayerInfoPtr Collection::CachedInfo() const { return Info().value_or(nullptr); }

std::string Collection::RawJSON() const {
  const auto local = LocalDefinitionFor(Name);
  return local ? local->json : RawInfoJson;
}

Result<Collection::InfoAndJson> Collection::FeatureLayerInfo() const {
  // Looked up once for both halves of the answer. Separate calls of Info and RawJSON would each
  // look it up, and might pair a document with the JSON of another.
  const auto local = LocalDefinitionFor(Name);
  const std::string& json = local ? local->json : RawInfoJson;
  // Tested before parsing, so that a missing document gets its own message instead of a JSON
  // error.
  if (json.empty()) return log::FailureMsgf("Collection missing info JSON");
  ASSIGN_OR_RETURN(LayerInfoPtr info, local ? local->info : StoredInfo());
  return InfoAndJson{std::move(info), json};
}

Result<std::string> Collection::DataSourceType() const {
  ASSIGN_OR_RETURN(const LayerInfoPtr info, Info(), "unable to get datasource");
  // A document without a data source, or with an empty type, counts as "sync".
  if (info->DataSource && !info->DataSource->Type.empty()) return info->DataSource->Type;
  return "sync";
}

bool Collection::ContainsField(std::string_view name) const {
  return DocumentHasField(*this, name, /*ignore_case=*/false);
}

bool Collection::ContainsFieldFold(std::string_view name) const {
  return DocumentHasField(*this, name, /*ignore_case=*/true);
}

Result<std::vector<const pb::PBField*>> Collection::RequiredFields() const {
  ASSIGN_OR_RETURN(const LayerInfoPtr info, Info());
  // Belongs to the document that `info` keeps alive, so the reference holds to the end of the
  // function.
  const featurelayer::Renderer& renderer = info->DrawingInfo.Renderer;
  std::vector<const pb::PBField*> required;
  for (const pb::PBField& field : Fields.fields()) {
    const std::string& name = field.name();
    // Must come before the comparisons: an empty name would equal a renderer field that is left
    // empty and be taken as required.
    if (name.empty()) {
      log::Warnf("Found empty field name for field %v in %v", field.fieldid(), Name);
    } else if (name == renderer.Field1 || name == renderer.Field2 || name == renderer.Field3 ||
               name == GlobalIdField) {
      required.push_back(&field);
    }
  }
  return required;
}

std::shared_ptr<const pb::PBFields> Collection::EffectiveFields() const {
  // Owns nothing: the collection does.
  const std::shared_ptr<const pb::PBFields> stored(std::shared_ptr<void>(), &Fields);
  // The stored list is also the answer to each failure below, so callers always get a list. That
  // pointer does not keep the collection alive, while a list built from the local document belongs
  // to its holder.
  if (!LocalConfigServerInUse()) return stored;

  const Result<LayerInfoPtr> info = Info();
  if (!info) {
    log::Warnf("Unable to get local layer info for %v: %v", Name, info.error());
    return stored;
  }
  Result<pb::PBFields> fields = NewPBFieldsFromFeatureLayerInfo(**info);
  if (!fields) {
    log::Warnf("Unable to build local fields for %v: %v", Name, fields.error());
    return stored;
  }
  return std::make_shared<const pb::PBFields>(*std::move(fields));
}

const pb::PBField* Collection::FieldForName(std::string_view name, Underscore underscore) const {
  if (underscore == Underscore::kExact) {
    const auto found = fields_by_name_.find(name);
    return found != fields_by_name_.end() ? found->second : nullptr;
  }
  // Walks the list in field order and takes the first of three matches: equal, or one name with an
  // underscore more than the other. With "_area" listed before "area", asking for "area" gives
  // "_area".
  for (const pb::PBField& field : Fields.fields()) {
    const std::string& own = field.name();
    if (own == name || IsUnderscored(own, name) || IsUnderscored(name, own)) return &field;
  }
  return nullptr;
}

const pb::PBField* Collection::FieldForId(int32_t field_id) const {
  const auto found = fields_by_id_.find(field_id);
  return found != fields_by_id_.end() ? found->second : nullptr;
}

Result<int32_t> Collection::IdForAttributeName(std::string_view name) const {
  if (const pb::PBField* field = FieldForName(name)) return field->fieldid();
  return UnknownAttribute(*this, name);
}

Result<int32_t> Collection::IdForAttributeNameFold(std::string_view name) const {
  // No index ignores case, so this walks the list; of names that differ only in case the first
  // wins.
  for (const pb::PBField& field : Fields.fields()) {
    if (text::EqualFold(field.name(), name)) return field.fieldid();
  }
  return UnknownAttribute(*this, name);
}

Result<pb::PBField::Type> Collection::AttrTypeForId(int32_t field_id) const {
  if (const pb::PBField* field = FieldForId(field_id)) return field->type();
  return Errorf("unknown attribute %d", field_id);
}

std::vector<const pb::PBField*> Collection::VisibleFields() const {
  std::vector<const pb::PBField*> visible;
  // Keeps the order of the field list.
  for (const pb::PBField& field : Fields.fields()) {
    if (!IsSystemField(field)) visible.push_back(&field);
  }
  return visible;
}

std::vector<const pb::PBField*> Collection::FieldsForPrefix(std::string_view prefix) const {
  return FieldsWithPrefix(Fields, prefix);
}

}  // namespace ovra::model
