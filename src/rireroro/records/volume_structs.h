// The trade system's picture of one contractor order's volumes: its pickup locations, the
// produced totals per order line and the shipped-to-road totals and messages per pickup location,
// and the wreck-and-downgrade figures of the order. rireroro/volumes fetches it, asks it and
// matches a machine's totals against it. A plain value, built fresh for each fetch and owned by
// the caller.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "base/cache/request_handler.h"
#include "base/value/record.h"
#include "rireroro/records/production.h"

namespace ovra::rireroro {

// The line id of a total that belongs to no real order line; nothing is ever reported on it.
inline constexpr std::string_view kEmptyLineID = "00000000-0000-0000-0000-000000000000";

struct SDVolumeStructs {
  // The oldest proxy copy that the structures were built from, in seconds since 1970.
  double UpdatedFromServer = std::numeric_limits<double>::max();
  SDPickupLocations PickupLocations;
  // By geoposition id.
  std::map<std::string, SDTotalShippedToRoadMessages> ShippedTotal;
  std::map<std::string, SDReportedShippedToRoadMessages> ShippedReported;
  SDTotalProducedMessages HarvestedTotal;
};

struct SDWreckageAndDowngradePerAssortmentResponse {
  double VolPerReason = 0;
  std::string ReasonDescription;
  int64_t AssortmentNum = 0;
  std::string AssortmentName;
  std::string AssortmentGroup2Name;
  double AssortmentGroup2Vol = 0;
};
RECORD(SDWreckageAndDowngradePerAssortmentResponse) = {
    FIELD(VolPerReason, "volPerReason"),
    FIELD(ReasonDescription, "reasonDescription"),
    FIELD(AssortmentNum, "assortmentNum"),
    FIELD(AssortmentName, "assortmentName"),
    FIELD(AssortmentGroup2Name, "assortmentGroup2Name"),
    FIELD(AssortmentGroup2Vol, "assortmentGroup2Vol"),
};

struct SDWreckageAndDowngradeTotalResponse {
  double Vol = 0;
  std::string ReasonDescription;
  double Percentage = 0;
  int64_t Assortment = 0;
  double VolPerReason = 0;
  bool IsClassifiedAsWreck = false;
};
RECORD(SDWreckageAndDowngradeTotalResponse) = {
    FIELD(Vol, "vol"),
    FIELD(ReasonDescription, "reasonDescription"),
    FIELD(Percentage, "percentage"),
    FIELD(Assortment, "assortment"),
    FIELD(VolPerReason, "volPerReason"),
    FIELD(IsClassifiedAsWreck, "isClassifiedAsWreck"),
};

using SDWreckageAndDowngradePerAssortment =
    std::vector<SDWreckageAndDowngradePerAssortmentResponse>;
using SDWreckageAndDowngradeTotal = std::vector<SDWreckageAndDowngradeTotalResponse>;

// A wreck-and-downgrade list with the proxy's answer that it came in.
template <class T>
struct WreckAnswer {
  cache::CacheServerResponse answer;
  T list;
};

}  // namespace ovra::rireroro
