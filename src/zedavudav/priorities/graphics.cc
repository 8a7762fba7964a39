#include "zedavudav/priorities/graphics.h"

#include <string>
#include <vector>

#include "base/log/log.h"
#include "base/value/json.h"
#include "geo/geometry/measure.h"
#include "zedavudav/priorities/priority_list.h"

namespace ovra::priorities {
namespace {

std::string NumberSymbol(int position) {
  return Sprintf(
      R"({"font":{"size":40,"style":"normal","weight":"normal","decoration":"none"},)"
      R"("borderLineColor":null,"yoffset":0,"backgroundColor":null,"kerning":false,"angle":0,)"
      R"("haloSize":10,"color":[255,45,85,255],"type":"esriTS","horizontalAlignment":"center",)"
      R"("text":"%d","haloColor":[255,255,255,255],"borderLineSize":0,"xoffset":0})",
      position);
}

Result<std::vector<geometry::AnyGeometry>> AnyGeometries(const svc::TableRow& row) {
  return ParseJson<std::vector<geometry::AnyGeometry>>(row.anygeometriesjson());
}

Result<geometry::PointGeometry> CentreOf(const svc::TableRow& row) {
  ASSIGN_OR_RETURN(const auto geometries, AnyGeometries(row), "unable to parse geometries");
  if (geometries.empty()) return Errorf("job has no geometries");
  for (const geometry::AnyGeometry& any : geometries) {
    if (auto centre = geometry::NewCenterPointFromAny(any)) return centre;
  }
  return Errorf("job has no valid geometry center");
}

// The error is the line to log.
Result<pb::PBGraphic> prioGraphicForRow(const svc::TableRow& row, int position) {
  ASSIGN_OR_RETURN(const auto centre, CentreOf(row), "Unable to build prio graphic for %v",
                   JobKey(row.jobid()));
  pb::PBGraphic graphic;
  ASSIGN_OR_RETURN(*graphic.mutable_geometryjson(), ToJson(centre), "Unable to marshal graphics");
  graphic.set_symboljson(NumberSymbol(position));
  return graphic;
}

}  // namespace

pb::PBMapGraphicsCallback prioGraphicsFromTableResponse(const svc::TableResponse& table) {
  pb::PBMapGraphicsCallback graphics;
  for (int i = 0; i < table.rows_size(); ++i) {
    if (Result<pb::PBGraphic> graphic = prioGraphicForRow(table.rows(i), i + 1)) {
      *graphics.add_graphics() = *std::move(graphic);
    } else {
      log::Warnf("%v", graphic.error());
    }
  }
  return graphics;
}

}  // namespace ovra::priorities
