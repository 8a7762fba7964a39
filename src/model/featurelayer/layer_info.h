// The layer document, which describes one collection: ArcGIS feature-layer JSON with keys of our
// own.
//
// Read it with ParseJson<FeatureLayerInfo>(). It is a plain value; the pointers that its queries
// answer point into it, and are null when nothing matches. Texts are compared exactly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/value/record.h"
#include "model/featurelayer/attributes.h"
#include "model/featurelayer/field.h"
#include "model/featurelayer/symbol.h"
#include "model/featurelayer/translation.h"

namespace ovra::featurelayer {

struct SpatialReference {
  int64_t Wkid = 0;
};
RECORD(SpatialReference) = {FIELD(Wkid, "wkid")};

struct Extent {
  double Xmax = 0;
  double Xmin = 0;
  double Ymax = 0;
  double Ymin = 0;
  featurelayer::SpatialReference SpatialReference;
};
RECORD(Extent) = {
    FIELD(Xmax, "xmax"),
    FIELD(Xmin, "xmin"),
    FIELD(Ymax, "ymax"),
    FIELD(Ymin, "ymin"),
    FIELD(SpatialReference, "spatialReference"),
};

struct FeatureLayerInfoTemplatePrototype {
  FeatureAttributes Attributes;
};
RECORD(FeatureLayerInfoTemplatePrototype) = {FIELD(Attributes, "attributes")};

// The values that a new feature starts with.
struct FeatureLayerInfoTemplate {
  std::string Name;
  FeatureLayerInfoTemplatePrototype Prototype;
  std::string DrawingTool;
  std::string Description;
};
RECORD(FeatureLayerInfoTemplate) = {
    FIELD(Name, "name"),
    FIELD(Prototype, "prototype"),
    FIELD(DrawingTool, "drawingTool"),
    FIELD(Description, "description"),
};

struct FeatureLayerInfoType {
  std::string Name;
  std::vector<FeatureLayerInfoTemplate> Templates;
};
RECORD(FeatureLayerInfoType) = {
    FIELD(Name, "name"),
    FIELD(Templates, "templates"),
};

// Sync events and data sources are the sync server's business. They are only carried here.
using SyncEventType = std::string;
using DataSourceType = std::string;

struct SyncEventFilter {
  std::string JmesPath;
  std::string Key;
  std::string StringValue;
  bool BoolValue = false;
  int64_t IntValue = 0;
};
RECORD(SyncEventFilter) = {
    FIELD(JmesPath, "jmesPath", kOmitEmpty),       FIELD(Key, "key", kOmitEmpty),
    FIELD(StringValue, "stringValue", kOmitEmpty), FIELD(BoolValue, "boolValue", kOmitEmpty),
    FIELD(IntValue, "intValue", kOmitEmpty),
};

struct SyncEventConfig {
  SyncEventType Type;
  std::string SourceCollection;
  std::string TargetCollection;
  SyncEventFilter Filter;
  std::string TemplateString;
  std::string TargetField;
};
RECORD(SyncEventConfig) = {
    FIELD(Type, "type"),
    FIELD(SourceCollection, "sourceCollection"),
    FIELD(TargetCollection, "targetCollection"),
    FIELD(Filter, "filter"),
    FIELD(TemplateString, "templateString"),
    FIELD(TargetField, "targetField"),
};

struct DataSource {
  DataSourceType Type;
  std::string Schema;
  std::string TableName;
  bool ProjectFields = false;
  double GeometryPrecision = 0;
};
RECORD(DataSource) = {
    FIELD(Type, "type"),
    FIELD(Schema, "schema", kOmitEmpty),
    FIELD(TableName, "tableName", kOmitEmpty),
    FIELD(ProjectFields, "projectFields", kOmitEmpty),
    FIELD(GeometryPrecision, "geometryPrecision", kOmitEmpty),
};

struct FeatureLayerInfo {
  int64_t Id = 0;
  std::string Name;
  std::string Type;
  std::vector<FeatureLayerInfoType> Types;
  featurelayer::Extent Extent;
  std::vector<Field> Fields;
  double MaxScale = 0;
  double MinScale = 0;
  std::string Description;
  featurelayer::DrawingInfo DrawingInfo;
  Value ParentLayer;
  std::string TypeIdField;  // The field that selects one of Types.
  std::string ObjectIdField;
  std::string GlobalIdField;
  std::string Capabilities;
  std::string DisplayField;  // The field that labels a feature.
  std::string SubTitle;      // May be a Mustache template over a feature's values.
  std::string GeometryType;  // "esriGeometryPoint", "esriGeometryPolyline", "esriGeometryPolygon".
  std::string CopyrightText;
  std::string HtmlPopupType;
  ValueList Relationships;
  bool CanModifyLayer = false;
  double CurrentVersion = 0;
  bool HasAttachments = false;
  int64_t MaxRecordCount = 0;
  bool CanScaleSymbols = false;
  bool DefaultVisibility = false;
  bool SupportsStatistics = false;
  std::string SupportedQueryFormats;
  bool UseStandardizedQueries = false;
  bool SupportsAdvancedQueries = false;
  FieldSections Sections;
  std::string Alias;  // The display name. May be a template too.
  std::vector<Translation> Translations;
  std::vector<SyncEventConfig> SyncEvents;
  std::optional<featurelayer::DataSource> DataSource;

