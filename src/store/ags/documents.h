// Builds the documents of a layer that the map view is sent. To keep them small they carry only the
// object id, the field that the layer is drawn by, and the collection's include fields.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "model/agsfeature/query_result.h"
#include "model/collection/collection.h"
#include "model/stored/db_query.h"
#include "store/ags/slim_info.h"

namespace ovra::ags {

// Immutable, so threads may share it.
class AgsWrapperServerHandler {
 public:
  struct Layer {
    std::string objectIdField;
    std::string geometryType;
    std::string layerName;
    std::vector<featurelayer::Field> includeFields;
    featurelayer::Field uniqueValueRenderField;
    // Shared, because picture symbols make it large and queries do not read it.
    std::shared_ptr<const featurelayer::DrawingInfo> drawingInfo;
  };
  using Where = std::optional<model::DBQueryWhere>;

  SlimInfo Info() const;

  // A feature without an object id or a value to be drawn by is left out. An include field that a
  // feature lacks is "". A feature gets the first value of each clause of `where` that it holds no
  // other value for, so that it passes when the map view applies the filter once more.
  model::PointQueryResult QueryResultFromFeatures(model::PointFeatures features,
                                                  const Where& where) const;
  model::PolylineQueryResult QueryResultFromFeatures(model::PolylineFeatures features,
                                                     const Where& where) const;
  model::PolygonQueryResult QueryResultFromFeatures(model::PolygonFeatures features,
                                                    const Where& where) const;

 private:
  friend Result<AgsWrapperServerHandler> NewFeatureServerInfoQueryHandler(Layer layer);

  explicit AgsWrapperServerHandler(Layer layer) : layer_(std::move(layer)) {}

  Layer layer_;
};

// Fails unless the render field is the one that the renderer names.
Result<AgsWrapperServerHandler> NewFeatureServerInfoQueryHandler(
    AgsWrapperServerHandler::Layer layer);

// Fails for a layer without a render field or an object-id field. Include fields that the layer
// does not define are ignored.
Result<AgsWrapperServerHandler> NewFeatureServerInfoQueryHandlerFromCollection(
    const model::Collection& col, const std::vector<std::string>& include_fields);

// The head of an answer whose features carry all their attributes.
model::QueryResultHead AllFieldsHead(const featurelayer::FeatureLayerInfo& info);

}  // namespace ovra::ags
