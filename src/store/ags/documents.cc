/*
 * Builds a layer's description and its query results from one checked set-up, so that both name
 * the same object-id and drawing fields. The factories check that the renderer's field and the
 * layer's render field agree before a handler exists. A query then cuts each feature down to the
 * attributes the map needs, adjusts them to the filter and moves the geometry into the result. The
 * head for answers with all attributes is built apart from this, straight from the layer's info.
 */
#include "store/ags/documents.h"

#include <algorithm>
#include <utility>

#include "base/log/call_stack.h"
#include "base/text/lists.h"

namespace ovra::ags {
namespace {

using featurelayer::FeatureAttributes;
using featurelayer::Field;
using Layer = AgsWrapperServerHandler::Layer;
using Where = AgsWrapperServerHandler::Where;

Field ObjectIdField(const Layer& layer) {
  return {.Name = layer.objectIdField, .Type = "esriFieldTypeOID"};
}

AgsField ToAgsField(const Field& field) {
  return {.Name = field.Name,
          .Type = field.Type,
          .Alias = field.Alias,
          .Nullable = field.Nullable,
          .Editable = field.Editable,
          .Length = field.Length};
}

std::vector<Field> ResultFields(const Layer& layer) {
  std::vector<Field> fields = {ObjectIdField(layer)};
  fields.insert(fields.end(), layer.includeFields.begin(), layer.includeFields.end());
  // The render field is often worth including too, and must not be listed twice. With include
  // fields a and b, render field b gives id, a, b, while render field c gives id, a, b, c.
  const Field& render_field = layer.uniqueValueRenderField;
  if (std::ranges::count(layer.includeFields, render_field.Name, &Field::Name) == 0) {
    fields.push_back(render_field);
  }
  return fields;
}

// None for a feature that the map could not draw.
std::optional<FeatureAttributes> ReturnedAttributes(const Layer& layer,
                                                    const FeatureAttributes& all,
                                                    const Where& where) {
  const auto object_id = all.find(layer.objectIdField);
  const auto render_value = all.find(layer.uniqueValueRenderField.Name);
  // What counts is that the key is there: a null value does not leave the feature out.
  if (object_id == all.end() || render_value == all.end()) return std::nullopt;

  FeatureAttributes returned = {*object_id, *render_value};
  if (where) {
    for (const model::DBQueryWhereKV& clause : where->Wheres) {
      // A clause without values has no first one to give, and front() on an empty list is
      // undefined.
      if (clause.Value.empty()) continue;
      // A feature found by a later value of a list, or by another clause of an OR, keeps what it
      // holds: else it would be drawn by another kind, or take another's global id into its edits.
      const Value& own = featurelayer::GetValue(all, clause.Key);
      const std::string& first = clause.Value.front();
      // For the values "1" and "2", a feature that holds null gets "1", and one that holds 2 keeps
      // it. A value that reads the same as the first is replaced by that text, so its type may
      // change. This can also overwrite the object id or render value copied above.
      returned.insert_or_assign(clause.Key,
                                own.IsNull() || own.String() == first ? Value(first) : own);
    }
  }
  for (const Field& field : layer.includeFields) {
    // The lookup adds a null entry if there is none. It runs after the clauses, so a value they
    // have set stays. Otherwise the feature's own value is taken, and "" if that is null as well.
    Value& value = returned[field.Name];
    if (value.IsNull()) value = featurelayer::GetValue(all, field.Name);
    if (value.IsNull()) value = "";
  }
  return returned;
}

// The geometries differ only in their types, so one body serves all three overloads. `features` is
// taken by value because the geometries are moved out of it.
template <class Document, class Feature>
Document QueryResult(const Layer& layer, std::string_view geometry_type,
                     std::vector<Feature> features, const Where& where) {
  Document document;
  document.DisplayFieldName = layer.uniqueValueRenderField.Name;
  document.GeometryType = geometry_type;
  document.Fields = ResultFields(layer);
  document.Features.reserve(features.size());
  for (Feature& feature : features) {
    auto attributes = ReturnedAttributes(layer, feature.Attributes, where);
    if (!attributes) continue;
    // Read before the geometry is moved away on the next line. The last feature kept decides for
    // the whole document, and without any the reference stays at its default.
    document.SpatialReference = feature.Geometry.SpatialReference;
    document.Features.push_back({*std::move(attributes), std::move(feature.Geometry)});
  }
  return document;
}

std::vector<Field> FieldsNamed(const std::vector<std::string>& names,
                               const featurelayer::FeatureLayerInfo& info,
                               std::string_view collection_name) {
  std::vector<Field> fields;
  // Follows the layer's order, not that of `names`. For names b, a, x and a layer with a, b, c the
  // result is a, b.
  for (const Field& field : info.Fields) {
    if (text::ContainsString(names, field.Name)) fields.push_back(field);
  }
  // Differing counts mean a name the layer lacks or one that is given twice. This is logged with
  // the call stack and the fields that were found are still used.
  if (fields.size() != names.size()) {
    log::LogStackTrace("Input includefields '%v' did not match fields '%v' in col %v", names,
                       fields, collection_name);
  }
  return fields;
}

}  // namespace

SlimInfo AgsWrapperServerHandler::Info() const {
  const Field& render_field = layer_.uniqueValueRenderField;
  // `drawingInfo` can be dereferenced because the constructor is private and the factory refuses a
  // layer without it.
  SlimInfo info{.Fields = {ToAgsField(ObjectIdField(layer_)), ToAgsField(render_field)},
                .DrawingInfo = *layer_.drawingInfo,
                .Name = layer_.layerName,
                .GeometryType = layer_.geometryType};
  for (const Field& field : layer_.includeFields) {
    if (field.Name != render_field.Name) info.Fields.push_back(ToAgsField(field));
  }
  return info;
}

model::PointQueryResult AgsWrapperServerHandler::QueryResultFromFeatures(
    model::PointFeatures features, const Where& where) const {
  // The geometry type comes from the overload, while the layer's own geometryType is used by Info
  // alone.
  return QueryResult<model::PointQueryResult>(layer_, model::kEsriGeometryPoint,
                                              std::move(features), where);
}

model::PolylineQueryResult AgsWrapperServerHandler::QueryResultFromFeatures(
    model::PolylineFeatures features, const Where& where) const {
  return QueryResult<model::PolylineQueryResult>(layer_, model::kEsriGeometryPolyline,
                                                 std::move(features), where);
}

model::PolygonQueryResult AgsWrapperServerHandler::QueryResultFromFeatures(
    model::PolygonFeatures features, const Where& where) const {
  return QueryResult<model::PolygonQueryResult>(layer_, model::kEsriGeometryPolygon,
                                                std::move(features), where);
}

Result<AgsWrapperServerHandler> NewFeatureServerInfoQueryHandler(Layer layer) {
  if (!layer.drawingInfo || layer.drawingInfo->Renderer.Field1.empty()) {
    return Errorf("drawingInfo missing field1");
  }
  const std::string& field1 = layer.drawingInfo->Renderer.Field1;
  // The renderer picks symbols by field1, but features are sent with the value of
  // uniqueValueRenderField. If the names differed, the map would get features without the value it
  // draws by.
  if (layer.uniqueValueRenderField.Name != field1) {
    return Errorf("invalid setup: %v != %v", layer.uniqueValueRenderField.Name, field1);
  }
  // ResultFields copies this field whole, so its domain would otherwise be sent with query
  // results.
  layer.uniqueValueRenderField.Domain.reset();
  return AgsWrapperServerHandler(std::move(layer));
}

Result<AgsWrapperServerHandler> NewFeatureServerInfoQueryHandlerFromCollection(
    const model::Collection& col, const std::vector<std::string>& include_fields) {
  ASSIGN_OR_RETURN(const model::LayerInfoPtr info, col.Info());
  // Points into `info`, which therefore has to live until the field has been copied below.
  const Field* render_field = info->UniqueValueRenderField();
  if (render_field == nullptr || render_field->Name.empty()) {
    return Errorf("collection %v missing render field", info->Name);
  }
  if (info->ObjectIdField.empty()) {
    return Errorf("collection %v missing object id field", info->Name);
  }
  // `drawingInfo` shares ownership of the whole `info` while pointing at one member of it, so the
  // large drawing part is not copied and stays alive as long as the handler.
  return NewFeatureServerInfoQueryHandler({
      .objectIdField = info->ObjectIdField,
      .geometryType = info->GeometryType,
      .layerName = info->Name,
      .includeFields = FieldsNamed(include_fields, *info, col.Name),
      .uniqueValueRenderField = *render_field,
      .drawingInfo = {info, &info->DrawingInfo},
  });
}

model::QueryResultHead AllFieldsHead(const featurelayer::FeatureLayerInfo& info) {
  model::QueryResultHead head{.DisplayFieldName = info.DisplayField,
                              .GeometryType = info.GeometryType,
                              .SpatialReference = {.Wkid = info.Extent.SpatialReference.Wkid},
                              .Fields = info.Fields};
  // emplace makes the map present even for a layer without fields, where it stays empty.
  auto& aliases = head.FieldAliases.emplace();
  for (const Field& field : info.Fields) aliases[field.Name] = field.Alias;
  return head;
}

}  // namespace ovra::ags
