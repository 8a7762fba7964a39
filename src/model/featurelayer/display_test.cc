/*
 * Pins down how plain attribute maps are compared, shown or hidden, and formatted. The first two
 * tests parse their rules from JSON, so they also depend on the record mappings, while the
 * formatting test builds its layer document directly.
 */
#include "model/featurelayer/display.h"

#include "base/oqtime/device_location.h"
#include "base/value/json.h"
#include "testing/check/check.h"

namespace ovra::featurelayer {
namespace {

// Each row compares attribute "a" with one rule. The rows cover the lenient reading: 2.9 equals
// integer 2 after truncation, null is below 1 because it reads as 0, and "information" reads as 0
// although it begins like "inf". They also show that an operator which the constant's kind lacks
// gives false, unless a later constant has it.
TEST(Display, ComparesAnAttributeAsTheConstantsKind) {
  const struct {
    const char* op;
    const char* constant;
    Value attribute;
    bool holds;
  } kCases[] = {
      {"==", R"("otherFieldIntValue": 42)", " +42 stk", true},
      {"==", R"("otherFieldIntValue": 2)", 2.9, true},
      {"<", R"("otherFieldIntValue": 1)", nullptr, true},
      {"==", R"("otherFieldDoubleValue": 2)", 2.00005, true},
      {"==", R"("otherFieldDoubleValue": 2)", 2.0002, false},
      {">=", R"("otherFieldDoubleValue": 3.5)", "3.5 daa", true},
      {"==", R"("otherFieldDoubleValue": 0)", "information", true},
      {"==", R"("otherFieldStringValue": "5")", 5.0, true},
      {"<", R"("otherFieldStringValue": "b")", "a", false},
      {"contains", R"("otherFieldIntValue": 1)", "1", false},
      {"contains", R"("otherFieldIntValue": 1, "otherFieldStringValue": "ra")", "gran", true},
      {"exists", R"("lhs": {})", 0.0, false},
      {"exists", R"("lhs": {})", false, true},
      {"exists", R"("lhs": {})", " ", true},
      {"missing", R"("lhs": {})", "", false},
      {"missing", R"("lhs": {})", nullptr, true},
      {"valid", R"("lhs": {})", 1, false},
  };
  for (const auto& c : kCases) {
    // The last slot follows a comma, so each row must supply a member. Operators without a
    // constant fill it with an empty "lhs", which this evaluator does not read.
    const std::string json =
        Sprintf(R"({"operator": %q, "otherFieldName": "a", %s})", c.op, c.constant);
    EXPECT_EQ(EvaluatesFieldLogic({{"a", c.attribute}}, ParseJson<FieldLogicValue>(json).value()),
              c.holds)
        << json << " with " << c.attribute.String();
  }
}

TEST(Display, VisibilityFollowsTypeThenConditionThenName) {
  ASSERT_OK_AND_ASSIGN(const auto info, ParseJson<FeatureLayerInfo>(R"({"fields": [
    {"name": "plain_", "logic": {"visibleIf": {}}},
    {"name": "lists_", "logic": {"visibleIf": {"allOf": [], "anyOf": []}}},
    {"name": "any", "logic": {"visibleIf": {"allOf": [], "anyOf": [{"field": {}}]}}},
    {"name": "all", "logic": {"visibleIf": {"allOf": [{}], "anyOf": [{"field": {}}]}}},
    {"name": "blob", "type": "esriFieldTypeBlob", "logic": {"visibleIf": {"allOf": [{}]}}}]})"));
  // "lists_" is shown because its empty lists still form a condition. "all" has an "allOf" that
  // holds and so outranks an "anyOf" that would fail. "unknown_" is no field, so its trailing "_"
  // does not matter.
  for (const char* name : {"lists_", "all", "unknown_"}) {
    EXPECT_TRUE(IsFieldVisible(info, name, {})) << name;
  }
  // "plain_" has an empty condition and falls back to its name. "any" reaches a comparison with an
  // empty operator, which is unknown and thus false. "blob" is hidden before its condition, which
  // would hold, is evaluated.
  for (const char* name : {"plain_", "any", "blob"}) {
    EXPECT_FALSE(IsFieldVisible(info, name, {})) << name;
  }
}

TEST(Display, FormatsByNameAndType) {
  // A fixed zone one hour ahead of UTC makes the date independent of the machine: 1.7e9 is
  // 22:13:20 UTC and shows as 23:13:20.
  const oqtime::ScopedDeviceLocation zone(oqtime::Zone::Fixed("CET", 3600));
  const FeatureLayerInfo info{.Fields = {{.Name = "done_Boolean"},
                                         {.Name = "start_Date"},
                                         {.Name = "count", .Type = "esriFieldTypeInteger"},
                                         {.Name = "area"}}};
  const auto shown = [&](const std::string& name, Value value, std::string_view language = "no") {
    return FormatFieldValue(info, {{name, value}}, name, language);
  };
  EXPECT_EQ(shown("done_Boolean", 1.0, "en"), "Yes");
  EXPECT_EQ(shown("done_Boolean", 2), "Nei");
  EXPECT_EQ(shown("start_Date", 1.7e9), "2023-11-14 23:13:20");
  EXPECT_EQ(shown("start_Date", 5), "5");
  EXPECT_EQ(shown("count", 7.9), "7");
  EXPECT_EQ(shown("area", 12.345), "12.35");
  EXPECT_EQ(shown("area", nullptr), "");
  // Without a field in the document the value keeps its own printed form, with no rounding to two
  // decimals.
  EXPECT_EQ(shown("unknown", 12.345), "12.345");
}

}  // namespace
}  // namespace ovra::featurelayer
