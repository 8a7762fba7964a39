// The trade system's code books: countries, counties, municipalities, roles and the other lists of
// codes and names, and the transport code book. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/value/record.h"
#include "rireroro/records/codebook_entries.h"

namespace ovra::rireroro {

// An entry with a text as its key.
struct SDStrKV {
  std::string Key;
  std::string Value;
  bool Inactive = false;
  std::string InactiveDate;
};
RECORD(SDStrKV) = {FIELD(Key), FIELD(Value), FIELD(Inactive), FIELD(InactiveDate)};

// The older interface spells five keys otherwise ("Countrys", "Countys", "Municipalitys",
// "Currencys", "MeasuringPartys"); this is the current spelling.
struct SDCodeBook {
  std::string ReadFromRegister;
  std::vector<SDStrKV> Countries;
  std::vector<SDIntKV> Counties;
  std::vector<SDIntKV> Municipalities;
  std::vector<SDIntKV> Roles;
  std::vector<SDIntKV> Certifications;
  std::vector<SDIntKV> SettlementMMet;
  std::vector<SDIntKV> OrgTypes;
  std::vector<SDIntKV> SellerTypes;
  std::vector<SDIntKV> BuyerTypes;
  std::vector<SDIntKV> TransportionTypes;
  std::vector<SDIntKV> EUClassTypes;
  std::vector<SDIntKV> MeasuringPurposes;
  std::vector<SDStrKV> Currencies;
  std::vector<SDIntKV> Periods;
  std::vector<SDIntKV> SalesCodes;
  std::vector<SDIntKV> Origins;
  std::vector<SDIntKV> DeliveryPointTypes;
  std::vector<SDIntKV> DeliveryTypes;
  std::vector<SDIntKV> LoggingTypes;
  std::vector<SDIntKV> Units;
  std::vector<SDIntKV> OperationAgreements;
  std::vector<SDIntKV> MeasuringReceipts;
  std::vector<SDIntKV> SettlementSendings;
  std::vector<SDIntKV> SettlementTypes;
  std::vector<SDIntKV> IssuingInstructions;
  std::vector<SDIntKV> MeasuringParties;
};
RECORD(SDCodeBook) = {
    FIELD(ReadFromRegister, "ReadFromRegister"),
    FIELD(Countries, "Countries", kNullWhenEmpty),
    FIELD(Counties, "Counties", kNullWhenEmpty),
    FIELD(Municipalities, "Municipalities", kNullWhenEmpty),
    FIELD(Roles, "Roles", kNullWhenEmpty),
    FIELD(Certifications, "Certifications", kNullWhenEmpty),
    FIELD(SettlementMMet, "SettlementMMet", kNullWhenEmpty),
    FIELD(OrgTypes, "OrgTypes", kNullWhenEmpty),
    FIELD(SellerTypes, "SellerTypes", kNullWhenEmpty),
    FIELD(BuyerTypes, "BuyerTypes", kNullWhenEmpty),
    FIELD(TransportionTypes, "TransportionTypes", kNullWhenEmpty),
    FIELD(EUClassTypes, "EUClassTypes", kNullWhenEmpty),
    FIELD(MeasuringPurposes, "MeasuringPurposes", kNullWhenEmpty),
    FIELD(Currencies, "Currencies", kNullWhenEmpty),
    FIELD(Periods, "Periods", kNullWhenEmpty),
    FIELD(SalesCodes, "SalesCodes", kNullWhenEmpty),
    FIELD(Origins, "Origins", kNullWhenEmpty),
    FIELD(DeliveryPointTypes, "DeliveryPointTypes", kNullWhenEmpty),
    FIELD(DeliveryTypes, "DeliveryTypes", kNullWhenEmpty),
    FIELD(LoggingTypes, "LoggingTypes", kNullWhenEmpty),
    FIELD(Units, "Units", kNullWhenEmpty),
    FIELD(OperationAgreements, "OperationAgreements", kNullWhenEmpty),
    FIELD(MeasuringReceipts, "MeasuringReceipts", kNullWhenEmpty),
    FIELD(SettlementSendings, "SettlementSendings", kNullWhenEmpty),
    FIELD(SettlementTypes, "SettlementTypes", kNullWhenEmpty),
    FIELD(IssuingInstructions, "IssuingInstructions", kNullWhenEmpty),
    FIELD(MeasuringParties, "MeasuringParties", kNullWhenEmpty),
};

struct SDCodebookTransportElm {
  std::optional<std::string> OrgNum;
  int64_t Key = 0;
  std::string Value;
  bool Inactive = false;
};
RECORD(SDCodebookTransportElm) = {FIELD(OrgNum), FIELD(Key), FIELD(Value), FIELD(Inactive)};

struct SDCodebookTransport {
  std::string ReadFromRegister;
  std::vector<SDCodebookTransportElm> TrAdms;
  std::vector<SDCodebookTransportElm> TrAccountables;
  std::vector<SDCodebookTransportElm> TreatmentOfTransportAssignments;
};
RECORD(SDCodebookTransport) = {
    FIELD(ReadFromRegister),
    FIELD(TrAdms, "TrAdms", kNullWhenEmpty),
    FIELD(TrAccountables, "TrAccountables", kNullWhenEmpty),
    FIELD(TreatmentOfTransportAssignments, "TreatmentOfTransportAssignments", kNullWhenEmpty),
};

}  // namespace ovra::rireroro
