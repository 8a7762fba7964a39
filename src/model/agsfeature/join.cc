/*
 * Joins polylines in passes: each piece is offered to the lines built so far and starts a new line
 * when none takes it. A line may grow until it meets another line of the same pass, and only the
 * next pass joins those two.
 */
#include "model/agsfeature/join.h"

#include <iterator>
#include <utility>

#include "geo/geometry/reshape.h"

namespace ovra::model {
namespace {

bool HasFirstPoint(const geometry::PolylineGeometry& line) {
  return !line.Paths.empty() && !line.Paths[0].empty() && !line.Paths[0][0].empty();
}

PolylineFeatures doJoined(PolylineFeatures pieces) {
  PolylineFeatures lines;
  for (PolylineFeature& piece : pieces) {
    // The point check must come first, as ConsecutiveJoin steps past the piece's first path and
    // needs one to exist.
    if (HasFirstPoint(piece.Geometry) && !ConsecutiveJoin(lines, piece.Geometry)) {
      lines.push_back(std::move(piece));
    }
  }
  return lines;
}

}  // namespace

PolylineFeatures Joined(PolylineFeatures features, int max_passes) {
  for (int pass = 0; pass < max_passes; ++pass) {
    const size_t before = features.size();
    features = doJoined(std::move(features));
    // An unchanged count means that nothing was joined or dropped, so another pass would change
    // nothing.
    if (features.size() == before || features.size() == 1) break;
  }
  return features;
}

bool ConsecutiveJoin(PolylineFeatures& features, const geometry::PolylineGeometry& piece) {
  for (PolylineFeature& feature : features) {
    if (!geometry::PolylineConsecutiveJoin(feature.Geometry, piece)) continue;
    // The join takes the piece's first path: its other paths would be lost with it.
    geometry::PointLists& paths = feature.Geometry.Paths;
    paths.insert(paths.end(), std::next(piece.Paths.begin()), piece.Paths.end());
    return true;
  }
  return false;
}

}  // namespace ovra::model
