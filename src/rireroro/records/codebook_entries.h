// Entries of the trade system's code books, and the assortment code book of its older interface.
// Plain values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/value/record.h"

namespace ovra::rireroro {

// One entry of a code list with a number as its key.
struct SDIntKV {
  int64_t Key = 0;
  std::string Value;
  bool Inactive = false;
  int64_t TreespeciesGrp1Num = 0;
  int64_t TreespeciesGrp2Num = 0;
  bool SpesEUTreSpecies = false;
  bool TemporaryOrgNum = false;
  bool BusinessEntReg = false;
  std::string OrgNum;
  std::vector<SDIntKV> SellerGroups;
  std::vector<SDIntKV> BuyerGroups;
};
RECORD(SDIntKV) = {
    FIELD(Key),
    FIELD(Value),
    FIELD(Inactive),
    FIELD(TreespeciesGrp1Num),
    FIELD(TreespeciesGrp2Num),
    FIELD(SpesEUTreSpecies),
    FIELD(TemporaryOrgNum),
    FIELD(BusinessEntReg),
    FIELD(OrgNum),
    FIELD(SellerGroups, "SellerGroups", kNullWhenEmpty),
    FIELD(BuyerGroups, "BuyerGroups", kNullWhenEmpty),
};

// An absent list is written as null.
struct SDRetroCodebookAssortment {
  std::string ReadFromRegister;
  std::vector<SDIntKV> Assortments;
  std::vector<SDIntKV> AssortmentGrp1S;
  std::vector<SDIntKV> AssortmentGrp2S;
  std::vector<SDIntKV> AssortmentGrp3S;
  std::vector<SDIntKV> AssortmentQualities;
  std::vector<SDIntKV> TreespeciesGrp1S;
  std::vector<SDIntKV> TreespeciesGrp2S;
  std::vector<SDIntKV> BarkfunctionCodes;
  std::vector<SDIntKV> AssortmentCategories;
  std::vector<SDIntKV> IncomeStatements;
  std::vector<SDIntKV> ForestFundDuties;
  std::vector<SDIntKV> VSOPAssortments;
  std::vector<SDIntKV> VolumeTables;
};
RECORD(SDRetroCodebookAssortment) = {
    FIELD(ReadFromRegister),
    FIELD(Assortments, "Assortments", kNullWhenEmpty),
    FIELD(AssortmentGrp1S, "AssortmentGrp1s", kNullWhenEmpty),
    FIELD(AssortmentGrp2S, "AssortmentGrp2s", kNullWhenEmpty),
    FIELD(AssortmentGrp3S, "AssortmentGrp3s", kNullWhenEmpty),
    FIELD(AssortmentQualities, "AssortmentQualities", kNullWhenEmpty),
    FIELD(TreespeciesGrp1S, "TreespeciesGrp1s", kNullWhenEmpty),
    FIELD(TreespeciesGrp2S, "TreespeciesGrp2s", kNullWhenEmpty),
    FIELD(BarkfunctionCodes, "BarkfunctionCodes", kNullWhenEmpty),
    FIELD(AssortmentCategories, "AssortmentCategories", kNullWhenEmpty),
    FIELD(IncomeStatements, "IncomeStatements", kNullWhenEmpty),
    FIELD(ForestFundDuties, "ForestFundDuties", kNullWhenEmpty),
    FIELD(VSOPAssortments, "VSOPAssortments", kNullWhenEmpty),
    FIELD(VolumeTables, "VolumeTables", kNullWhenEmpty),
};

// The older assortment code book with the body of the answer it was read from.
struct RetroCodebookAssortment {
  SDRetroCodebookAssortment book;
  std::string body;
};

}  // namespace ovra::rireroro
