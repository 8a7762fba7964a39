/*
 * Turns the form's records into the request sent to the fund, and checks and stores that request.
 * ToActions takes the records one kind at a time; for each one HeadOf builds the shared head, and
 * AreaAndGeoJSON supplies its area and outline. IsValid then walks the finished request as a JSON
 * tree with GapFinder and names the first missing value. ToGeneric copies a request into its
 * stored form, where an attachment may be only a reference, and RehydrateAttachments puts the
 * document itself back before sending. No state is shared between calls, and the first failure
 * ends each of them.
 */
#include "documents/skogfond/request.h"

#include <cmath>

#include "base/format/format.h"
#include "base/oqtime/device_location.h"
#include "base/oqtime/layout.h"
#include "base/text/encoding.h"
#include "base/value/json.h"
#include "base/value/json_util.h"
#include "geo/geometry/encoding.h"

namespace ovra::skogfond {
namespace {

// The head of a measure from its record.
template <class Record>
Result<SkogfondTiltak> HeadOf(const Record& record) {
  // No decimal text stands for such a cost, and the VAT on the measures leaves it out.
  if (!std::isfinite(record.KOSTNAD)) {
    return NewLocalizedErrf("ett av tiltakene har en kostnad som ikke er et tall",
                            "one of the measures has a cost that is not a number");
  }
  // A missing or non-polygon geometry ends here, so no head exists without an outline. The cost
  // and date below become text at this point, while Koordinatsystem keeps its default.
  ASSIGN_OR_RETURN(AreaAndGeometry area, AreaAndGeoJSON(record.GetGeometry()));
  return SkogfondTiltak{.Hovedkode = record.Head.P_HOVEDKODE,
                        .Areal = std::move(area.areal),
                        .Hoh = record.HOH,
                        .Kostnad = FormatDouble(record.KOSTNAD),
                        .Arbeidskraft = record.ARBEIDSKRAFT,
                        .Tiltaksdato = skogfondDate(record.Head.TILTAKSDATO_DATE),
                        .Beskrivelse = record.Head.BESKRIVELSE,
                        .Geometry = std::move(area.geometry)};
}

// Keeps the order of the rings and of their points, and writes x before y, which gives longitude
// first once the polygon is in WGS 84.
std::vector<std::vector<std::array<double, 2>>> RingsOf(const geometry::Polygon& polygon) {
  std::vector<std::vector<std::array<double, 2>>> rings;
  for (const geometry::Ring& ring : polygon.rings) {
    auto& out = rings.emplace_back();
    for (const geometry::Point& point : ring) out.push_back({point.x, point.y});
  }
  return rings;
}

// Walks a request in its JSON form for a value that the fund needs and that is missing.
class GapFinder {
 public:
  // Goes through one object and recurses through Check. The path is empty only at the root, so
  // names there get no leading dot: the result reads "skogeier[0].bruksnr". The first gap ends the
  // walk.
  Status Object(const ValueMap& object, std::string_view path) {
    for (const auto& [key, value] : object) {
      const std::string inner = path.empty() ? key : Sprintf("%s.%s", path, key);
      RETURN_IF_ERROR(Check(key, value, inner));
    }
    return {};
  }

