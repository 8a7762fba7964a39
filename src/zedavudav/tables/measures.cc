/*
 * Works out what a row shows of one measure: attribute names, status, icon, season dates, area and
 * geometries. The functions keep nothing between calls and answer from their arguments.
 * MeasureShapes decodes a measure's geometries once, and both Area() and Geometries() read them
 * from there. A value that is missing or cannot be read or written is left out, so that one bad
 * feature does not cost the job its row.
 */
#include "zedavudav/tables/measures.h"

#include <charconv>
#include <cmath>
#include <utility>

#include "base/log/log.h"
#include "base/oqtime/zone.h"
#include "base/text/strings.h"
#include "base/value/json.h"
#include "base/value/number.h"
#include "geo/geometry/measure.h"
#include "model/collection/read_values.h"
#include "model/messages/values.h"
#include "model/stored/convert.h"
#include "org/geomjobtypes/job_types.h"

namespace ovra::tables {
namespace {

constexpr double kRowMarginMetres = 200;
// A decare is a tenth of a hectare.
constexpr double kSquareMetresPerDecare = 1000;

// Compared as whole names, so "Plantesalg" does not catch "PlantesalgPlanting" and the order is
// free.
constexpr std::pair<std::string_view, svc::PBIcon> kIcons[] = {
    {"Planting", svc::PLANTING},
    {"Plantesalg", svc::PLANTESALG},
    {"Ungskogpleie", svc::UNGSKOGPLEIE},
    {"Markberedning", svc::MARKBEREDNING},
    {"Forhåndsrydding", svc::FORHANDSRYDDING},
    {"Grøfterensk", svc::GROFTERENSK},
    {"PlantesalgPlanting", svc::PLANTESALGPLANTING},
    {"Såing", svc::SAING},
    {"Infrastruktur", svc::INFRASTRUKTUR},
    {"Skogskade", svc::SKOGSKADE},
    {"Gjødsling", svc::GJODSLING},
    {"Gravearbeid", svc::GRAVEARBEID},
    {"Sporskaderetting", svc::SPORSKADERETTING},
    {"Sprøyting", svc::SPROYTING},
    {"Stammekvisting", svc::STAMMEKVISTING},
};

// An unknown attribute, a missing value and an empty text all come out as nothing, so callers have
// one case to handle.
std::optional<std::string> MeasureText(const model::Collection& jobs, const pb::PBValues& job,
                                       std::string_view configured, std::string_view measure) {
  const pb::PBField* field = jobs.FieldForName(lookupFieldName(configured, measure));
  const pb::PBValue* value = field ? model::ValueForField(job, *field) : nullptr;
  if (value == nullptr || value->stringval().empty()) return std::nullopt;
  return value->stringval();
}

}  // namespace

// For a measure "X", "special_status_order" becomes "_X_status". Any other special name loses the
// prefix and gains the short form of the measure's job type: "special_area" becomes "_area"
// followed by that form. Names without the prefix come back unchanged, as does every name when the
// measure is empty.
std::string lookupFieldName(std::string_view configured, std::string_view measure) {
  const auto rest = text::CutPrefix(configured, "special");
  if (!rest || measure.empty()) return std::string(configured);
  if (*rest == "_status_order") return text::Concat({"_", measure, "_status"});
  if (*rest == "_invoice_comment") return text::Concat({"_", measure, "_invoice_comment"});
  for (const geomjobtypes::GeomJobType& type : geomjobtypes::AllJobTypes()) {
    if (type.ColName(measure) == measure) return text::Concat({*rest, type.TwoLetterShortForm});
  }
  // No job type has this collection, so the name goes without a short form.
  return std::string(*rest);
}

// Any text other than the two known ones is yellow, so a new status needs no change here.
svc::TableCell::StateColor OrderStatusColor(std::string_view status) {
  if (status == kStatusDone) return svc::TableCell::GREEN;
  if (status == kStatusArchived) return svc::TableCell::GRAY;
  return svc::TableCell::YELLOW;
}

std::optional<OrderStatus> getOrderStatus(const model::Collection& jobs, const pb::PBValues& job,
                                          std::string_view measure) {
  const auto status = MeasureText(jobs, job, "special_status_order", measure);
  if (!status) return std::nullopt;
  return OrderStatus{*status, OrderStatusColor(*status)};
}

std::optional<std::string> getInvoiceComment(const model::Collection& jobs, const pb::PBValues& job,
                                             std::string_view measure) {
  return MeasureText(jobs, job, "special_invoice_comment", measure);
}

svc::PBIcon getIconForJobType(std::string_view type) {
  for (const auto& [name, icon] : kIcons) {
    if (name == type) return icon;
  }
  return svc::NO_ICON;
}

// Needs exactly two words, the season spelt with its capital letter. A year that does not fit in
// 16 bits, such as 99999, fails in from_chars() and gives nothing.
std::optional<Time> parseSeasonalDate(std::string_view text) {
  const std::vector<std::string> words = text::Fields(text);
  if (words.size() != 2) return std::nullopt;
  int16_t year = 0;
  const std::string& digits = words[1];
  if (std::from_chars(digits.data(), digits.data() + digits.size(), year).ec != std::errc()) {
    return std::nullopt;
  }
  if (words[0] == "Våren") return oqtime::Date(year, 4, 1);
  if (words[0] == "Høsten") return oqtime::Date(year, 9, 1);
  return std::nullopt;
}

// On 1 May 2025, "Våren 2025" is past, and "Høsten 2025" wins over "Våren 2026".
std::string getEarliestUpcomingStart(const featureWithChildren& job, Time now) {
  std::optional<Time> earliest;
  // A view into the job's own values, which outlive the loop; it is copied only on return.
  std::string_view earliest_text;
  for (const auto& [name, children] : job.children) {
    const pb::PBField* field = children.col->FieldForName("start");
    if (field == nullptr) continue;
    for (const model::DBFeature& child : children.features) {
      const pb::PBValue* start = model::ValueForField(child.Values, *field);
      const auto date = start ? parseSeasonalDate(start->stringval()) : std::nullopt;
      // A start at exactly `now` is no longer upcoming. Of two equal dates the first one met
      // stays. The test of `earliest` must come before it is read.
      if (!date || *date <= now || (earliest && *date >= *earliest)) continue;
      earliest = date;
      earliest_text = start->stringval();
    }
  }
  return std::string(earliest_text);
}

// The comparison is strict, to match getEarliestUpcomingStart(): at the very start of 1 April that
// season has begun, and the answer is 1 September. From 1 September on it is April of the next
// year. The two dates must stand in rising order, as the first one that fits is returned.
Time NextSeasonStart(Time now) {
  const int year = oqtime::ToCivil(now, oqtime::Zone::Utc()).year;
  for (const Time start : {oqtime::Date(year, 4, 1), oqtime::Date(year, 9, 1)}) {
    if (now < start) return start;
  }
  return oqtime::Date(year + 1, 4, 1);
}

ShapesJSON WriteShapes(const std::vector<geometry::AnyGeometry>& shapes) {
  if (shapes.empty()) return {};
  // The usual case writes the list in one go. Only when that fails is each shape tried alone, to
  // find the ones at fault: of A, B and C with a bad B, the result is "[A,C]" and one error.
  if (Result<std::string> all = ToJson(shapes)) return {.json = *std::move(all)};
  ShapesJSON written;
  std::vector<std::string> each;
  for (const geometry::AnyGeometry& shape : shapes) {
    if (Result<std::string> json = ToJson(shape)) {
      each.push_back(*std::move(json));
    } else {
      written.left_out.push_back(json.error());
    }
  }
  // When every shape fails the text stays empty, not "[]", the same as for no shapes at all.
  if (!each.empty()) written.json = "[" + text::Join(each, ",") + "]";
  return written;
}

void DecareSum::Add(double square_metres) {
  if (geometry::CountableArea(square_metres, "measure")) square_metres_ += square_metres;
}

// Rounded only after adding up: two areas of 400 square metres make 0.8 and so 1 decare, where
// rounding each first would give 0.
int64_t DecareSum::Decares() const { return RoundToInt64(square_metres_ / kSquareMetresPerDecare); }

MeasureShapes::MeasureShapes(const colFeatures& measure) {
  shapes_.reserve(measure.features.size());
  for (const model::DBFeature& feature : measure.features) {
    // Features without a geometry are skipped here, which is what lets the other methods use
    // `geom` without a check. The pointer kept beside it is into the measure.
    if (auto geom = feature.Geometry.GeometryNotKept()) {
      shapes_.push_back({&feature, std::move(geom)});
    }
  }
}

MeasureGeometries MeasureShapes::Geometries(double margin_metres) const {
  MeasureGeometries found;
  geometry::Bounds bounds;
  for (const auto& [feature, geom] : shapes_) {
    // An empty geometry has no place on the map, so it adds neither a shape nor bounds.
    if (geom->IsEmpty()) continue;
    // Done before the conversion, so a shape that cannot be converted still counts in the extent.
    bounds.Extend(geom->GetBounds());
    if (auto any = model::ToAgsAnyGeometry(*feature, *geom, /*to_4326=*/false)) {
      found.geometries.push_back(*std::move(any));
    }
  }
  // The coordinates are left unconverted above, and this reference system, UTM zone 33 north, is
  // in metres, as the margin is.
  found.extent = geometry::NewExtent(bounds, margin_metres, geometry::kWkid25833);
  return found;
}

int64_t MeasureShapes::Area() const {
  DecareSum sum;
  for (const Shape& shape : shapes_) sum.Add(geometry::AreaFromGeomT(*shape.geom));
  return sum.Decares();
}

void GeometriesAndBufferJSON(const MeasureShapes& measure, svc::TableRow& row) {
  // An unwritable shape is logged and the row is still made. With nothing written the field gets
  // the text "null", so that it holds valid JSON in any case.
  const MeasureGeometries found = measure.Geometries(kRowMarginMetres);
  const ShapesJSON written = WriteShapes(found.geometries);
  for (const Error& error : written.left_out)
    log::Errorf("Unable to serialise geometry: %v", error);
  // Copied rather than moved: the writer's text has grown in steps, and a table holds thousands.
  row.set_anygeometriesjson(written.json.empty() ? "null" : written.json);
  svc::TableRowExtent& extent = *row.mutable_extent();
  extent.set_minx(found.extent.Xmin);
  extent.set_miny(found.extent.Ymin);
  extent.set_maxx(found.extent.Xmax);
  extent.set_maxy(found.extent.Ymax);
}

int64_t Count(const colFeatures& measure, std::string_view name) {
  int64_t sum = 0;
  for (const model::DBFeature& feature : measure.features) {
    // A sum too large for 64 bits stays at the limit, as plain signed overflow would be undefined.
    sum = SaturatingAdd(sum, model::IntValueForAttrNameNoErr(*measure.col, feature.Values, name));
  }
  return sum;
}

}  // namespace ovra::tables
