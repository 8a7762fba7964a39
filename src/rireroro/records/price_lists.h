// A price list of the trade system with the prices of its assortments. The keys are spelt as the
// trade system spells them. Plain values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/value/record.h"

namespace ovra::rireroro {

// The price of logs of one diameter and length, in the units of the dimension matrix.
struct SDPriceListDim {
  double Pris = 0;
  int64_t Lengde = 0;
  int64_t Diam = 0;
};
RECORD(SDPriceListDim) = {
    FIELD(Pris, "Price"),
    FIELD(Lengde, "Length"),
    FIELD(Diam, "Diameter"),
};

// The prices of one assortment for one measuring method.
struct SDPriceListSort {
  int64_t Sortnr = 0;
  std::string SortNavn;
  int64_t BarkingDegree = 0;
  std::string PriceType;
  std::string PriceUnit;
  double Pris = 0;  // The first price table's price.
  int64_t LengthMinimum = 0;
  int64_t LengthMax = 0;
  int64_t LengthInterval = 0;
  std::vector<int64_t> DiameterInterval;
  int64_t DiameterMinimum = 0;
  int64_t DiameterMax = 0;
  int64_t DiameterChange = 0;
  int64_t VolumeTable = 0;
  int64_t MMetnr = 0;  // The measuring method.
  int64_t PriceRatioTable = 0;
  double AmountSupplement = 0;
  double PercentageSupplement = 0;
  std::vector<SDPriceListDim> PrislisteDim;
};
RECORD(SDPriceListSort) = {
    FIELD(Sortnr, "AssortmentNum"),
    FIELD(SortNavn, "AssortmentName"),
    FIELD(BarkingDegree),
    FIELD(PriceType),
    FIELD(PriceUnit),
    FIELD(Pris, "Price"),
    FIELD(LengthMinimum),
    FIELD(LengthMax),
    FIELD(LengthInterval),
    FIELD(DiameterInterval),
    FIELD(DiameterMinimum),
    FIELD(DiameterMax),
    FIELD(DiameterChange),
    FIELD(VolumeTable),
    FIELD(MMetnr, "MeasuringMethod"),
    FIELD(PriceRatioTable),
    FIELD(AmountSupplement),
    FIELD(PercentageSupplement),
    FIELD(PrislisteDim, "PricelistDimensions"),
};

using SDPriceListSortList = std::vector<SDPriceListSort>;

struct SDPriceListDetails {
  int64_t PriseListNum = 0;
  std::string PriceListValidFrom;
  std::string PriceListChangedAt;
  std::string Description;
  std::string CreatedAt;
  std::string PriceListOwner;
  std::string PeriodLength;
  bool IsValid = false;
  bool IsUsed = false;
  int64_t RoundingMethod = 0;
  int64_t DimensionUnit = 0;
  std::string CurrencyCode;
  SDPriceListSortList PriceListAssortments;
};
RECORD(SDPriceListDetails) = {
    FIELD(PriseListNum, "PriselistNum"),
    FIELD(PriceListValidFrom, "PricelistValidFrom"),
    FIELD(PriceListChangedAt, "PricelistChangedAt"),
    FIELD(Description),
    FIELD(CreatedAt),
    FIELD(PriceListOwner, "PricelistOwner"),
    FIELD(PeriodLength),
    FIELD(IsValid),
    FIELD(IsUsed),
    FIELD(RoundingMethod),
    FIELD(DimensionUnit),
    FIELD(CurrencyCode),
    FIELD(PriceListAssortments, "PricelistAssortments"),
};

// Which price list's details to read.
using OrderType = std::string;
struct PriceListDetailsQuery {
  OrderType order_type;
  int64_t price_list_num = 0;
  int64_t buyer_vsys_num = 0;
  int64_t seller_vsys_num = 0;
  int64_t delivery_type_num = 0;
  bool forest_owner_agreement = false;
};

}  // namespace ovra::rireroro
