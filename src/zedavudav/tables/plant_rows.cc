/*
 * Builds the responses for the storage places and for the changes of their plant counts. Both go
 * through rows that were read beforehand, make one cell for each configured column, and add the
 * headers once the rows are in place. The places also get a plant total, a map extent and a
 * request for creating a new place. The changes get a plant type, which is looked up in the synced
 * databases through the app snapshot. Trouble with a single cell or geometry is logged and leaves
 * it empty, so that the rest of the table is still shown.
 */
#include "zedavudav/tables/plant_rows.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/log/log.h"
#include "base/mustache/mustache.h"
#include "base/value/number.h"
#include "model/agsfeature/codec.h"
#include "model/collection/read_values.h"
#include "model/messages/report_values.h"
#include "model/stored/convert.h"
#include "zedavudav/tables/cells.h"
#include "zedavudav/tables/measures.h"
#include "zedavudav/tables/reading.h"

namespace ovra::tables {
namespace {

// Added on each side of the point, so an X of 300000 gives an extent from 299500 to 300500.
constexpr double kPlaceMarginMetres = 500;
constexpr char kPlacesFeature[] = "Plantelager";
constexpr char kPlantsFeature[] = "PlantelagerPlanter";

// The result points into table.features, so the table must outlive it and must not grow meanwhile.
// Keys are compared as lists of text: the first name decides, and the next one counts where the
// first is equal. Rows with equal keys keep the order they were read in.
std::vector<const featureWithChildren*> SortFeatures(const allFeatures& table,
                                                     const std::vector<std::string>& names) {
  std::vector<const featureWithChildren*> rows;
  for (const featureWithChildren& row : table.features) rows.push_back(&row);
  std::ranges::stable_sort(rows, {}, [&](const featureWithChildren* row) {
    std::vector<std::string> key;
    for (const std::string& name : names) {
      key.push_back(model::StringValueForAttrNameNoErr(*table.col, row->feature.Values, name));
    }
    return key;
  });
  return rows;
}

// Goes through the place's child collections and adds up their "_deltasum" counts; a place without
// children gives 0. The sum uses SaturatingAdd() and not a plain +, because signed overflow is
// undefined in C++.
int64_t PlantTotal(const featureWithChildren& place) {
  int64_t total = 0;
  for (const auto& [name, children] : place.children) {
    total = SaturatingAdd(total, Count(children, "_deltasum"));
  }
  return total;
}

void SetPlaceGeometry(const model::DBFeature& place, svc::TableRow& row) {
  // The coordinates are not converted to EPSG:4326, whose unit is the degree, because the margin
  // below is in metres and is added straight to them.
  const auto any = model::ToAgsAnyGeometry(place, /*to_4326=*/false);
  // A place without a geometry keeps its row, just without shapes and extent.
  if (!any) return;
  // A point with a coordinate that is no number, as another client may store, is no place on the
  // map: the host gets neither it nor an extent of NaNs to zoom to.
  if (!std::isfinite(any->X) || !std::isfinite(any->Y)) {
    log::Warnf("Storage place %v has a point that is no number", row.jobid().globalid());
    return;
  }
  // The field takes a JSON list, so the single point is wrapped in brackets.
  row.set_anygeometriesjson("[" + model::AnyMarshalJSONNoError(*any) + "]");
  svc::TableRowExtent& extent = *row.mutable_extent();
  extent.set_minx(any->X - kPlaceMarginMetres);
  extent.set_miny(any->Y - kPlaceMarginMetres);
  extent.set_maxx(any->X + kPlaceMarginMetres);
  extent.set_maxy(any->Y + kPlaceMarginMetres);
}

// The row's id is formed with the collection of the plants and not that of the places: the first
// two letters of the places' collection are put before kPlantsFeature, so "UM" gives
// "UMPlantelagerPlanter".
svc::TableRow createTableRowStoragePlaces(const allFeatures& places,
                                          const featureWithChildren& place) {
  svc::TableRow row;
  for (const TableConfigField& column : places.config.Fields) {
    // The cell is added before the column is looked up. An unknown column thus leaves an empty
    // cell, and the cells after it stay under their own headers.
    svc::TableCell& cell = AddCell(row);
    // The count is computed from the children and is no field of the collection, so it has to be
    // caught before the field lookup, which would log it as unknown.
    if (column.Custom && column.Name == "count") {
      SetInteger(cell, PlantTotal(place));
    } else if (const pb::PBField* field = places.col->FieldForName(column.Name)) {
      createTableCell(*field, place.feature.Values, cell);
    } else {
      log::Warnf("Unknown field name in createTableRowStoragePlaces %v", column.Name);
    }
  }
  *row.mutable_jobid() =
      places.RowID(places.col->Name.substr(0, 2) + kPlantsFeature, place.feature);
  // This comes after the row's id is set, because the warning about a bad point names the place by
  // that id.
  SetPlaceGeometry(place.feature, row);
  return row;
}

// Makes the configured cells alone; the caller appends the plant type after them.
svc::TableRow createTableRowPlantDeltas(const allFeatures& deltas, const model::DBFeature& delta) {
  svc::TableRow row;
  for (const TableConfigField& column : deltas.config.Fields) {
    svc::TableCell& cell = AddCell(row);
    if (const pb::PBField* field = deltas.col->FieldForName(column.Name)) {
      createTableCell(*field, delta.Values, cell);
    } else {
      log::Warnf("Unknown field name in createTableRowPlantDeltas %v", column.Name);
    }
  }
  *row.mutable_jobid() = deltas.RowID(deltas.col->Name, delta);
  return row;
}

// The error is the line to log.
Result<std::string> PlantType(const appstate::Snapshot& app, std::string_view prefix,
                              const std::string& plants_id) {
  const auto found =
      orgconfig::CollectionsForFeature(app.login().SyncConfig, kPlantsFeature, prefix);
  // With no collection or with several there is no telling where the plants are, so the lookup
  // stops and the message lists what was found.
  if (found.size() != 1) {
    return Errorf("Unable to get col for plantelager planter: %v", CollectionNames(found));
  }
  const std::string& name = found.front()->name();
  ASSIGN_OR_RETURN(const auto client, app.GetSyncDb(name), "Unable to get db for %v", name);
  ASSIGN_OR_RETURN(const auto col, client->db().GetTheCollection(), "Unable to get db for %v",
                   name);
  ASSIGN_OR_RETURN(const auto plants, client->db().GetFeatureForGlobalId(plants_id),
                   "Unable to get plants for %v", plants_id);
  // A plants record without values is treated like a missing one, since the template would have
  // nothing to fill in.
  if (!col || !plants || plants->Values.values().empty()) {
    return Errorf("No plants for %v: %v", plants_id, Value());
  }
  // A cell's text, as the host shows every other one: not escaped for a page.
  ASSIGN_OR_RETURN(std::string type,
                   mustache::Render("{{tree_kind}} {{proveniens}} {{plant_type}}",
                                    Value(model::ReportValues(col->Fields, plants->Values)),
                                    mustache::Mode::kRaw),
                   "Unable to render plant type");
  return type;
}

std::string plantTypeForDelta(const appstate::Snapshot& app, const model::Collection& col,
                              const model::DBFeature& delta) {
  const std::string id = model::StringValueForAttrNameNoErr(col, delta.Values, "_plantsGlobalId");
  // A change that names no plants is no error and gets an empty cell without a log line.
  if (id.empty()) return "";
  // The plants are looked for under the same two-letter prefix as the collection of the changes.
  Result<std::string> type = PlantType(app, col.Name.substr(0, 2), id);
  if (!type) log::Warnf("%v", type.error());
  return std::move(type).value_or("");
}

}  // namespace

Result<svc::TableResponse> toTableResponsePlantStorageContext(const Context& ctx,
                                                              const appstate::Snapshot& app,
                                                              const allFeatures& places) {
  svc::TableResponse response;
  for (const featureWithChildren* place : SortFeatures(places, {"region", "nickname"})) {
    // Checked for each row, so that a long table stops soon after the context ends.
    RETURN_IF_ERROR(ctx.Err());
    *response.add_rows() = createTableRowStoragePlaces(places, *place);
  }
  AddHeadersAndSort(places.config, response);

  auto& new_place = *response.mutable_newfeaturerequest();
  new_place.set_templatename(kPlacesFeature);
  const auto collections = orgconfig::CollectionsForFeature(app.login().SyncConfig, kPlacesFeature);
  // Without a configured collection the request carries just the template name; with several, the
  // first is taken.
  if (!collections.empty()) new_place.set_featurecollection(collections.front()->name());
  return response;
}

Result<svc::TableResponse> toTableResponsePlantDeltasContext(const Context& ctx,
                                                             const appstate::Snapshot& app,
                                                             const allFeatures& deltas) {
  svc::TableResponse response;
  for (const featureWithChildren& delta : deltas.features) {
    RETURN_IF_ERROR(ctx.Err());
    // The reference is bound to the row inside the response and not to a copy, so the cell added
    // next ends up in the answer.
    svc::TableRow& row = *response.add_rows() = createTableRowPlantDeltas(deltas, delta.feature);
    // This reads the plants from the database once for each row, also where several changes name
    // the same plants.
    SetText(AddCell(row), plantTypeForDelta(app, *deltas.col, delta.feature));
  }
  AddHeadersAndSort(deltas.config, response);

  // The plant type is not in the config, so its header is added by hand after the configured ones.
  // With four configured fields their cells are 0 to 3 and this one has index 4.
  svc::TableHeader& plant_type = *response.add_headers();
  plant_type.set_index(std::ssize(deltas.config.Fields));
  plant_type.set_label("Plantetype");
  return response;
}

}  // namespace ovra::tables