  const Field* GetFieldByName(std::string_view name) const;
  const Field* GetFieldByID(int32_t field_id) const;
  bool HasField(std::string_view name) const { return GetFieldByName(name) != nullptr; }
  std::vector<std::string> Names() const;
  // Each field's alias, or its name where it has none.
  std::vector<std::string> Aliases() const;
  // The names of the fields that any field's logic reads or writes, with repeats.
  std::vector<std::string> FieldsUsedByLogic() const;

  // The layer's display name: its alias in the language, else its name. A template is not rendered.
  const std::string& TranslatedAlias(std::string_view language) const;
  // The same with a template rendered over `attributes`, a map. A blank result gives the name, and
  // a template that does not parse is answered as it is.
  std::string TranslatedAlias(std::string_view language, const Value& attributes) const;

  // The field that the renderer draws by.
  const Field* UniqueValueRenderField() const;
  bool IsStyled() const;
  // The symbol JSON of the first unique value that is this text and has an outline; else "".
  std::string EsriSymbolJsonForValue(std::string_view value) const;

  // The first template that gives the field this value, compared in printed form.
  const FeatureLayerInfoTemplate* TemplateForType(std::string_view field_name,
                                                  std::string_view value) const;
  // Whether there is such a template for the entry's value, or the layer has no types at all.
  bool HasTypeForValue(std::string_view field_name, const UniqueValueInfos& entry) const;

  // The id of the field's section; 0 without one.
  int64_t GetSection(int32_t field_id) const;
  // Translated; "" when no section has the id.
  std::string GetSectionTitle(int64_t section_id, std::string_view language) const;
  std::string GetSectionSubTitle(int64_t section_id, std::string_view language) const;

  // The document as it is served to a map, with each "cimSymbol" in the place of its "symbol".
  Result<std::string> JSONBytes() const;
};
RECORD(FeatureLayerInfo) = {
    FIELD(Id, "id"),
    FIELD(Name, "name"),
    FIELD(Type, "type"),
    FIELD(Types, "types"),
    FIELD(Extent, "extent"),
    FIELD(Fields, "fields"),
    FIELD(MaxScale, "maxScale"),
    FIELD(MinScale, "minScale"),
    FIELD(Description, "description"),
    FIELD(DrawingInfo, "drawingInfo"),
    FIELD(ParentLayer, "parentLayer"),
    FIELD(TypeIdField, "typeIdField"),
    FIELD(ObjectIdField, "objectIdField"),
    FIELD(GlobalIdField, "globalIdField"),
    FIELD(Capabilities, "capabilities"),
    FIELD(DisplayField, "displayField"),
    FIELD(SubTitle, "subTitle"),
    FIELD(GeometryType, "geometryType"),
    FIELD(CopyrightText, "copyrightText"),
    FIELD(HtmlPopupType, "htmlPopupType"),
    FIELD(Relationships, "relationships"),
    FIELD(CanModifyLayer, "canModifyLayer"),
    FIELD(CurrentVersion, "currentVersion"),
    FIELD(HasAttachments, "hasAttachments"),
    FIELD(MaxRecordCount, "maxRecordCount"),
    FIELD(CanScaleSymbols, "canScaleSymbols"),
    FIELD(DefaultVisibility, "defaultVisibility"),
    FIELD(SupportsStatistics, "supportsStatistics"),
    FIELD(SupportedQueryFormats, "supportedQueryFormats"),
    FIELD(UseStandardizedQueries, "useStandardizedQueries"),
    FIELD(SupportsAdvancedQueries, "supportsAdvancedQueries"),
    FIELD(Sections, "sections"),
    FIELD(Alias, "alias"),
    FIELD(Translations, "translations", kOmitEmpty),
    FIELD(SyncEvents, "syncEvents", kOmitEmpty),
    FIELD(DataSource, "dataSource", kOmitEmpty),
};

}  // namespace ovra::featurelayer
