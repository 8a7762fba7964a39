/*
 * Turns a layer document into the stored form of a collection, and single stored fields back into
 * document fields. The fields are built first, because the styles refer to their styling attribute
 * by the field id settled there. Tables of names and enum values drive the conversions, and each
 * caller decides what an unknown name means. An error at any step ends the whole build, so no
 * half-filled collection is returned.
 */
#include "model/collection/from_layer_info.h"

#include <algorithm>
#include <span>
#include <unordered_set>
#include <utility>

#include "base/log/failure.h"
#include "base/log/log.h"
#include "base/text/parse.h"
#include "base/value/json.h"
#include "base/value/number.h"
#include "model/collection/fields.h"
#include "model/collection/logic_messages.h"

namespace ovra::model {
namespace {

using featurelayer::FeatureLayerInfo;
using featurelayer::Field;

// What the document calls a value of an enum.
template <typename Enum>
struct Named {
  std::string_view name;
  Enum value;
};

// The first name of each type is the one that is written.
constexpr Named<pb::PBField::Type> kFieldTypes[] = {
    {"esriFieldTypeString", pb::PBField::STRING},
    {"esriFieldTypeRaster", pb::PBField::STRING},
    {"esriFieldTypeGUID", pb::PBField::STRING},
    {"esriFieldTypeGlobalID", pb::PBField::STRING},
    {"esriFieldTypeXML", pb::PBField::STRING},
    {"esriFieldTypeInteger", pb::PBField::INT},
    {"esriFieldTypeSmallInteger", pb::PBField::INT},
    {"esriFieldTypeOID", pb::PBField::INT},
    {"esriFieldTypeDouble", pb::PBField::FLOAT},
    {"esriFieldTypeSingle", pb::PBField::FLOAT},
    {"esriFieldTypeDate", pb::PBField::FLOAT},
    {"esriFieldTypeBlob", pb::PBField::BLOB},
    {"esriFieldTypeGeometry", pb::PBField::BLOB},
    {"esriFieldTypeTable", pb::PBField::TABLE},
    {"esriFieldTypeStringList", pb::PBField::STRING_LIST},
};

constexpr Named<pb::PBField::DisplayMode> kDisplayModes[] = {
    {"info", pb::PBField::INFO},
    {"locked", pb::PBField::LOCKED},
    {"editable", pb::PBField::EDITABLE},
};

// A name outside this table fails the collection, unlike an unknown field type, which is stored as
// text.
constexpr Named<pb::PBGeometryType> kGeometryTypes[] = {
    {"esriGeometryPoint", pb::POINT},
    {"esriGeometryPolyline", pb::POLYLINE},
    {"esriGeometryPolygon", pb::POLYGON},
};

constexpr std::string_view kHideEmptyTable = "hidden";

// The match is exact, including letter case. No value means an unknown name: SqliteType then picks
// STRING, the display mode follows the editable flag, and the geometry type becomes an error.
template <typename Enum, size_t N>
std::optional<Enum> ValueOf(const Named<Enum> (&table)[N], std::string_view name) {
  const auto found = std::ranges::find(table, name, &Named<Enum>::name);
  return found != std::end(table) ? std::optional(found->value) : std::nullopt;
}

// Several names can share a value, so a trip there and back may change the name:
// "esriFieldTypeOID" is read as INT and written as "esriFieldTypeInteger". A value without an
// entry gives an empty text.
template <typename Enum, size_t N>
std::string NameOf(const Named<Enum> (&table)[N], Enum value) {
  const auto found = std::ranges::find(table, value, &Named<Enum>::value);
  return std::string(found != std::end(table) ? found->name : "");
}

pb::PBField::DisplayMode DefaultDisplayMode(bool editable) {
  return editable ? pb::PBField::EDITABLE : pb::PBField::INFO;
}

void AddChoices(std::span<const featurelayer::FieldCodedValue> choices,
                google::protobuf::RepeatedPtrField<pb::PBCodedValue>& messages) {
  for (const featurelayer::FieldCodedValue& choice : choices) {
    pb::PBCodedValue& message = *messages.Add();
    message.set_name(choice.Name);
    message.set_value(choice.Value);
    message.set_preferred(choice.Preferred);
    message.set_solo(choice.Solo);
  }
}

// Adds to the plain field what NewPBFieldFromField leaves out. The symbols need the whole
// document, as they are looked up by choice value; suggested values get none.
pb::PBField CompleteField(const FeatureLayerInfo& info, const Field& field) {
  pb::PBField message = NewPBFieldFromField(field);
  for (pb::PBCodedValue& choice : *message.mutable_codedvalues()) {
    choice.set_esrisymboljson(info.EsriSymbolJsonForValue(choice.value()));
  }
  for (const featurelayer::TableColumn& column : field.Columns) {
    pb::PBTableColumn& new_column = *message.add_columns();
    new_column.set_name(column.Name);
    new_column.set_alias(column.Alias);
    new_column.set_type(column.Type);
  }
  message.set_tablegroup(field.TableGroup);
  return message;
}

// The field's position when no field has that id, else the next id after it that none has.
int32_t FreeFieldId(int32_t position, std::unordered_set<int32_t>& used_ids) {
  // `insert` both tests and reserves the id, so two calls cannot return the same one. With
  // document ids 0, 0, 1 the second field starts at position 1, finds it used by the third field
  // and gets 2.
  int32_t id = position;
  while (!used_ids.insert(id).second) ++id;
  return id;
}

// An absent "sortix" is stored as -1 and so falls through to the field id, as does 0. A field with
// sortix 3 and id 9 sorts by 3.
int32_t SortKey(const pb::PBField* field) {
  return field->sortix() > 0 ? field->sortix() : field->fieldid();
}

// Accepts more than integers because a document may write the value of an integer field as a
// fraction or a text: "12" gives 12. The check for text comes before AsText, and a text that does
// not parse ends in the last error.
Result<int64_t> StyleInteger(const Value& value) {
  if (const int64_t* number = value.IfInt()) return *number;
  if (const double* number = value.IfDouble()) return TruncateToInt64(*number);
  if (!value.IfText()) return Errorf("unable to cast value of %v (%T) to int64", value, value);
  if (const Result<int64_t> number = text::ParseInt(value.AsText())) return *number;
  return Errorf("unable to cast value of %v with type %T to int64", value, value);
}

}  // namespace

Result<CollectionPtr> NewCollectionFromFeatureLayerInfo(const FeatureLayerInfo& info,
                                                        std::string name, int64_t object_version) {
  CollectionRecord record{.Name = std::move(name),
                          .GlobalIdField = info.GlobalIdField,
                          .ObjectVersion = object_version};
  ASSIGN_OR_RETURN(record.Fields, NewPBFieldsFromFeatureLayerInfo(info));
  const auto geometry_type = ValueOf(kGeometryTypes, info.GeometryType);
  if (!geometry_type) return Errorf("unknown geometry type %v", info.GeometryType);
  record.GeometryType = *geometry_type;
  // Passing the finished fields keeps the style's field id equal to the one in `record.Fields` and
  // saves building them twice.
  ASSIGN_OR_RETURN(record.Styles, NewPBStylesFromFeatureLayerInfo(info, &record.Fields));
  ASSIGN_OR_RETURN(record.RawInfoJson, ToJson(info));
  return Collection::Create(std::move(record));
}

Result<pb::PBFields> NewPBFieldsFromFeatureLayerInfo(const FeatureLayerInfo& info) {
  pb::PBFields fields;
  std::unordered_set<int32_t> taken_ids;
  // Values are kept by field id, so an id given to a field that has none must be no other's.
  std::unordered_set<int32_t> used_ids;
  // Collects the ids of later fields too, before the first one is handed out; otherwise an early
  // field could be given an id that a later field brings with it.
  for (const Field& field : info.Fields) used_ids.insert(field.FieldId);
  for (const Field& field : info.Fields) {
    pb::PBField message = CompleteField(info, field);
    // `taken_ids` holds the document's ids met so far. A repeated 0 means that ids were left out,
    // so a new one is found; any other repeat is an error, as two fields would share their values.
    // The first field with 0 keeps it, so three fields without ids get 0, 1 and 2.
    if (!taken_ids.insert(field.FieldId).second) {
      if (field.FieldId != 0) {
        return log::FailureMsgf(
            "Field id %d seen before in %v. Make sure info has fieldid set for all fields",
            field.FieldId, info.Name);
      }
      // The number of fields added so far is this field's position in the document. The sort below
      // must therefore wait until every id is settled.
      message.set_fieldid(FreeFieldId(fields.fields_size(), used_ids));
      log::Infof("Info json does not seem to have fieldIds sat, setting field %v to id %v",
                 field.Name, message.fieldid());
    }
    *fields.add_fields() = std::move(message);
  }
  auto& list = *fields.mutable_fields();
  // Sorts the pointers, so no message is copied. Equal keys are possible, for example sortix 2
  // beside a field with id 2 and no sortix, and the stable sort leaves those in document order.
  std::stable_sort(
      list.pointer_begin(), list.pointer_end(),
      [](const pb::PBField* a, const pb::PBField* b) { return SortKey(a) < SortKey(b); });
  return fields;
}

pb::PBField NewPBFieldFromField(const Field& field) {
  pb::PBField message;
  message.set_name(field.Name);
  message.set_type(SqliteType(field.Type));
  message.set_fieldid(field.FieldId);
  message.set_nullable(field.Nullable);
  message.set_editable(field.Editable);
  message.set_alias(field.Alias);
  message.set_notes(field.Notes);
  message.set_section(static_cast<int32_t>(field.Section.value_or(-1)));
  // SortKey relies on an absent value becoming something not above 0.
  message.set_sortix(static_cast<int32_t>(field.SortIx.value_or(-1)));
  message.set_length(static_cast<int32_t>(field.Length.value_or(0)));
  // An empty or unknown mode name falls back to the flag: EDITABLE for an editable field, else
  // INFO.
  message.set_displaymode(
      ValueOf(kDisplayModes, field.DisplayMode).value_or(DefaultDisplayMode(field.Editable)));
  if (field.EmptyTableBehavior == kHideEmptyTable)
    message.set_emptytablebehavior(pb::PBField::HIDE);
  if (field.Domain) {
    AddChoices(field.Domain->CodedValues, *message.mutable_codedvalues());
    AddChoices(field.Domain->SuggestedValues, *message.mutable_suggestedvalues());
    message.set_multiplechoiceseparator(field.Domain->MultipleChoiceSeparator);
  }
  if (field.Logic) *message.mutable_logic() = NewPBLogicFromFieldLogic(*field.Logic);
  *message.mutable_translations() = NewPBTranslations(field.Translations);
  return message;
}

// An absent section or sortix comes out as -1 here, which NewPBFieldFromField reads back as the
// same -1. The empty type of a table, however, is read back as STRING.
Field ToField(const pb::PBField& field) {
  const bool known_mode = pb::PBField::DisplayMode_IsValid(field.displaymode());
  const bool hide_empty = field.emptytablebehavior() == pb::PBField::HIDE;
  return {
      .Name = field.name(),
      // Without its columns a table is no table.
      .Type = field.type() == pb::PBField::TABLE ? "" : NameOf(kFieldTypes, field.type()),
      .Alias = field.alias(),
      .Notes = field.notes(),
      .Nullable = field.nullable(),
      .FieldId = field.fieldid(),
      .Editable = field.editable(),
      .DisplayMode = NameOf(
          kDisplayModes, known_mode ? field.displaymode() : DefaultDisplayMode(field.editable())),
      .Section = field.section(),
      .SortIx = field.sortix(),
      .TableGroup = field.tablegroup(),
      .EmptyTableBehavior = std::string(hide_empty ? kHideEmptyTable : ""),
  };
}

// The log line is the one sign of an unknown name, since callers get an ordinary STRING. An empty
// name takes this path too.
pb::PBField::Type SqliteType(std::string_view field_type) {
  if (const auto type = ValueOf(kFieldTypes, field_type)) return *type;
  log::Infof("Unknown type %v - returning string", field_type);
  return pb::PBField::STRING;
}

std::optional<pb::PBField::Type> GetPBField_TypeForFeatureLayerInfo(const FeatureLayerInfo& info) {
  const Field* field = info.GetFieldByName(info.DrawingInfo.Renderer.Field1);
  if (field == nullptr) return std::nullopt;
  return SqliteType(field->Type);
}

Result<std::optional<pb::PBStyles>> NewPBStylesFromFeatureLayerInfo(const FeatureLayerInfo& info,
                                                                    const pb::PBFields* fields) {
  // Calls itself once with fields built from the same document. The result holds copied values and
  // no pointers, so `built` may end with this block.
  if (fields == nullptr) {
    ASSIGN_OR_RETURN(const pb::PBFields built, NewPBFieldsFromFeatureLayerInfo(info));
    return NewPBStylesFromFeatureLayerInfo(info, &built);
  }
  // Must come before the render field is checked: an unstyled layer need not name one and is no
  // error.
  if (!info.IsStyled()) return std::nullopt;

  const featurelayer::Renderer& renderer = info.DrawingInfo.Renderer;
  const std::optional<pb::PBField::Type> type = GetPBField_TypeForFeatureLayerInfo(info);
  const pb::PBField* field = FieldNamed(*fields, renderer.Field1);
  // The type comes from the document and the id from `fields`, so the render field has to be
  // present in both.
  if (!type || field == nullptr)
    return Errorf("%v missing render field type for styles", info.Name);

  pb::PBStyles styles;
  // This is a real field id, whereas `fieldid` in the entries below is a style id. That one is the
  // number of styles added before it, so the first entry gets 0 and the second 1.
  styles.set_fieldid(field->fieldid());
  for (const featurelayer::UniqueValueInfos& entry : renderer.UniqueValueInfos) {
    ASSIGN_OR_RETURN(pb::PBValue style,
                     NewStylePBValueForUniqueValueInfos(*type, entry, styles.styles_size()),
                     "error creating style value for layer %v", info.Name);
    *styles.add_styles() = std::move(style);
  }
  return styles;
}

// Strictness depends on the field: a STRING field takes texts alone and refuses the number 3,
// while an INT field also takes the text "3". Blobs, tables and string lists cannot be styled by.
Result<pb::PBValue> NewStylePBValueForUniqueValueInfos(pb::PBField::Type render_field_type,
                                                       const featurelayer::UniqueValueInfos& entry,
                                                       int32_t position) {
  const Value& value = entry.Value;
  pb::PBValue style;
  style.set_fieldid(position);
  switch (render_field_type) {
    case pb::PBField::STRING:
      if (!value.IfText()) {
        return Errorf("unable to cast value %v with type %T to string", value, value);
      }
      style.set_stringval(value.AsText());
      return style;
    case pb::PBField::INT: {
      ASSIGN_OR_RETURN(const int64_t number, StyleInteger(value));
      style.set_intval(number);
      return style;
    }
    case pb::PBField::FLOAT:
      if (!value.Number()) {
        return Errorf("unable to cast value %v with type %T to float", value, value);
      }
      style.set_doubleval(*value.Number());
      return style;
    default:
      return Errorf("unsupported render field type %v", FieldTypeName(render_field_type));
  }
}

}  // namespace ovra::model
