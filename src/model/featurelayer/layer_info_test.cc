/*
 * Checks the layer document from JSON text to answers: most tests parse a small literal with
 * Layer(), query it, and compare exact texts. The literals hold just the keys that a case needs,
 * since absent ones keep their defaults. The last two tests cover the attribute helpers, including
 * what they may write to the log.
 */
#include "model/featurelayer/layer_info.h"

#include "base/value/json.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::featurelayer {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

FeatureLayerInfo Layer(std::string_view json) { return ParseJson<FeatureLayerInfo>(json).value(); }

TEST(LayerInfo, WritesWhatItReadInItsOwnOrderAndSpelling) {
  // The input differs from the output on purpose: "fieldId" is read but written as "fieldid", the
  // null length is left out, and section 0 is kept because it was given.
  const FeatureLayerInfo info = Layer(R"({
    "unknown": 1, "parentLayer": {"b": 1, "a": [true]},
    "fields": [{"fieldId": 7, "section": 0, "name": "n", "length": null,
                "logic": {"visibleIf": {"anyOf": []}, "setValue": {}}}]})");
  ASSERT_OK_AND_ASSIGN(const std::string json, ToJson(info));
  EXPECT_THAT(json, HasSubstr(R"("fields":[{"name":"n","type":"","alias":"","notes":"",)"
                              R"("nullable":false,"fieldid":7,"editable":false,"section":0,)"
                              R"("logic":{"visibleIf":{"anyOf":[]},"setValue":{"ifValueIs":null,)"
                              R"("thenSetValue":null,"elseSetValue":null}}}])"));
  EXPECT_THAT(json, HasSubstr(R"("parentLayer":{"a":[true],"b":1})"));
  EXPECT_THAT(json, Not(HasSubstr("unknown")));
  // Reading the written text and writing it again must change nothing.
  EXPECT_EQ(ToJson(Layer(json)), json);

  // The number 1 as a coded value makes the whole parse fail, where an unknown key is merely
  // dropped.
  EXPECT_FALSE(ParseJson<FeatureLayerInfo>(
      R"({"fields": [{"domain": {"codedValues": [{"name": "One", "value": 1}]}}]})"));
}

TEST(LayerInfo, DisplayNameFallsBackFromTranslationToAliasToName) {
  // There is no alias here, so the English entry is found through the layer's name.
  FeatureLayerInfo info = Layer(R"({"name": "Stand", "translations": [
    {"language": "en", "key": "Stand", "value": "Forest stand"}]})");
  EXPECT_EQ(info.TranslatedAlias("nb"), "Stand");
  EXPECT_EQ(info.TranslatedAlias("en"), "Forest stand");

  info.Alias = " {{nr}}";
  // Without attributes the template comes back unrendered.
  EXPECT_EQ(info.TranslatedAlias("nb"), " {{nr}}");
  EXPECT_EQ(info.TranslatedAlias("nb", ValueMap{{"nr", "12"}}), " 12");
  // The missing nr renders as nothing, which leaves " ". That is blank, so the name is used.
  EXPECT_EQ(info.TranslatedAlias("nb", ValueMap{}), "Stand");
  // A section that is never closed does not parse, so the alias text itself is the answer.
  info.Alias = "{{#open}}";
  EXPECT_EQ(info.TranslatedAlias("nb", ValueMap{}), "{{#open}}");
}

TEST(LayerInfo, CimSymbolTakesThePlaceOfTheSymbol) {
  // The first "a" has no outline and is passed over for the second. The entry "b" qualifies
  // through its plain symbol but answers with its CIM symbol.
  const FeatureLayerInfo info = Layer(R"({"drawingInfo": {"renderer": {"uniqueValueInfos": [
    {"value": "a", "symbol": {"type": "bare"}},
    {"value": "a", "symbol": {"outline": {"width": 1.5}}},
    {"value": "b", "symbol": {"outline": {}}, "cimSymbol": {"symbol": {"type": "cim"}}},
    {"value": 3, "symbol": {"outline": {}}}]}}})");
  EXPECT_EQ(info.EsriSymbolJsonForValue("a"), R"({"outline":{"width":1.5}})");
  EXPECT_EQ(info.EsriSymbolJsonForValue("b"), R"({"symbol":{"type":"cim"}})");
  EXPECT_EQ(info.EsriSymbolJsonForValue("3"), "");

  ASSERT_OK_AND_ASSIGN(const std::string served, info.JSONBytes());
  EXPECT_THAT(served, HasSubstr(R"("value":"b","symbol":{"symbol":{"type":"cim"}},"descr)"));
  EXPECT_THAT(served, Not(HasSubstr("cimSymbol")));
}

