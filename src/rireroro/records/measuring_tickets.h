// The measuring tickets of an order, and the details of one. Plain values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/value/record.h"

namespace ovra::rireroro {

struct SDWMeasurementTicketsResponse {
  std::string MeasuringTicketId;
  int64_t MLocationNum = 0;
  std::string MDate;
  std::string DocumentNum;
  std::string MLocationName;
  std::string BuyerName;
  double Sum = 0;
};
RECORD(SDWMeasurementTicketsResponse) = {
    FIELD(MeasuringTicketId, "measuringTicketId"),
    FIELD(MLocationNum, "mLocationNum"),
    FIELD(MDate, "mDate"),
    FIELD(DocumentNum, "documentNum"),
    FIELD(MLocationName, "mLocationName"),
    FIELD(BuyerName, "buyerName"),
    FIELD(Sum, "Sum"),
};

struct SDWMeasurementTicketAssortmentResponse {
  std::string AssortmentName;
  int64_t AssortmentNum = 0;
  std::string Description;
  int64_t NumberOfLogs = 0;
  double Volume = 0;
};
RECORD(SDWMeasurementTicketAssortmentResponse) = {
    FIELD(AssortmentName, "assortmentName"),
    FIELD(AssortmentNum, "assortmentNum"),
    FIELD(Description, "description"),
    FIELD(NumberOfLogs, "numberOfLogs"),
    FIELD(Volume, "volume"),
};

struct SDWMeasurementTicketDetailResponse {
  std::string MeasuringTicketId;
  std::string CarrierName;
  std::string DeliveryMessageNum;
  std::string MeasuringMethodDescription;
  int64_t NumberOfLogs = 0;
  double Volume = 0;
  std::string MDate;
  std::string MLocationName;
  std::string BuyerName;
  std::vector<SDWMeasurementTicketAssortmentResponse> Assortments;
  std::vector<SDWMeasurementTicketAssortmentResponse> Downgraded;
  std::vector<SDWMeasurementTicketAssortmentResponse> Wrecked;
  std::vector<SDWMeasurementTicketAssortmentResponse> Deduced;
};
RECORD(SDWMeasurementTicketDetailResponse) = {
    FIELD(MeasuringTicketId, "measuringTicketId"),
    FIELD(CarrierName, "carrierName"),
    FIELD(DeliveryMessageNum, "deliveryMessageNum"),
    FIELD(MeasuringMethodDescription, "measuringMethodDescription"),
    FIELD(NumberOfLogs, "numberOfLogs"),
    FIELD(Volume, "volume"),
    FIELD(MDate, "mDate"),
    FIELD(MLocationName, "mLocationName"),
    FIELD(BuyerName, "buyerName"),
    FIELD(Assortments, "assortments"),
    FIELD(Downgraded, "downgraded"),
    FIELD(Wrecked, "wrecked"),
    FIELD(Deduced, "deduced"),
};

}  // namespace ovra::rireroro
