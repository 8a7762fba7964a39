#include "model/collection/from_layer_info.h"

#include <google/protobuf/text_format.h>

#include "base/value/json.h"
#include "model/collection/attribute_map.h"
#include "model/collection/logic_messages.h"
#include "model/collection/translate.h"
#include "testing/check/check.h"
#include "testing/collection/collection.h"

namespace ovra::model {
namespace {

using featurelayer::FeatureLayerInfo;
using ::testing::ElementsAre;

template <typename Message>
void ExpectMessage(const Message& message, const std::string& expected_text) {
  Message expected;
  ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(expected_text, &expected));
  EXPECT_EQ(message.DebugString(), expected.DebugString());
}

Result<CollectionPtr> Build(const std::string& members) {
  const std::string json = R"({"name": "L", "geometryType": "esriGeometryPoint", )" + members + "}";
  return NewCollectionFromFeatureLayerInfo(ParseJson<FeatureLayerInfo>(json).value(), "C", 9);
}

std::vector<std::string> NamesAndIds(const Result<CollectionPtr>& col) {
  std::vector<std::string> list;
  for (const pb::PBField& field : col.value()->Fields.fields()) {
    list.push_back(Sprintf("%s=%d", field.name(), field.fieldid()));
  }
  return list;
}

constexpr char kStandLayer[] = R"({
  "name": "Stand", "globalIdField": "_globalId", "geometryType": "esriGeometryPolygon",
  "fields": [
    {"name": "species", "type": "esriFieldTypeString", "alias": "Treslag", "fieldid": 4,
     "notes": "Hovedtreslag", "editable": true, "displayMode": "Locked", "section": 2, "length": 20,
     "domain": {"codedValues": [{"name": "Gran", "value": "G", "preferred": true},
                                {"name": "Ingen", "value": "0", "solo": true}],
                "suggestedValues": [{"name": "Gran", "value": "G"}], "multipleChoiceSeparator": ";"},
     "logic": {"validIf": {"allOf": [], "validationMessage": "Feil", "validationMessageTranslations":
        [{"language": "en", "key": "Feil", "value": ""},
         {"language": "en", "key": "Feil", "value": "Wrong"}]}},
     "translations": [{"language": "en", "key": "Treslag", "value": "Species"},
                      {"language": "en", "key": "Gran", "value": "Spruce"}]},
    {"name": "plots", "type": "esriFieldTypeTable", "fieldid": 5, "nullable": true, "tableGroup": 3,
     "emptyTableBehavior": "hidden", "columns": [{"name": "n", "alias": "Antall", "type": "int"}]}],
  "sections": [{"id": 2, "title": "Skog", "subtitle": "Om skogen", "notes": "Se plan"}],
  "translations": [{"language": "en", "key": "Skog", "value": "Forest"}],
  "drawingInfo": {"renderer": {"field1": "species", "uniqueValueInfos": [
    {"value": "0"}, {"value": "G", "symbol": {"outline": {}}}]}}})";

TEST(FromLayerInfo, CarriesFieldsAndStylesIntoMessages) {
  const auto col = fixture::CollectionFromJson(kStandLayer);
  EXPECT_EQ(col->GlobalIdField, "_globalId");
  EXPECT_EQ(col->GeometryType, pb::POLYGON);
  ExpectMessage(col->Styles.value(), R"(
    fieldId: 4 styles { fieldId: 0 stringVal: "0" } styles { fieldId: 1 stringVal: "G" })");
  pb::PBField species = col->Fields.fields(0);
  species.clear_logic();
  species.clear_translations();
  ExpectMessage(species, R"(
    name: "species" type: STRING fieldId: 4 editable: true alias: "Treslag" notes: "Hovedtreslag"
    codedValues { name: "Gran" value: "G" preferred: true EsriSymbolJson: '{"outline":{}}' }
    codedValues { name: "Ingen" value: "0" solo: true } suggestedValues { name: "Gran" value: "G" }
    section: 2 multipleChoiceSeparator: ";" sortix: -1 length: 20 displayMode: EDITABLE)");
  ExpectMessage(col->Fields.fields(1), R"(
    name: "plots" type: TABLE fieldId: 5 nullable: true section: -1 sortix: -1 displayMode: INFO
    columns { name: "n" alias: "Antall" type: "int" } tableGroup: 3 emptyTableBehavior: HIDE)");

  EXPECT_EQ(ToJson(ToField(col->Fields.fields(1))),
            R"({"name":"plots","type":"","alias":"","notes":"","nullable":true,"fieldid":5,)"
            R"("editable":false,"displayMode":"info","section":-1,"sortix":-1,"tableGroup":3,)"
            R"("emptyTableBehavior":"hidden"})");
  EXPECT_EQ(ToField(species).Type, "esriFieldTypeString");
}

TEST(FromLayerInfo, TranslatesCopiesAndLeavesTheCollectionAlone) {
  const auto col = fixture::CollectionFromJson(kStandLayer);
  const auto texts = [&](std::string_view language) {
    const pb::PBField field = TranslateFields(*col, language).fields(0);
    const pb::PBFieldSection section =
        NewPBFieldSectionsFromFeatureLayerInfo(*col->CachedInfo(), language)[0];
    EXPECT_EQ(TranslateFieldAlias(*col, "species", language), field.alias());
    EXPECT_EQ(GetAliasForLan(col->Fields.fields(0), language), field.alias());
    return std::vector{field.alias(),
                       field.codedvalues(0).name(),
                       field.codedvalues(1).name(),
                       field.suggestedvalues(0).name(),
                       field.logic().validif().validationmessage(),
                       section.title(),
                       section.subtitle()};
  };
  EXPECT_THAT(texts("en"),
              ElementsAre("Species", "Spruce", "Ingen", "Spruce", "Wrong", "Forest", "Om skogen"));
  EXPECT_THAT(texts("nb"),
              ElementsAre("Treslag", "Gran", "Ingen", "Gran", "Feil", "Skog", "Om skogen"));
  EXPECT_FALSE(TranslateFields(*col, "en").fields(1).has_logic());
}

