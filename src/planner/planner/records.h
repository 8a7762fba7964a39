// The small records of the planner's searches and maps: parties of the party register, cadastral
// units and timber-harvest polygons. Plain values, read and written as JSON by their tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "base/value/record.h"
#include "geo/geometry/records.h"
#include "model/agsfeature/feature.h"
#include "model/collection/collection.h"
#include "model/featurelayer/attributes.h"
#include "model/records/gbnr.h"
#include "schema/messages/messages.h"

namespace ovra::planner {

// One party of the party register. A party id ends with "_C" for a customer and "_S" for a seller.
struct RegisterResult {
  std::string PartyID;
  std::string OrgNum;
  int64_t OrgTypeNum = 0;
  std::string Name;
  std::string Address;
  std::string ZipCode;
  std::string City;
  std::string Email;
  std::string CountryCode;
};
RECORD(RegisterResult) = {
    FIELD(PartyID, "partyId"), FIELD(OrgNum, "orgNum"),   FIELD(OrgTypeNum, "orgTypeNum"),
    FIELD(Name, "name"),       FIELD(Address, "address"), FIELD(ZipCode, "zipCode"),
    FIELD(City, "city"),       FIELD(Email, "email"),     FIELD(CountryCode, "countryCode"),
};

// The parties that the collection's features describe, in their order: with `customers` those
// whose party id ends with "_C", else those whose id ends with "_S". A feature that cannot be read
// fails the whole call.
Result<std::vector<RegisterResult>> NewRegisterResultsFs(
    const model::Collection& collection, const std::vector<pb::PBSlimFeature>& features,
    bool customers);

struct MatrikkelAttribute {
  std::string Key;
  std::string Value;
};
RECORD(MatrikkelAttribute) = {FIELD(Key, "key"), FIELD(Value, "value")};

// One cadastral unit.
struct MatrikkelQueryResult {
  std::string Knr;  // The municipality.
  int64_t Gnr = 0;
  int64_t Bnr = 0;
  int64_t Fnr = 0;
  std::string Title;
  std::string Geometry;
  std::vector<MatrikkelAttribute> Attributes;

  // Without the leasehold number.
  model::GBNR GBNR() const { return {.Knr = Knr, .Gnr = Gnr, .Bnr = Bnr}; }
};
RECORD(MatrikkelQueryResult) = {
    FIELD(Knr, "knr"),
    FIELD(Gnr, "gnr"),
    FIELD(Bnr, "bnr"),
    FIELD(Fnr, "fnr"),
    FIELD(Title, "title"),
    FIELD(Geometry, "geometry", kOmitEmpty),
    FIELD(Attributes, "attributes"),
};

struct TommerdriftAttributes {
  std::string Name;
  std::string GlobalID;
  std::string HeadID;
  double CreatedDate = 0;
  std::string CreatedBy;
  double ModifiedDate = 0;
  std::string ModifiedBy;
  std::string Type;
  int64_t Teignr = 0;
  int64_t Bestandnr = 0;
  int64_t OwnersGran = 0;
  int64_t OwnersFuru = 0;
  int64_t OwnersLauv = 0;
  std::string Foryngelsesmetode;
  std::string Hogstform;
};
RECORD(TommerdriftAttributes) = {
    FIELD(Name, "name"),
    FIELD(GlobalID, "_globalId"),
    FIELD(HeadID, "_headId"),
    FIELD(CreatedDate, "_created_Date"),
    FIELD(CreatedBy, "_createdBy"),
    FIELD(ModifiedDate, "_modified_Date"),
    FIELD(ModifiedBy, "_modified_By"),
    FIELD(Type, "_type"),
    FIELD(Teignr, "teignr"),
    FIELD(Bestandnr, "bestandnr"),
    FIELD(OwnersGran, "ownersgran"),
    FIELD(OwnersFuru, "ownersfuru"),
    FIELD(OwnersLauv, "ownerslauv"),
    FIELD(Foryngelsesmetode, "foryngelsesmetode"),
    FIELD(Hogstform, "hogstform"),
};

// A timber-harvest polygon, in EPSG:25833.
struct TommerdriftFeature {
  TommerdriftAttributes Attributes;
  geometry::PolygonGeometry Geometry;

  // By their JSON keys. One that cannot be converted is logged by its global id, and gives none.
  featurelayer::FeatureAttributes GetAttributes() const;
  const geometry::PolygonGeometry& GetGeometry() const { return Geometry; }
  bool HasGeometry() const { return true; }
  int64_t WKID() const { return 25833; }

  // The same as a feature of the shared kind.
  model::Feature ToFeature() const;
};
RECORD(TommerdriftFeature) = {FIELD(Attributes, "attributes"), FIELD(Geometry, "geometry")};

}  // namespace ovra::planner
