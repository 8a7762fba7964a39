/*
 * Turns stored features into zipped shapefiles and a zipped shapefile back into features, leaving
 * the conversion itself to a separate service. Both directions first make a client and ping the
 * service, so an unreachable one ends the call before any feature is read. The export then looks
 * up features by one attribute and converts them collection by collection. Outer functions wrap
 * the inner results as bytes and put a text for the user on errors.
 */
#include "planner/shapefiles/shapefiles.h"

#include <utility>
#include <vector>

#include "base/settings/settings.h"
#include "model/collection/attribute_map.h"
#include "model/stored/convert.h"
#include "planner/planner/http_client.h"
#include "sync/registry/sync_dbs.h"

namespace ovra::planner {
namespace {

// A missing configuration gives no address, which createConverter treats like an empty one.
std::optional<std::string> gdalServerURL(const PlannerState& state) {
  if (state.appConfig == nullptr) return std::nullopt;
  return state.appConfig->GdalServerURL;
}

}  // namespace

Result<std::shared_ptr<gdalclient::Converter>> createConverter(
    const std::optional<std::string>& base_url) {
  const std::string address =
      base_url && !base_url->empty() ? *base_url : GetSettings().Planner.GdalServer.value();
  auto converter = std::make_shared<gdalclient::HTTPClient>(address, PlannerHttpClient());
  // Pinging now names the bad address in the error, instead of letting it surface later as a
  // failed conversion.
  if (const Status ping = converter->Ping(Context()); !ping) {
    return Errorf("klarte ikke pinge gdal server %v: %v", address, ping.error());
  }
  return converter;
}

// All or nothing: when one collection fails, the shapefiles already made are dropped with it.
Result<pb::PBShapefiles> processFeatures(gdalclient::Converter& converter,
                                         const syncfeatures::CollectionResults& results) {
  pb::PBShapefiles shapefiles;
  for (const syncfeatures::CollectionResult& result : results) {
    // Built from the collection's own fields, so each result needs new maps.
    const model::AttributeIdMaps maps(result.Coll->Fields);
    const std::vector<pb::PBSlimFeature> slim(result.Features.features().begin(),
                                              result.Features.features().end());
    const Result<model::Features> converted = model::AgsFeaturesFromFeatures(slim, maps);
    if (!converted)
      return Errorf("unable to convert features to ags features: %v", converted.error());
    model::Features kept;
    for (const model::Feature& feature : *converted) {
      // Drops features without a geometry for any caller, also one whose search did not leave them
      // out. A collection with none left still goes to the converter, with an empty list.
      if (feature.HasGeometry()) kept.push_back(feature);
    }
    Result<std::string> zip =
        converter.ConvertFeaturesToShapefile(Context(), kept, result.Coll->Name, kShapefileEpsg);
    if (!zip) return Errorf("unable to convert features to shapefile: %v", zip.error());
    // Added after the conversion has succeeded, so no entry is left without data.
    pb::PBShapefile& shapefile = *shapefiles.add_shapefiles();
    shapefile.set_filename(result.Coll->Name + ".zip");
    shapefile.set_data(*std::move(zip));
  }
  return shapefiles;
}

Result<pb::PBShapefiles> GetShapefiles(PlannerEnv&, const PlannerStatePtr& state,
                                       const std::string& id, bool by_parent) {
  ASSIGN_OR_RETURN(const auto converter, createConverter(gdalServerURL(*state)));
  if (state->syncDbs == nullptr) return Errorf("klarte ikke hente shapefile: no sync databases");
  // The flag decides which attribute the id is compared with, so the id must be of the matching
  // kind.
  const std::string attribute = by_parent ? "_parentGlobalId" : "_headId";
  const Result<syncfeatures::CollectionResults> results =
      syncfeatures::AllPBFeaturesForIndexedStringAttributeValue(*state->syncDbs, attribute, id,
                                                                /*only_with_geometry=*/true);
  if (!results) return Errorf("klarte ikke hente shapefile: %v", results.error());
  return processFeatures(*converter, *results);
}

ByteResult GetShapefiles_PBShapefiles(PlannerEnv& env, const PlannerStatePtr& state,
                                      const std::string& id, bool by_parent) {
  const Result<pb::PBShapefiles> shapefiles = GetShapefiles(env, state, id, by_parent);
  if (!shapefiles) return NewByteResultErr(shapefiles.error(), "Klarte ikke hente shapefile");
  return NewByteResultProto(*shapefiles);
}

Result<gdalclient::FeatureCollection> convertShapeFilesToFeatures(PlannerEnv&,
                                                                  const PlannerStatePtr& state,
                                                                  const std::string& zip) {
  ASSIGN_OR_RETURN(const auto converter, createConverter(gdalServerURL(*state)));
  // The same code is given twice, so the coordinates stay in EPSG:25833.
  return converter->ConvertShapefileToEsri(Context(), zip, kShapefileEpsg, kShapefileEpsg);
}

ByteResult ConvertShapeFilesToFeatures(PlannerEnv& env, const PlannerStatePtr& state,
                                       const std::string& zip) {
  const Result<gdalclient::FeatureCollection> features =
      convertShapeFilesToFeatures(env, state, zip);
  if (!features) {
    return NewByteResultErr(features.error(), "Klarte ikke konvertere shapefile til features");
  }
  // Answers JSON, whereas the export answers an encoded protobuf message.
  return NewByteResultJSON(*features);
}

}  // namespace ovra::planner
