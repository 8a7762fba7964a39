// The forest-fund application as it travels to the fund's relay on the maker's server: the request
// document, its measures (tiltak) made from the form's records, the checks before sending, the
// submission and the reading of the answer, with the Norwegian texts shown for each kind of
// refusal.
//
// The conversions and checks are pure. A submission builds its own HTTP client and leaves its
// request and answer in two owner-only temporary files. Any thread may call these functions.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error/error.h"
#include "base/value/json_writer.h"
#include "base/value/record.h"
#include "documents/skogfond/codes.h"
#include "documents/skogfond/records.h"
#include "geo/geometry/geometry.h"

namespace ovra::skogfond {

// A measure's area in WGS 84 longitude and latitude.
struct Geometry {
  std::string Type;  // "MultiPolygon"
  std::vector<std::vector<std::vector<std::array<double, 2>>>> Coordinates;
};
RECORD(Geometry) = {
    FIELD(Type, "type"),
    FIELD(Coordinates, "coordinates"),
};

// What every measure but the VAT starts with.
struct SkogfondTiltak {
  skogfond::Hovedkode Hovedkode;
  std::string Areal;  // Whole decares.
  skogfond::Hoh Hoh;
  std::string Kostnad;
  skogfond::Arbeidskraft Arbeidskraft;
  std::string Tiltaksdato;  // YYYY-MM-DD
  std::string Beskrivelse;
  std::optional<skogfond::Geometry> Geometry;
  std::string Koordinatsystem = "4258";
};
RECORD(SkogfondTiltak) = {
    FIELD(Hovedkode, "hovedkode"),
    FIELD(Areal, "areal", kOmitEmpty),
    FIELD(Hoh, "hoh"),
    FIELD(Kostnad, "kostnad"),
    FIELD(Arbeidskraft, "arbeidskraft"),
    FIELD(Tiltaksdato, "tiltaksdato"),
    FIELD(Beskrivelse, "beskrivelse", kOmitEmpty),
    FIELD(Geometry, "geometry", kOmitAbsent),
    FIELD(Koordinatsystem, "koordinatsystem"),
};

struct NyplantingTiltak {
  SkogfondTiltak Head;
  skogfond::Bonitet Bonitet;
  int64_t Antall = 0;
  MarkslagType Markslag;
  skogfond::Treslag Treslag;
  skogfond::PlantingEtterMarkberedning PlantingEtterMarkberedning;
  std::string FropartiID;
  int64_t AntallGran = 0, AntallFuru = 0, AntallLauv = 0;
};
RECORD(NyplantingTiltak) = {
    EMBED(Head),
    FIELD(Bonitet, "bonitet", kOmitEmpty),
    FIELD(Antall, "antall"),
    FIELD(Markslag, "markslag"),
    FIELD(Treslag, "treslag"),
    FIELD(PlantingEtterMarkberedning, "planting_etter_markberedning", kOmitEmpty),
    FIELD(FropartiID, "froparti_id"),
    FIELD(AntallGran, "antall_gran"),
    FIELD(AntallFuru, "antall_furu"),
    FIELD(AntallLauv, "antall_lauv"),
};

struct SuppleringsPlantingTiltak {
  SkogfondTiltak Head;
  skogfond::Bonitet Bonitet;
  int64_t Antall = 0;
  skogfond::Treslag Treslag;
  skogfond::TetthetEtterSupplering TetthetEtterSupplering;
  int64_t AntallGran = 0, AntallFuru = 0, AntallLauv = 0;
};
RECORD(SuppleringsPlantingTiltak) = {
    EMBED(Head),
    FIELD(Bonitet, "bonitet", kOmitEmpty),
    FIELD(Antall, "antall"),
    FIELD(Treslag, "treslag"),
    FIELD(TetthetEtterSupplering, "tetthet_etter_supplering"),
    FIELD(AntallGran, "antall_gran"),
    FIELD(AntallFuru, "antall_furu"),
    FIELD(AntallLauv, "antall_lauv"),
};

// "antall" is grams of seed.
struct SaaingTiltak {
  SkogfondTiltak Head;
  skogfond::Bonitet Bonitet;
  int64_t Antall = 0;
  MarkslagType Markslag;
  skogfond::Treslag Treslag;
  std::string FropartiID;
  int64_t AntallGran = 0, AntallFuru = 0, AntallLauv = 0;
};
RECORD(SaaingTiltak) = {
    EMBED(Head),
    FIELD(Bonitet, "bonitet", kOmitEmpty),
    FIELD(Antall, "antall"),
    FIELD(Markslag, "markslag"),
    FIELD(Treslag, "treslag"),
    FIELD(FropartiID, "froparti_id"),
    FIELD(AntallGran, "antall_gran"),
    FIELD(AntallFuru, "antall_furu"),
    FIELD(AntallLauv, "antall_lauv"),
};

struct MarkberedningSkogfondTiltak {
  SkogfondTiltak Head;
  skogfond::Bonitet Bonitet;
  skogfond::MetodeMarkberedning MetodeMarkberedning;
  std::string Antall = "0";
};
RECORD(MarkberedningSkogfondTiltak) = {
    EMBED(Head),
    FIELD(Bonitet, "bonitet", kOmitEmpty),
    FIELD(MetodeMarkberedning, "metode_markberedning"),
    FIELD(Antall, "antall"),
};

struct ForhandsryddingTiltak {
  SkogfondTiltak Head;
  skogfond::Bonitet Bonitet;
  std::string Antall = "0";
};
RECORD(ForhandsryddingTiltak) = {
    EMBED(Head),
    FIELD(Bonitet, "bonitet", kOmitEmpty),
    FIELD(Antall, "antall"),
};

struct UngskogpleieTiltak {
  SkogfondTiltak Head;
  skogfond::Bonitet Bonitet;
  std::string Antall = "0";
};
RECORD(UngskogpleieTiltak) = {
    EMBED(Head),
    FIELD(Bonitet, "bonitet", kOmitEmpty),
    FIELD(Antall, "antall"),
};

// "antall" is the metres of ditch, as a whole number.
struct GrofterenskSkogfondTiltak {
  SkogfondTiltak Head;
  TorvmarksType Torvmarkstype;
  skogfond::Groftetype Groftetype;
  int64_t Antall = 0;
};
RECORD(GrofterenskSkogfondTiltak) = {
    EMBED(Head),
    FIELD(Torvmarkstype, "torvmarkstype"),
    FIELD(Groftetype, "groftetype"),
    FIELD(Antall, "antall"),
};

// The VAT on the other measures, appended last; its "kostnad" is a JSON number.
struct MVA {
  skogfond::Hovedkode Hovedkode = "730";
  std::string Antall = "0";
  std::string Areal = "0";
  double Kostnad = 0;
  std::string Tiltaksdato;
};
RECORD(MVA) = {
    FIELD(Hovedkode, "hovedkode"), FIELD(Antall, "antall"),           FIELD(Areal, "areal"),
    FIELD(Kostnad, "kostnad"),     FIELD(Tiltaksdato, "tiltaksdato"),
};

// One measure of the request.
class Tiltak {
 public:
  using Measure = std::variant<NyplantingTiltak, SuppleringsPlantingTiltak, SaaingTiltak,
                               MarkberedningSkogfondTiltak, ForhandsryddingTiltak,
                               UngskogpleieTiltak, GrofterenskSkogfondTiltak, MVA>;

