/*
 * Turns the features of a cadastre answer, one for each owner of each parcel, into one search hit
 * for each owner. ToHits lets FilterDups gather the rings and choose the attributes under a key of
 * name and address, then makes the number, title, readable attributes and geometry text from what
 * was gathered, and sorts by title.
 */
#include "services/matrikkel/answer.h"

#include <algorithm>
#include <set>

#include "base/log/log.h"
#include "base/text/strings.h"
#include "base/value/json.h"
#include "services/matrikkel/request.h"

namespace ovra::matrikkel {
namespace {

void AppendRings(const GeoFeature& parcel, GeoFeature& owner) {
  if (!parcel.Geometry) return;
  // An owner whose first parcel had no geometry gets an empty one here, to hold the rings of later
  // parcels.
  if (!owner.Geometry) owner.Geometry.emplace();
  std::ranges::copy(parcel.Geometry->Rings, std::back_inserter(owner.Geometry->Rings));
}

bool IsMainParcel(const Attributes& attributes) {
  return attributes.HovedbrukMatrikkelenhetid != 0 && attributes.Hovedteig != 0;
}

std::string Title(const Attributes& attributes) {
  const std::string_view owner = text::TrimSpace(attributes.Eiernavn);
  // The property's name is preferred to its address. The comma is added when both sides have text:
  // "A" and "Solbakken" give "A, Solbakken", and "A" alone stays "A".
  const std::string place = text::FirstNonEmpty(
      {text::TrimSpace(attributes.Bruksnavn), text::TrimSpace(attributes.Adresse)});
  return text::Concat({owner, owner.empty() || place.empty() ? "" : ", ", place});
}

// A hit with only its property number.
MatrikkelQueryResult NumberedHit(const Attributes& a) {
  // The main holding's number is used whole or not at all, so one missing part gives the parcel's
  // own number. Fnr is not tested, as it may be 0.
  if (a.HovedbrukKommunenr == 0 || a.HovedbrukGardsnr == 0 || a.HovedbrukBruksnr == 0) {
    return {.Knr = a.Kommunenr, .Gnr = a.Gardsnr, .Bnr = a.Bruksnr, .Fnr = a.Festenr};
  }
  // The number is a double here but text in the hit: 4601.0 becomes "4601" before it is padded.
  return {.Knr = PadMunicipalityNumber(Sprintf("%.0f", a.HovedbrukKommunenr)),
          .Gnr = a.HovedbrukGardsnr,
          .Bnr = a.HovedbrukBruksnr,
          .Fnr = a.HovedbrukFestenr};
}

std::string GeometryText(const geometry::PolygonGeometry& polygon) {
  Result<std::string> json = ToJson(polygon);
  if (!json) log::Errorf("Unable to marshal geometry %v: %v", polygon, json.error());
  return std::move(json).value_or("");
}

}  // namespace

geometry::SpatialReference CadastreAnswer::GeometrySpatialReference() const {
  // Without any numbers both become 25833. With wkid 32633 alone, both become 32633.
  const int64_t wkid = SpatialReference.Wkid != 0 ? SpatialReference.Wkid : geometry::kWkid25833;
  return {wkid, SpatialReference.LatestWkid != 0 ? SpatialReference.LatestWkid : wkid};
}

std::map<std::string, GeoFeature> FilterDups(std::vector<GeoFeature> features) {
  std::map<std::string, GeoFeature> owners;
  std::set<std::pair<std::string, double>> parcels_seen;
  for (GeoFeature& feature : features) {
    const std::string key = feature.Attributes.Eiernavn + " " + feature.Attributes.Eierpostadresse;
    // True the first time this owner has this parcel. Parcels 7, 7 and 9 under one key give the
    // rings of 7 once and those of 9. Another owner of parcel 7 has a key of their own and gets
    // the rings too.
    const bool is_new_parcel = parcels_seen.emplace(key, feature.Attributes.Teigid).second;
    const auto owner = owners.find(key);
    if (owner == owners.end()) {
      owners.emplace(key, std::move(feature));
      continue;
    }
    if (is_new_parcel) AppendRings(feature, owner->second);
    // Tested for repeated parcels as well, as it concerns the attributes and not the rings.
    if (IsMainParcel(feature.Attributes)) owner->second.Attributes = std::move(feature.Attributes);
  }
  return owners;
}

std::vector<MatrikkelQueryResult> ToHits(CadastreAnswer answer) {
  std::vector<MatrikkelQueryResult> hits;
  for (auto& [key, owner] : FilterDups(std::move(answer.Features))) {
    MatrikkelQueryResult& hit = hits.emplace_back(NumberedHit(owner.Attributes));
    hit.Title = Title(owner.Attributes);
    hit.Attributes = CleanAttributes(owner.Attributes);
    if (owner.Geometry) {
      // The reference stands once in the answer and not on each feature, so it must be set before
      // the polygon is written as text. It is still there to read, as the features alone were
      // moved out above.
      owner.Geometry->SpatialReference = answer.GeometrySpatialReference();
      hit.Geometry = GeometryText(*owner.Geometry);
    }
  }
  // The map gives the owners by name and address, and a stable sort keeps that order among equal
  // titles.
  std::ranges::stable_sort(hits, {}, &MatrikkelQueryResult::Title);
  return hits;
}

}  // namespace ovra::matrikkel
