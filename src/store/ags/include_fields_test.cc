/*
 * Checks how a layer's include fields are gathered: from the labels of its layer document and from
 * its configuration. Labels serves the same label classes for each layer name but one, so a case
 * can hand its own expressions to a registry and compare the resulting list. Where a failure is
 * only reported and not returned, the log is captured and read instead. The last two tests cover
 * when such fields force the stored attributes to be read, and the call without a server.
 */
#include "store/ags/include_fields.h"

#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/layer_database/layer_database.h"

namespace ovra::ags {
namespace {

using ::testing::ElementsAre;

// Every layer but "Missing" has these label classes.
struct Labels : LayerInfoProvider {
  explicit Labels(std::vector<ValueMap> label_classes) : classes(std::move(label_classes)) {}

  // The one failing name lets a test follow a layer whose document cannot be had.
  Result<model::LayerInfoPtr> GetLayerInfo(std::string_view name) const override {
    if (name == "Missing") return Errorf("not synced");
    return std::make_shared<const featurelayer::FeatureLayerInfo>(
        featurelayer::FeatureLayerInfo{.DrawingInfo = {.LabelingInfo = classes}});
  }

  std::vector<ValueMap> classes;
};

TEST(IncludeFields, AreFoundInTheFirstLabelClass) {
  const struct {
    std::vector<ValueMap> classes;
    TextList fields;
  } cases[] = {
      {{}, {}},
      {{ValueMap{{"labelExpression", "[Nummer]"}}, ValueMap{{"labelExpression", "[Navn]"}}},
       {"Nummer"}},
      {{ValueMap{{"labelExpression", "[]"}, {"where", 7}}}, {}},
      // Each field that the expression joins, or the map would be sent none of them.
      {{ValueMap{{"labelExpression", "[Nummer] CONCAT \" \" CONCAT [Navn]"}}}, {"Nummer", "Navn"}},
      {{ValueMap{{"labelExpression", "Nummer"}}}, {"Nummer"}},
      {{ValueMap{{"where", R"(Status = 1 AND "Type" IN ('a') OR Status<>2)"}}}, {"Status", "Type"}},
      {{ValueMap{{"where", "_a IS NOT NULL AND b LIKE 'x' AND c not IN (1)"}}}, {"_a", "b"}},
      // A word operator is no beginning of the name after it, and may be negated.
      {{ValueMap{{"where", "A = 1 AND INNMELDT = 2 OR ISO IS NULL AND LIKEVERDIG IN (4)"}}},
       {"A", "INNMELDT", "ISO", "LIKEVERDIG"}},
      {{ValueMap{{"where", "Status NOT IN (1, 2) AND Navn NOT LIKE 'A%'"}}}, {"Status", "Navn"}},
  };
  for (const auto& [classes, fields] : cases) {
    // Lists build up over calls, so each case needs a registry of its own.
    IncludeFieldRegistry registry;
    registry.AddIncludeFieldsForLayerInfo("Stand", Labels(classes));
    EXPECT_EQ(registry.IncludeFieldsOf("Stand"), fields);
  }
}

TEST(IncludeFields, ComeFromTheConfigurationOfLocalLayersOnly) {
  pb::ConfigMap map;
  for (const auto& [name, type] :
       {std::pair{"Stand", "polygon"}, std::pair{"Topo", "wms"}, std::pair{"Missing", "line"}}) {
    pb::ConfigMapLayer& layer = *map.add_layers();
    layer.set_name(name);
    layer.set_type(type);
    layer.mutable_rendering()->add_includefields("owner");
  }

  const fixture::LogCapture log;
  IncludeFieldRegistry registry;
  // The second "age" is dropped, and the "owner" that the configuration names again keeps its
  // place, so "Stand" ends as age, owner and then nr from the label.
  registry.AddIncludeFields("Stand", TextList{"age", "owner", "age"});
  registry.AddIncludeFieldsForConfig(map, Labels({ValueMap{{"labelExpression", "[nr]"}}}));
  EXPECT_EQ(
      registry.GetIncludeFields(),
      (IncludeFieldRegistry::Lists{{"Stand", {"age", "owner", "nr"}}, {"Missing", {"owner"}}}));
  // The failed lookup costs "Missing" only its label fields: the configured "owner" is still
  // listed above.
  EXPECT_THAT(
      log.Lines(),
      ::testing::Contains("WARN Unable to get cached collection info for Missing: not synced"));
}

TEST(IncludeFields, NeedStoredAttributesUnlessTheRowHoldsThem) {
  featurelayer::FeatureLayerInfo info = fixture::DrawableLayer("Point");
  EXPECT_FALSE(NeedsAllAttributes(*fixture::CollectionOf(info), {"_globalId", "kind"}));
  EXPECT_TRUE(NeedsAllAttributes(*fixture::CollectionOf(info), {"kind", "age"}));
  // The same "kind" that needed no stored attributes above needs them once the layer has no
  // drawing info.
  info.DrawingInfo = {};
  EXPECT_TRUE(NeedsAllAttributes(*fixture::CollectionOf(info), {"kind"}));
}

TEST(IncludeFields, AMissingServerIsOnlyAWarning) {
  const fixture::LogCapture log;
  AddIncludeField(nullptr, "Stand", "age");
  EXPECT_THAT(log.Lines(), ElementsAre("WARN FeatureServer is nil"));
}

}  // namespace
}  // namespace ovra::ags