  Tiltak() = default;
  template <class T>
    requires(!std::same_as<std::decay_t<T>, Tiltak> && std::constructible_from<Measure, T>)
  explicit Tiltak(T measure) : measure_(std::move(measure)) {}

  // Its "kostnad" as text.
  std::string GetCost() const;
  const Measure& measure() const { return measure_; }

 private:
  Measure measure_;
};
void MarshalJSON(JsonWriter& writer, const Tiltak& tiltak);

struct SkogfondSkogeier {
  std::string Komnr;
  int64_t Gardsnr = 0, Bruksnr = 0, Festenr = 0;
  std::string Skogeiernavn;
  std::string Skogfondskonto;
  std::string Vedlegg;  // The owner's invoice document in base64.
  std::vector<skogfond::Tiltak> Tiltak;
};
RECORD(SkogfondSkogeier) = {
    FIELD(Komnr, "komnr"),
    FIELD(Gardsnr, "gardsnr"),
    FIELD(Bruksnr, "bruksnr"),
    FIELD(Festenr, "festenr"),
    FIELD(Skogeiernavn, "skogeiernavn"),
    FIELD(Skogfondskonto, "skogfondskonto", kOmitEmpty),
    FIELD(Vedlegg, "vedlegg"),
    FIELD(Tiltak, "tiltak"),
};

struct SkogfondRequest {
  std::string Orgnr;
  std::string LeveranseID;  // The invoice number and the time of sending.
  std::vector<SkogfondSkogeier> Skogeier;
};
RECORD(SkogfondRequest) = {
    FIELD(Orgnr, "orgnr"),
    FIELD(LeveranseID, "leveranse_ID"),
    FIELD(Skogeier, "skogeier"),
};

// A request and its answer as they are stored and sent again.
struct SkogfondGeneric {
  std::string Orgnr;
  std::string LeveranseID;
  std::vector<ValueMap> Skogeier;
  int64_t ResponseStatusCode = 0;
  std::string ResponseBody;
  ValueMap Leveranse;
};
RECORD(SkogfondGeneric) = {
    FIELD(Orgnr, "orgnr", kOmitEmpty),
    FIELD(LeveranseID, "leveranse_ID", kOmitEmpty),
    FIELD(Skogeier, "skogeier", kOmitEmpty),
    FIELD(ResponseStatusCode, "responseStatusCode", kOmitEmpty),
    FIELD(ResponseBody, "responseBody", kOmitEmpty),
    FIELD(Leveranse, "leveranse", kOmitEmpty),
};

// The measures of the form in the order sowing, ditch cleaning, young-forest tending,
// supplementary planting, pre-clearing, soil preparation, new planting. Forest damage has no
// measure in the request.
Result<std::vector<Tiltak>> ToActions(const OQSkogfondStructs& form);

struct AreaAndGeometry {
  std::string areal;
  skogfond::Geometry geometry;
};
// The whole decares ("1" below half a decare) of a polygon in EPSG:25833, and its outline in
// WGS 84. Other kinds of geometry fail.
Result<AreaAndGeometry> AreaAndGeoJSON(const geometry::Geometry* geom);

// The day of that instant in the local time zone, "0001-01-01" for 0.
std::string skogfondDate(double seconds);

// That the request has a delivery id, and no value that the fund needs is null, 0 or empty.
Status IsValid(const SkogfondRequest& request);

// The stored form of the request, with every owner's attachment first set to `attachment` when
// one is given.
Result<SkogfondGeneric> ToGeneric(SkogfondRequest& request,
                                  const std::optional<std::string>& attachment = std::nullopt);

// Replaces each owner's attachment reference by the base64 of what the resolver gives for it.
using AttachmentResolver = std::function<Result<std::string>(std::string_view reference)>;
Status RehydrateAttachments(SkogfondGeneric& request, const AttachmentResolver& resolve);

// Sends the application to base_url + "/skogfond/" + orgnr with the user's bearer token. Any
// status is an answer; an organisation without the forest-fund feature is refused unsent.
Result<SkogfondGeneric> DoPerformRequest(const SkogfondRequest& request, std::string_view base_url,
                                         std::string_view token);
Result<SkogfondGeneric> DoPerformRequest(const SkogfondGeneric& request, std::string_view base_url,
                                         std::string_view token);

// Whether the relay took the application: a status from 200 to 299.
bool ServerAcceptedResponse(const SkogfondGeneric& answer);

// The quoted pieces of the answer that hold "FEIL:".
std::vector<std::string> PersistErrors(const SkogfondGeneric& answer);

// What the user is told about an answer that was not accepted, or about no answer at all.
std::string UserFacingFailureMessage(const SkogfondGeneric* answer);

}  // namespace ovra::skogfond
