#include "store/ags/layer_query.h"

#include <cmath>
#include <utility>
#include <vector>

#include "base/http/redact.h"
#include "base/log/log.h"
#include "base/task/timer.h"
#include "base/text/oqstring.h"
#include "base/text/unicode.h"
#include "base/value/json.h"
#include "geo/geometry/position.h"
#include "geo/geometry/transform.h"
#include "model/agsfeature/join.h"
#include "store/ags/documents.h"
#include "store/ags/include_fields.h"
#include "store/ags/query_parameters.h"
#include "store/features/types.h"

namespace ovra::ags {
namespace {

constexpr std::string_view kEmptyDocument =
    R"({"displayFieldName":"","fieldAliases":null,"geometryType":"",)"
    R"("spatialReference":{"wkid":0},"fields":null,"features":null})";

constexpr std::string_view kTrackLogSuffix = "Sporlogg";
constexpr int kJoinPasses = 5;
constexpr Duration kSlowQuery = 100ms;

// The map view takes only object ids of 32 bits. JSON has no form for a number that is not finite,
// which a sync may have stored, so one such value would fail the answer for all: it is none.
void PrepareAttributes(featurelayer::FeatureAttributes& attributes) {
  for (auto& [name, value] : attributes) {
    const int64_t* id = value.IfInt();
    const double* number = value.IfDouble();
    if (id && text::EqualFoldAscii(name, "objectid")) {
      value = *id % store::kObjectIdModulus;
    } else if (number && !std::isfinite(*number)) {
      value = Value();
    }
  }
}

void JoinPieces(model::PolylineFeatures& lines, std::string_view collection_name) {
  if (lines.empty()) return;
  const auto timer = task::NewTimerf("Trimmed down %v from %v", collection_name, lines.size());
  lines = model::Joined(std::move(lines), kJoinPasses);
  timer.InformIfMoreThanMsgf(1us, "to %v features", lines.size());
}

// A piece that has no place in degrees is left out before it is joined, as a line of another layer
// is: JSON has no form for what it would become, and the whole answer would fail.
void KeepProjectable(model::PolylineFeatures& lines) {
  std::erase_if(lines, [](const model::PolylineFeature& line) {
    return !geometry::AllFinite(geometry::PolylineFrom25833To4326(line.Geometry));
  });
}

void ProjectTo4326(model::PolylineFeatures& lines) {
  for (model::PolylineFeature& line : lines) {
    line.Geometry.Paths = geometry::PolylineFrom25833To4326(line.Geometry);
    line.Geometry.SpatialReference = {.Wkid = geometry::kWkid4326};
  }
}

// One query on its way from the database to JSON.
class LayerQuery {
 public:
  LayerQuery(const http::Request& request, const ServedLayer& layer, model::DBQuery query,
             const std::vector<std::string>& include_fields, model::LayerInfoPtr all_fields)
      : request_(request),
        db_(*layer.db),
        col_(*layer.collection),
        query_(std::move(query)),
        include_fields_(include_fields),
        all_fields_(std::move(all_fields)),
        timer_(Sprintf("Query %s (%s)", http::CallerTextForLog(request.url),
                       text::HeadString(Sprint(query_)))) {
    timer_.Inform();
  }

  Result<std::string> Points(
      std::span<const std::shared_ptr<const FeatureServerResponseRewriter>> rewriters) const {
    ASSIGN_OR_RETURN(auto document,
                     Document<model::PointQueryResult>(db_.GetPointFeaturesForDbQuery(query_)));
    for (const auto& rewriter : rewriters) {
      if (!rewriter) continue;
      if (const auto key = rewriter->ShouldRewriteQueryResponse(request_)) {
        rewriter->RewriteResponseForRequest(document, *key);
      }
    }
    return Written(document);
  }

  Result<std::string> Polylines() const {
    ASSIGN_OR_RETURN(const auto document, col_.Name.ends_with(kTrackLogSuffix)
                                              ? TrackLogDocument()
                                              : PolylineDocument(query_));
    return Written(document);
  }

