// A planner of Ulvmark with the collections of a timber purchase order: its order form, harvest
// areas, environment feature, pre-notice and field controls, each with a form that a test lays
// out in sections.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "model/featurelayer/layer_info.h"
#include "testing/app/layers.h"
#include "testing/check/check.h"
#include "testing/planner/planner.h"

namespace ovra::planner {

// The constructor ties each of these names to an app feature in the configuration. Code that looks
// a collection up by its feature finds it only through that entry, so a new name here needs one
// there too.
inline constexpr char kOrderForm[] = "UMOrdre";
inline constexpr char kHarvest[] = "UMPTommerdrift";
inline constexpr char kEnvironment[] = "UMPMiljo";
inline constexpr char kPreNotice[] = "UMPForeVar";
inline constexpr char kControlDuring[] = "UMOvrakontrollDrift";
inline constexpr char kControlAfter[] = "UMOvrakontrollAvsluttet";

// A form field: its name, type, alias and section (0: none); `more` as in FieldSpec.
struct FormField {
  std::string name;
  std::string type = "String";
  std::string alias;
  int64_t section = 0;
  // Further JSON properties without braces or a leading comma; FormLayer adds the comma.
  std::string more;
};

class ContractFormsTest : public ::testing::Test {
 protected:
  ContractFormsTest() {
    // The configuration is copied, extended and put back as a new object, so anyone still holding
    // the old one sees no change.
    app_.Update([](PlannerState& state) {
      auto config = std::make_shared<pb::Config>(*state.orgConfig);
      for (const auto& [name, feature] : std::vector<std::pair<const char*, const char*>>{
               {kOrderForm, "Ordre"},
               {kHarvest, "Tømmerdrift"},
               {kEnvironment, "Miljø"},
               {kPreNotice, "ForeVar"},
               {kControlDuring, "OvrakontrollDrift"},
               {kControlAfter, "OvrakontrollAvsluttet"}}) {
        auto* collection = config->mutable_sync()->add_collections();
        collection->set_name(name);
        collection->set_appfeature(feature);
      }
      state.orgConfig = config;
    });
  }

  // Publishes the collection's form and opens it, indexed by "_headId".
  void Form(std::string_view collection, const std::vector<FormField>& fields,
            const featurelayer::FieldSections& sections = {},
            std::string_view geometry = "esriGeometryPoint") {
    Publish(collection, FormLayer(collection, fields, sections, geometry));
  }

  // Builds the layer without publishing it, so a test can alter it first. "_headId" is put before
  // the given fields, since Publish makes an index on it. A field {"count", "Integer", "Antall",
  // 1} gets the properties "alias": "Antall", "section": 1.
  static featurelayer::FeatureLayerInfo FormLayer(std::string_view collection,
                                                  const std::vector<FormField>& fields,
                                                  const featurelayer::FieldSections& sections = {},
                                                  std::string_view geometry = "esriGeometryPoint") {
    std::vector<fixture::FieldSpec> specs = {{"_headId"}};
    for (const FormField& field : fields) {
      std::string more = Sprintf(R"("alias": %q)", field.alias.empty() ? field.name : field.alias);
      // Section 0 is not written at all, so the field has no section rather than one numbered 0.
      if (field.section > 0) more += Sprintf(R"(, "section": %d)", field.section);
      if (!field.more.empty()) more += ", " + field.more;
      specs.push_back({field.name, field.type, more});
    }
    featurelayer::FeatureLayerInfo layer = fixture::AppLayer(collection, specs);
    layer.Sections = sections;
    layer.GeometryType = std::string(geometry);
    return layer;
  }

  // The order matters: the layer is set before the sync that brings it to the opened database, and
  // the index comes last because its field arrives with the layer. A layer built by hand must
  // therefore have a "_headId" field.
  void Publish(std::string_view collection, const featurelayer::FeatureLayerInfo& layer) {
    const auto db = app_.app().Open(collection);
    app_.sync().SetLayer(collection, layer);
    EXPECT_OK(db->TriggerSync({}));
    EXPECT_OK(db->db().CreateAttributeIndexForFieldName("_headId"));
  }

  void Put(std::string_view collection, std::string_view id, ValueMap attributes,
           const std::optional<geometry::Geometry>& geom = std::nullopt) {
    app_.app().Put(collection, id, std::move(attributes), geom);
  }

  PlannerEnv& env() { return app_.env(); }
  PlannerStatePtr state() { return app_.state(); }

  fixture::PlannerApp app_;
};

}  // namespace ovra::planner