TEST(FromLayerInfo, NumbersAndSortsFields) {
  EXPECT_THAT(NamesAndIds(Build(R"("fields": [{"name": "a"}, {"name": "b"}, {"name": "c"}])")),
              ElementsAre("a=0", "b=1", "c=2"));
  EXPECT_THAT(NamesAndIds(Build(R"("fields": [{"name": "a", "fieldid": 10, "sortix": 3},
                                              {"name": "b", "fieldid": 2, "sortix": 0},
                                              {"name": "c", "fieldid": 20, "sortix": 1}])")),
              ElementsAre("c=20", "b=2", "a=10"));
  EXPECT_THAT(Build(R"("fields": [{"fieldid": 5}, {"fieldid": 5}])"),
              FailsWith("Field id 5 seen before in L. Make sure info has fieldid set"));
}

TEST(FromLayerInfo, GivesAFieldWithoutIdNoIdOfAnother) {
  const Result<CollectionPtr> col = Build(R"("fields": [
      {"name": "a", "type": "esriFieldTypeString"}, {"name": "b", "type": "esriFieldTypeString"},
      {"name": "c", "type": "esriFieldTypeString", "fieldid": 1},
      {"name": "d", "type": "esriFieldTypeString"}])");
  EXPECT_THAT(NamesAndIds(col), ElementsAre("a=0", "c=1", "b=2", "d=3"));

  // Values are kept by field id: two fields with one id would show one value under both names.
  const pb::PBFields& fields = col.value()->Fields;
  const ValueMap attributes{{"b", "bjørk"}, {"c", "gran"}, {"d", "furu"}};
  ASSERT_OK_AND_ASSIGN(const pb::PBValues values, PBFieldsFromMap(attributes, fields));
  EXPECT_EQ(ToMap(values, AttributeIdMaps(fields)), attributes);
}

TEST(FromLayerInfo, RefusesWhatItCannotStoreOrDraw) {
  const auto styled = [](std::string_view type, std::string_view value, std::string_view by = "f") {
    return Build(Sprintf(R"("fields": [{"name": "f", "type": "esriFieldType%s"}], "drawingInfo":
        {"renderer": {"field1": %q, "uniqueValueInfos": [{"value": %s}]}})",
                         type, by, value));
  };
  EXPECT_EQ(styled("SmallInteger", "2.9").value()->Styles->styles(0).intval(), 2);
  EXPECT_EQ(styled("OID", R"("-2")").value()->Styles->styles(0).intval(), -2);
  EXPECT_EQ(styled("Date", "2.5").value()->Styles->styles(0).doubleval(), 2.5);
  EXPECT_FALSE(styled("String", "1", "").value()->Styles);
  EXPECT_THAT(styled("Integer", R"("x")"),
              FailsWith("error creating style value for layer L: unable to cast value of x with"));
  EXPECT_THAT(styled("Novel", "1"), FailsWith("value 1 with type double to string"));
  EXPECT_THAT(styled("Double", R"("1")"), FailsWith("value 1 with type text to float"));
  EXPECT_THAT(styled("Blob", "1"), FailsWith("unsupported render field type BLOB"));
  EXPECT_THAT(styled("String", "1", "g"), FailsWith("L missing render field type for styles"));
  EXPECT_THAT(NewCollectionFromFeatureLayerInfo({.GeometryType = "esriGeometryMultipoint"}, "C", 1),
              FailsWith("unknown geometry type esriGeometryMultipoint"));
}

TEST(LogicMessages, OneKeyWinsWhereARecordHoldsSeveral) {
  ASSERT_OK_AND_ASSIGN(const auto logic, ParseJson<featurelayer::FieldLogic>(R"({
    "visibleIf": {"allOf": [{}], "validationMessageTranslations": [{"key": "dropped"}], "field": {
      "operator": "==", "otherFieldName": "a", "otherFieldIntValue": 3, "otherFieldDoubleValue": 2.5,
      "lhs": {"intValue": 4, "stringValue": "4"}, "rhs": {}}},
    "requiredIf": {"anyOf": [], "allOf": [{}]},
    "editingDisabledIf": {"allOf": [{}, {"field": {}, "anyOf": [], "validationMessage": "no"}]},
    "validIf": {"validationMessage": "dropped"},
    "setValue": {"thenSetValue": {"stringValue": "s", "mutation": {"offsetDays": -1}},
                 "elseSetValue": {"intValue": 1, "copyFromFieldName": "b"}},
    "validation": {"maxIntValue": 9, "expectedIntValue": 1, "expectedStringValue": "a"},
    "resetValueOnChange": true})"));
  ExpectMessage(NewPBLogicFromFieldLogic(logic), R"(
    visibleIf { field { operator: "==" deprecatedValue { fieldName: "a" doubleVal: 2.5 }
                        lhs { intVal: 4 } } }
    requiredIf { anyOf {} }
    editingDisabledIf { allOf { values { anyOf {} } values { field { deprecatedValue {} } } } }
    setValueIf { thenSetValue { mutation { offsetDays: -1 } }
                 elseSetValue { copyFromFieldName: "b" } }
    validation { maxIntValue: 9 stringVal: "a" }
    resetValueOnChange: true)");
}

}  // namespace
}  // namespace ovra::model