TEST(LayerInfo, TemplatesMatchByPrintedValue) {
  const FeatureLayerInfo info = Layer(R"({"types": [{"templates": []}, {"templates": [
    {"name": "Other", "prototype": {"attributes": {"other": 3}}},
    {"name": "Third", "prototype": {"attributes": {"class": 3}}}]}]})");
  // The search passes a type without templates and a template that lacks the attribute before it
  // reaches "Third".
  EXPECT_EQ(info.TemplateForType("class", "3")->Name, "Third");
  EXPECT_TRUE(info.HasTypeForValue("class", {.Value = "3"}));
  EXPECT_FALSE(info.HasTypeForValue("class", {.Value = 4.0}));
  // A layer without types accepts any value, even the 4.0 refused above.
  EXPECT_TRUE(FeatureLayerInfo().HasTypeForValue("class", {.Value = 4.0}));
}

TEST(LayerInfo, ListsTheFieldsThatRulesUse) {
  const FeatureLayerInfo info = Layer(R"({"fields": [{}, {"logic": {
    "validIf": {"field": {"otherFieldName": "last"}},
    "setValue": {"ifValueIs": {"field": {"lhs": {"fieldName": " "}, "rhs": {"fieldName": "d"}}},
                 "elseSetValue": {"fieldName": "e", "mutation": {}}},
    "visibleIf": {"allOf": [{"field": {"otherFieldName": "c"}}],
                  "anyOf": [{"field": {"lhs": {"fieldName": "b"}}}],
                  "field": {"otherFieldName": "a"}}}}]})");
  // The order is fixed and not that of the JSON: visibleIf comes first and validIf last, though it
  // is written first. Within visibleIf, the names a, b and c come from field, anyOf and allOf. The
  // blank name " " is not listed.
  EXPECT_THAT(info.FieldsUsedByLogic(), ElementsAre("a", "b", "c", "d", "e", "", "last"));
}

TEST(Attributes, DescriptionAndObjectId) {
  // "a b" comes before "a" because the printed entries are what is ordered, and a space sorts
  // before a colon. Empty and null values are left out.
  EXPECT_EQ(Description({{"b", 2'000'000}, {"a b", true}, {"a", "x"}, {"e", ""}, {"n", nullptr}}),
            "a b: true, a: x, b: 2e+06");
  // The text "7" is passed over for the number under the other spelling of the key, and 8.9 loses
  // its fraction.
  EXPECT_EQ(ObjectID({{"OBJECTID", "7"}, {"objectId", 8.9}}), 8);
  EXPECT_THAT(ObjectID({{"objectid", "7"}}), FailsWith("attributes missing objectid"));
}

TEST(Attributes, ObjectIdTakesAnyNumberAndLogsNoValues) {
  // Features read from files hold whole numbers as integers, not as JSON's doubles.
  ASSERT_OK_AND_ASSIGN(const int64_t id, ObjectID({{"OBJECTID", int64_t{42}}}));
  EXPECT_EQ(id, 42);

  // The capture has to exist before the call whose log lines it should hold.
  const fixture::LogCapture log;
  EXPECT_THAT(ObjectID({{"eier", "Kari Nordmann"}, {"objectid", "7"}}),
              FailsWith("attributes missing objectid"));
  EXPECT_TRUE(log.Holds("has bad type object id text")) << log.Text();
  // The log may tell the type of the bad id, but no value of the feature's other attributes.
  EXPECT_FALSE(log.Holds("Kari")) << log.Text();
}

}  // namespace
}  // namespace ovra::featurelayer
