/*
 * Converts between the shared feature model and the planner's own records: slim features are read
 * into register parties, and harvest polygons are written out as attribute maps or whole features.
 */
#include "planner/planner/records.h"

#include "base/log/log.h"
#include "base/text/strings.h"
#include "base/value/json_util.h"
#include "model/messages/features.h"

namespace ovra::planner {

Result<std::vector<RegisterResult>> NewRegisterResultsFs(
    const model::Collection& collection, const std::vector<pb::PBSlimFeature>& features,
    bool customers) {
  const std::string_view kept_suffix = customers ? "_C" : "_S";
  std::vector<RegisterResult> kept;
  for (const pb::PBSlimFeature& feature : features) {
    RegisterResult party;
    RETURN_IF_ERROR(model::FillObject(feature, party, collection));
    // The test is case-sensitive: with `customers`, "17_C" is kept, while "17_S", "17_c" and an
    // empty id are dropped without an error.
    if (party.PartyID.ends_with(kept_suffix)) kept.push_back(std::move(party));
  }
  return kept;
}

featurelayer::FeatureAttributes TommerdriftFeature::GetAttributes() const {
  Result<ValueMap> attributes = StructToMap(Attributes);
  if (!attributes) {
    // The name and the client ids of its makers may name a person: the polygon is named by its id.
    log::Errorf("Unable to map attributes %v: %v", Attributes.GlobalID, attributes.error());
    return {};
  }
  return *std::move(attributes);
}

model::Feature TommerdriftFeature::ToFeature() const {
  // If the attributes could not be mapped, the feature still carries its geometry, with empty
  // attributes.
  return model::PolygonFeature{.Attributes = GetAttributes(), .Geometry = Geometry};
}

}  // namespace ovra::planner