  Result<std::string> Polygons() const {
    ASSIGN_OR_RETURN(const auto document,
                     Document<model::PolygonQueryResult>(db_.GetPolygonFeaturesForDbQuery(query_)));
    return Written(document);
  }

 private:
  template <class QueryResult, class Feature>
  Result<QueryResult> Document(Result<std::vector<Feature>> features) const {
    RETURN_IF_ERROR(features);
    for (Feature& feature : *features) PrepareAttributes(feature.Attributes);
    if (all_fields_) {
      QueryResult document{AllFieldsHead(*all_fields_), *std::move(features)};
      // The layer's own system need not be the one that its features are answered in.
      if (!document.Features.empty()) {
        document.SpatialReference = document.Features.back().Geometry.SpatialReference;
      }
      return document;
    }

    const auto handler = NewFeatureServerInfoQueryHandlerFromCollection(col_, include_fields_);
    if (!handler) {
      if (col_.GeometryType == pb::POLYGON) {
        log::Errorf("Unable to crate handler: %v", handler.error());
      }
      return handler.error();
    }
    return handler->QueryResultFromFeatures(*std::move(features), query_.Where);
  }

  Result<model::PolylineQueryResult> PolylineDocument(const model::DBQuery& query) const {
    return Document<model::PolylineQueryResult>(db_.GetPolylineFeaturesForDbQuery(query));
  }

  // A track log is stored in many short pieces, and drawn as a few long lines. They are joined in
  // metres: ends count as meeting within a tenth of a unit, which in degrees is kilometres.
  Result<model::PolylineQueryResult> TrackLogDocument() const {
    model::DBQuery in_metres = query_;
    if (query_.Out4326) {
      in_metres.Out4326 = false;
      in_metres.InExtent = query_.QueryExtent;
    }
    ASSIGN_OR_RETURN(model::PolylineQueryResult document, PolylineDocument(in_metres));
    if (query_.Out4326) KeepProjectable(document.Features);
    JoinPieces(document.Features, col_.Name);
    if (query_.Out4326 && !document.Features.empty()) {
      ProjectTo4326(document.Features);
      document.SpatialReference = {.Wkid = geometry::kWkid4326};
    }
    return document;
  }

  template <class QueryResult>
  Result<std::string> Written(const QueryResult& document) const {
    Result<std::string> json = ToJson(document);
    if (!document.Features.empty()) {
      timer_.InformIfMoreThanMsgf(kSlowQuery, "%v features", document.Features.size());
    }
    return json;
  }

  const http::Request& request_;
  const model::FeatureDatabase& db_;
  const model::Collection& col_;
  const model::DBQuery query_;
  const std::vector<std::string>& include_fields_;
  const model::LayerInfoPtr all_fields_;  // Null unless the request asks for all fields.
  const task::Timer timer_;
};

}  // namespace

Result<std::string> AnswerQuery(
    const http::Request& request, const ServedLayer& layer,
    const std::vector<std::string>& include_fields,
    std::span<const std::shared_ptr<const FeatureServerResponseRewriter>> rewriters) {
  model::DBQuery query = QueryFromRequest(request, layer);
  if (query.CacheKeys.empty() && query.ObjectIds.empty()) return std::string(kEmptyDocument);

  const model::Collection& col = *layer.collection;
  ASSIGN_OR_RETURN(const model::LayerInfoPtr info, col.Info());
  const bool all_fields = query.AllAttributes;
  query.AllAttributes = all_fields || NeedsAllAttributes(col, include_fields);

  const LayerQuery run(request, layer, std::move(query), include_fields,
                       all_fields ? info : nullptr);
  switch (col.GeometryType) {
    case pb::POINT:
      return run.Points(rewriters);
    case pb::POLYLINE:
      return run.Polylines();
    case pb::POLYGON:
      return run.Polygons();
    default:
      return Errorf("unsupported geometry type");
  }
}

}  // namespace ovra::ags
