/*
 * Answers an identify request from the device's own collections and shapes each hit as a message.
 * IdentifyLocally fetches the features at the point, takes each through EditDataOf and then
 * ToFeature, gives it a title, and filters and aliases the finished answer in one go. A failed
 * lookup of the point ends the call with an error, while a feature that fails in EditDataOf is
 * dropped by itself. AsIdentifyResponse stands apart from that path: it only recasts features it
 * is given and asks no source.
 */
#include "map/identify/local.h"

#include <vector>

#include "base/log/log.h"
#include "base/text/strings.h"
#include "base/value/json.h"
#include "map/identify/attributes.h"

namespace ovra::identify {
namespace {

// What ToFeature needs besides the feature itself. It is handed over by value, so that its strings
// and config can be moved into the message.
struct EditData {
  std::string collection;
  std::string global_id;
  pb::PBEditConfig config;
};

// A feature's values may hold a name or a phone number: a log line gets only their keys.
std::string KeysForLog(const ValueMap& attributes) {
  std::vector<std::string_view> keys;
  keys.reserve(attributes.size());
  for (const auto& [key, value] : attributes) keys.push_back(key);
  return Sprintf("with keys [%s]", text::Join(keys, ", "));
}

// The collection's definition comes first, because it names the attribute that holds the global
// id.
Result<EditData> EditDataOf(const model::Feature& feature, const std::string& layer_name,
                            const IdentifySources& sources) {
  ASSIGN_OR_RETURN(const model::CollectionPtr col, sources.collections(layer_name),
                   "Unable to get collection %v", layer_name);
  // The fetcher can succeed with a null pointer, which must stop here: GlobalIdField is read
  // through it below.
  if (!col) return Errorf("Unable to get collection %v: it has no definition yet", layer_name);

  const ValueMap& attributes = feature.GetAttributes();
  if (attributes.empty()) {
    return Errorf("Feature %v missing attributes, unable to find globalID", feature);
  }
  const auto id = attributes.find(col->GlobalIdField);
  if (id == attributes.end()) {
    return Errorf("Feature %v missing globalID for field '%v'", KeysForLog(attributes),
                  col->GlobalIdField);
  }
  // An id that is a number or null is refused, not converted, so AsText below only meets text.
  if (id->second.IfText() == nullptr) {
    return Errorf("Unexpected type %T for globalID %v", id->second, id->second);
  }
  ASSIGN_OR_RETURN(pb::PBEditConfig config,
                   sources.local->EditConfig(sources.map->GetOrgNum(), layer_name, attributes),
                   "Unable to check if object can be edited");
  return EditData{col->Name, id->second.AsText(), std::move(config)};
}

// Gives "null" for a feature without geometry but an empty string when the conversion fails. In
// both cases the feature is still shown.
std::string GeometryJson(const model::Feature& feature) {
  const std::optional<ConstRef> geometry = feature.GetGeometry();
  if (!geometry) return "null";
  Result<std::string> json = ToJson(*geometry);
  if (!json) log::Warnf("Unable to marshal geometry %v to JSON: %v", *geometry, json.error());
  return std::move(json).value_or("");
}

pb::PBAgsIdentifyFeature ToFeature(const StyledFeature& styled, EditData edit,
                                   const IdentifyOverviewMapButtonProvider& buttons) {
  const ValueMap& attributes = styled.Feature.GetAttributes();
  pb::PBAgsIdentifyFeature feature;
  AddAttributes(attributes, feature);
  feature.set_geom(GeometryJson(styled.Feature));
  feature.set_esrisymboljson(styled.EsriSymbol.value_or(""));
  if (buttons) {
    // The buttons need the collection and the id, so this must run before both are moved into the
    // message below.
    for (pb::PBOverviewMapButton& button : buttons(edit.collection, edit.global_id, attributes)) {
      *feature.add_overviewmapbuttons() = std::move(button);
    }
  }
  feature.set_collection(std::move(edit.collection));
  feature.set_globalid(std::move(edit.global_id));
  *feature.mutable_editconfig() = std::move(edit.config);
  return feature;
}

}  // namespace

Result<std::optional<pb::PBAgsIdentifyCallback>> IdentifyLocally(const IdentifyRequest& request,
                                                                 const Screen& screen,
                                                                 const IdentifySources& sources,
                                                                 const LocalOptions& options) {
  const std::string& layer = request.layer_name;
  const auto filter = options.where_filters.find(layer);
  // No entry for the layer and an entry without a filter come to the same thing: an empty `where`.
  const auto where = filter == options.where_filters.end() ? std::nullopt : filter->second;
  ASSIGN_OR_RETURN(const FeaturesAtPoint found, sources.local->GetFeaturesForPoint(
                                                    screen.point, where, layer, screen.MapWidth()));
  // Only an empty find gives none. If features were found but each was dropped below, the caller
  // still gets an answer, with an empty list.
  if (found.features.empty()) return std::nullopt;

  pb::PBAgsIdentifyCallback answer;
  for (const StyledFeature& styled : found.features) {
    Result<EditData> edit = EditDataOf(styled.Feature, layer, sources);
    if (!edit) {
      log::Error(edit.error());
      continue;
    }
    // Added only once the edit data is there, so a dropped feature leaves no blank entry behind.
    pb::PBAgsIdentifyFeature& feature = *answer.add_features();
    feature = ToFeature(styled, *std::move(edit), options.buttons);
    const Value& title =
        featurelayer::GetValue(styled.Feature.GetAttributes(), found.display_field);
    // Only a null value falls back to the alias or layer name; an empty text is not null and stays
    // as the title.
    feature.set_title(title.IsNull() ? request.DisplayName() : title.String());
  }
  FilterAndAlias(*sources.services, layer, answer);
  return answer;
}

agsidentify::AgsIdentifyResponse AsIdentifyResponse(std::vector<StyledFeature> features,
                                                    std::string_view collection) {
  agsidentify::AgsIdentifyResponse response;
  // Binds by reference into the by-value vector, so the moves below empty the function's own
  // elements.
  for (auto& [feature, symbol] : features) {
    agsidentify::AgsIdentifyResult& result = response.Results.emplace_back();
    result.LayerName = collection;
    result.Attributes = std::move(feature.GetAttributes());
    // Set before the geometry check, so a feature without geometry also gets a Geometry with a
    // spatial reference, but no rings and no symbol.
    result.Geometry.emplace().SpatialReference = {.Wkid = geometry::kWkid25833};
    if (!feature.HasGeometry()) continue;

    result.EsriSymbol = std::move(symbol);
    if (const auto* polygon = feature.GetGeometry<geometry::PolygonGeometry>()) {
      result.Geometry->Rings = polygon->Rings;
    } else {
      // Other shapes keep their attributes and symbol but get no rings.
      log::Debugf("PerformFeatureDatabaseIdentify bad geometry type %v in %v",
                  feature.GetGeometry()->TypeName(), collection);
    }
  }
  return response;
}

}  // namespace ovra::identify
