// A search for the owners of properties, and its form as a query of the cadastre's map service.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "base/value/record.h"

namespace ovra::matrikkel {

// The query of the layer of owner parcels, below the setting registers.cadastre.
inline constexpr char kOwnerLayerQueryPath[] =
    "/arcgis/rest/services/Geomap_UTM33_EUREF89/GeomapMatrikkelEier/MapServer/8/query";

// A hit meets every criterion that is given.
struct MatrikkelRequest {
  std::string ClientId;
  std::string Email;
  std::string GdoAccount;  // The map service whose token is used.
  double X = 0;            // A point in EPSG:25833, unless one of the two is 0.
  double Y = 0;
  bool Test = false;
  std::string KomNr;
  std::string KomNavn;  // Counts only without KomNr.
  int64_t Gnr = 0;
  int64_t Bnr = 0;
  std::string FirstName;  // These two are prefixes.
  std::string LastName;
  std::optional<std::vector<std::string>> ReturnFields;  // Beyond the basic ones. Absent means all.
  std::string Name;

  // For requests from outside: it must say who asks, and hold a point, a property or a name.
  Status IsValid() const;
};
RECORD(MatrikkelRequest) = {
    FIELD(ClientId, "clientid"),
    FIELD(Email, "email"),
    FIELD(GdoAccount, "gdoaccount"),
    FIELD(X, "x"),
    FIELD(Y, "y"),
    FIELD(Test, "test"),
    FIELD(KomNr, "komnr"),
    FIELD(KomNavn, "komnavn"),
    FIELD(Gnr, "gnr"),
    FIELD(Bnr, "bnr"),
    FIELD(FirstName, "firstname"),
    FIELD(LastName, "lastname"),
    FIELD(ReturnFields, "returnFields", kOmitEmpty),
    FIELD(Name, "name"),
};

// The whole URL below the setting registers.cadastre, but for its token.
Result<std::string> QueryUrl(const MatrikkelRequest& request);
// The same as logs and error texts show it: the owner's names searched for are left blank.
Result<std::string> LoggedQueryUrl(const MatrikkelRequest& request);

// A municipality number with the leading zero that it loses as a number: "301" gives "0301".
std::string PadMunicipalityNumber(std::string number);

}  // namespace ovra::matrikkel