 private:
  Status Check(std::string_view key, const Value& value, const std::string& path) {
    if (const ValueMap* object = value.IfMap()) return Object(*object, path);
    if (const ValueList* list = value.IfList()) {
      for (size_t i = 0; i < list->size(); ++i) {
        const std::string element = Sprintf("%s[%d]", path, i);
        // An object in a list is walked by its own keys, while a plain value is judged under the
        // key of its list. A list directly inside a list is passed over. That covers
        // "coordinates", whose elements are lists, so a coordinate of 0 is no gap.
        if (const ValueMap* object = (*list)[i].IfMap()) {
          RETURN_IF_ERROR(Object(*object, element));
        } else if ((*list)[i].IfList() == nullptr) {
          RETURN_IF_ERROR(Check(key, (*list)[i], element));
        }
      }
      return {};
    }
    const double* number = value.IfDouble();
    const std::string* text = value.IfText();
    // Only the number 0 counts as missing, not the text "0". The measures whose "antall" is the
    // default text "0" therefore pass, while a VAT whose "kostnad" is the number 0 does not.
    // MayBeEmpty then exempts keys that may lack a value.
    const bool missing = value.IsNull() || (number && *number == 0) || (text && text->empty());
    if (missing && !MayBeEmpty(key)) return Errorf("mangler verdi for %v: %s", key, path);
    return {};
  }
};

}  // namespace

std::string Tiltak::GetCost() const {
  return std::visit(
      [](const auto& measure) -> std::string {
        // The VAT has no Head and holds its cost as a number, so it is formatted here with the
        // same function that HeadOf uses. The other measures already hold the text.
        if constexpr (std::is_same_v<std::decay_t<decltype(measure)>, MVA>) {
          return FormatDouble(measure.Kostnad);
        } else {
          return measure.Head.Kostnad;
        }
      },
      measure_);
}

void MarshalJSON(JsonWriter& writer, const Tiltak& tiltak) {
  // Writes the held measure directly, so the JSON is that measure's own object with no wrapper
  // around it to tell its kind.
  std::visit([&](const auto& measure) { writer.Write(measure); }, tiltak.measure());
}

std::string skogfondDate(double seconds) {
  // 0 stands for a date that was not set. Infinity and NaN are caught here too, before the
  // conversion to a time.
  if (seconds == 0 || !std::isfinite(seconds)) return "0001-01-01";
  // Uses the zone of the device, not that of the process. The two can give different days for an
  // instant near midnight.
  return oqtime::Format(oqtime::TimeFromEpochD(seconds), oqtime::kDateOnly,
                        oqtime::DeviceLocation());
}

Result<AreaAndGeometry> AreaAndGeoJSON(const geometry::Geometry* geom) {
  if (geom == nullptr) return Errorf("ett av tiltakene mangler geometri");
  geometry::PolygonGeometry outline;
  if (const auto* polygons = geom->As<geometry::MultiPolygon>()) {
    // Both branches convert to WGS 84 on the way in, so the polygon built from `outline` below is
    // already in degrees.
    outline = geometry::NewAgsPolygonGeometryFromMultiGeom(*polygons, /*to_4326=*/true);
  } else if (const auto* polygon = geom->As<geometry::Polygon>()) {
    outline = geometry::NewAgsPolygonFromGeomPolygon(*polygon, /*to_4326=*/true);
  } else {
    return NewLocalizedErrf("ett av tiltakene har en geometri av typen %v, ikke et polygon",
                            "one of the measures has a geometry of type %v, not a polygon",
                            geom->TypeName());
  }
  // One polygon or several, the result is a multi-polygon, which is why Type can be a constant.
  ASSIGN_OR_RETURN(const geometry::MultiPolygon wgs84,
                   geometry::NewGeomMultiPolygonFromAgsPolygon(outline));
  AreaAndGeometry result{.geometry = {.Type = "MultiPolygon"}};
  for (const geometry::Polygon& polygon : wgs84.polygons) {
    result.geometry.Coordinates.push_back(RingsOf(polygon));
  }
  // Measured on the geometry as given, in metres, because the converted outline is in degrees. A
  // decare is 1000 square metres. The sign of an area can follow the direction of the ring, hence
  // the absolute value.
  const double decares = std::abs(geometry::AreaFromGeomT(*geom)) / 1000;
  // 300 square metres are 0.3 decares and give "1"; 12 490 give "12" and 12 500 give "13".
  // Rounding comes before formatting because "%.0f" alone rounds halves to even and would make
  // 12.5 into "12". An area that is not finite also gives "1".
  result.areal =
      decares < 0.5 || !std::isfinite(decares) ? "1" : Sprintf("%.0f", std::round(decares));
  return result;
}

// One record that fails fails the whole form, so the caller gets either every measure or an error.
// Within a kind, the measures keep the order of the records.
Result<std::vector<Tiltak>> ToActions(const OQSkogfondStructs& form) {
  std::vector<Tiltak> actions;
  for (const OQSkogfondSaaing& record : form.Saaing) {
    ASSIGN_OR_RETURN(SkogfondTiltak head, HeadOf(record));
    actions.emplace_back(SaaingTiltak{.Head = std::move(head),
                                      .Bonitet = record.BONITET,
                                      .Antall = record.ANTALL,
                                      .Markslag = record.MARKSLAG,
                                      .Treslag = record.TRESLAG,
                                      .FropartiID = record.FROPARTI_ID,
                                      .AntallGran = record.ANTALL_GRAN,
                                      .AntallFuru = record.ANTALL_FURU,
                                      .AntallLauv = record.ANTALL_LAUV});
  }
  for (const OQSkogfondGrofteBekkerensk& record : form.GrofteBekkerensk) {
    ASSIGN_OR_RETURN(SkogfondTiltak head, HeadOf(record));
    actions.emplace_back(GrofterenskSkogfondTiltak{.Head = std::move(head),
                                                   .Torvmarkstype = record.TORVMARKSTYPE,
                                                   .Groftetype = record.GROFTETYPE,
                                                   .Antall = record.ANTALL});
  }
  for (const OQSkogfondUngskogpleie& record : form.Ungskogpleie) {
    ASSIGN_OR_RETURN(SkogfondTiltak head, HeadOf(record));
    // Antall is not set here, so it stays the text "0". The same holds for pre-clearing and soil
    // preparation below.
    actions.emplace_back(UngskogpleieTiltak{.Head = std::move(head), .Bonitet = record.BONITET});
  }
  for (const OQSkogfondSuppleringsplanting& record : form.Suppleringsplanting) {
    ASSIGN_OR_RETURN(SkogfondTiltak head, HeadOf(record));
    actions.emplace_back(
        SuppleringsPlantingTiltak{.Head = std::move(head),
                                  .Bonitet = record.BONITET,
                                  .Antall = record.ANTALL,
                                  .Treslag = record.TRESLAG,
                                  .TetthetEtterSupplering = record.TETTHET_ETTER_SUPPLERING,
                                  .AntallGran = record.ANTALL_GRAN,
                                  .AntallFuru = record.ANTALL_FURU,
                                  .AntallLauv = record.ANTALL_LAUV});
  }
  for (const OQSkogfondForhandsryddTynning& record : form.ForhandsryddTynning) {
    ASSIGN_OR_RETURN(SkogfondTiltak head, HeadOf(record));
    actions.emplace_back(ForhandsryddingTiltak{.Head = std::move(head), .Bonitet = record.BONITET});
  }
  for (const OQSkogfondMarkberedning& record : form.Markberedning) {
    ASSIGN_OR_RETURN(SkogfondTiltak head, HeadOf(record));
    actions.emplace_back(
        MarkberedningSkogfondTiltak{.Head = std::move(head),
                                    .Bonitet = record.BONITET,
                                    .MetodeMarkberedning = record.METODE_MARKBEREDNING});
  }
  for (const OQSkogfondNyplanting& record : form.Nyplanting) {
    ASSIGN_OR_RETURN(SkogfondTiltak head, HeadOf(record));
    actions.emplace_back(
        NyplantingTiltak{.Head = std::move(head),
                         .Bonitet = record.BONITET,
                         .Antall = record.ANTALL,
                         .Markslag = record.MARKSLAG,
                         .Treslag = record.TRESLAG,
                         .PlantingEtterMarkberedning = record.PLANTING_ETTER_MARKBEREDNING,
                         .FropartiID = record.FROPARTI_ID,
                         .AntallGran = record.ANTALL_GRAN,
                         .AntallFuru = record.ANTALL_FURU,
                         .AntallLauv = record.ANTALL_LAUV});
  }
  return actions;
}

Status IsValid(const SkogfondRequest& request) {
  // Comes before the walk, so a missing delivery id is reported in these words even when other
  // values are missing too.
  if (request.LeveranseID.empty()) return Errorf("mangler fakturanummer");
  // The tree carries the JSON names, so exemptions and messages speak of "bruksnr", not Bruksnr.
  ASSIGN_OR_RETURN(const ValueMap tree, StructToMap(request));
  return GapFinder().Object(tree, "");
}

// Changes the caller's request when an attachment is given. Without one, each owner keeps what
// Vedlegg already holds.
Result<SkogfondGeneric> ToGeneric(SkogfondRequest& request,
                                  const std::optional<std::string>& attachment) {
  if (attachment) {
    for (SkogfondSkogeier& owner : request.Skogeier) owner.Vedlegg = *attachment;
  }
  SkogfondGeneric generic;
  // The copy goes by JSON names, which turns the typed owners into plain maps. The answer's fields
  // have no counterpart in the request and keep their defaults.
  RETURN_IF_ERROR(JSONCopy(request, generic));
  return generic;
}

// Works in place and is meant to run once on a stored request: a second run would take the base64
// text for a reference. When an owner fails, those before it have already been replaced.
Status RehydrateAttachments(SkogfondGeneric& request, const AttachmentResolver& resolve) {
  for (size_t i = 0; i < request.Skogeier.size(); ++i) {
    const auto found = request.Skogeier[i].find("vedlegg");
    if (found == request.Skogeier[i].end()) continue;
    const std::string* reference = found->second.IfText();
    if (reference == nullptr || reference->empty()) continue;
    Result<std::string> bytes = resolve(*reference);
    if (!bytes) return Errorf("skogeier[%d] vedlegg %q: %w", i, *reference, bytes.error());
    // `reference` points into the value overwritten here, so it must not be used after this line.
    found->second = text::Base64Encode(*bytes);
  }
  return {};
}

}  // namespace ovra::skogfond
