// The answers of the trade system's two party registers, before they are merged into one party
// (parties.h): the register's search and party, the older register's party with its buyer and
// seller lists, its party search, its buyer and seller lists and its price lists. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/value/record.h"
#include "base/value/value.h"
#include "rireroro/records/parties.h"

namespace ovra::rireroro {

// A hit of the register's search.
struct SDRegisterSearchPartyResult : PartyIdentity, PartyStanding {
  // A plain number has no absent state, so a county that was not given cannot be told from zero.
  // The same holds for the other plain numbers in these records.
  int64_t CountyNum = 0;
  std::string CountyName;
};
// The county fields are listed between the two bases, an order the struct cannot express, since
// base members come before its own. Keys here start in lower case, unlike those of the older
// register's records further down.
RECORD(SDRegisterSearchPartyResult) = {
    EMBED_BASE(PartyIdentity),
    FIELD(CountyNum, "countyNum"),
    FIELD(CountyName, "countyName"),
    EMBED_BASE(PartyStanding),
};
using SDRegisterSearchPartyResultList = std::vector<SDRegisterSearchPartyResult>;

// A department as listed in SDRegisterParty. The older register's party uses a different type,
// SDRegisterDepartmentRetro, for its departments.
struct SDRegisterPartyDepartment {
  std::string PartyDepartmentId;
  int64_t DepartmentNum = 0;
  std::string Name;
  bool Inactive = false;
};
RECORD(SDRegisterPartyDepartment) = {
    FIELD(PartyDepartmentId, "partyDepartmentId"),
    FIELD(DepartmentNum, "departmentNum"),
    FIELD(Name, "name"),
    FIELD(Inactive, "inactive"),
};

// A party of the register, such as a contractor: what its search gives of it, after the details.
struct SDRegisterParty : SDRegisterSearchPartyResult {
  // Held as a Value, so the type does not promise text. Code that needs a string has to look at
  // what the value holds first.
  Value OrgTypeName;
  std::vector<SDRegisterRole> Roles;
  std::vector<SDRegisterPartyDepartment> PartyDepartment;
  int64_t OrgTypeNum = 0;
  std::string Name2;
  std::string EMail;
  std::string WebSite;
  std::string PhoneNum1;
  // Unlike PhoneNum1, this is not declared as a string, so the two numbers cannot be handled by
  // the same string code.
  Value PhoneNum2;
};
// Embedding the search result brings in that record's own list, including the two bases it embeds.
// A field added to the search hit therefore becomes part of this record too.
RECORD(SDRegisterParty) = {
    FIELD(OrgTypeName, "orgTypeName"),
    FIELD(Roles, "roles"),
    FIELD(PartyDepartment, "partyDepartment"),
    FIELD(OrgTypeNum, "orgTypeNum"),
    FIELD(Name2, "name2"),
    FIELD(EMail, "eMail"),
    FIELD(WebSite, "webSite"),
    FIELD(PhoneNum1, "phoneNum1"),
    FIELD(PhoneNum2, "phoneNum2"),
    EMBED_BASE(SDRegisterSearchPartyResult),
};

// An entry of VsysInternalList in SDRegisterVsysPartyRetro.
struct SDRegisterVSYSInternalRetro {
  int64_t VSYSNum = 0;
  int64_t VSYSIntNum = 0;
  std::string Description;
  // A plain double can only be empty by being zero, and both coordinates are marked to be left out
  // when empty. Code that reads the written form should take a missing coordinate as not given.
  double Latitude = 0;
  double Longitude = 0;
  bool Inactive = false;
  // Times are carried as text and are neither parsed nor checked here, so comparing or sorting
  // them needs a conversion first.
  std::string Created;
  std::string CreatedBy;
  std::string LastModified;
  std::string ModifiedBy;
  std::string InactiveDate;
  std::string InactiveBy;
};
// Created and CreatedBy are written even when they are empty, while the fields about later changes
// and inactivation are left out. The key is repeated in those entries because the option is the
// third argument.
RECORD(SDRegisterVSYSInternalRetro) = {
    FIELD(VSYSNum),
    FIELD(VSYSIntNum),
    FIELD(Description),
    FIELD(Latitude, "Latitude", kOmitEmpty),
    FIELD(Longitude, "Longitude", kOmitEmpty),
    FIELD(Inactive),
    FIELD(Created),
    FIELD(CreatedBy),
    FIELD(LastModified, "LastModified", kOmitEmpty),
    FIELD(ModifiedBy, "ModifiedBy", kOmitEmpty),
    FIELD(InactiveDate, "InactiveDate", kOmitEmpty),
    FIELD(InactiveBy, "InactiveBy", kOmitEmpty),
};

// Serves buyers and sellers alike: SDRegisterPartyRetro holds it in both VsysBuyerList and
// VsysSellerList. The list an entry sits in gives its role, so keep that in mind when moving
// entries out of their lists.
struct SDRegisterVsysPartyRetro {
  std::vector<SDRegisterVSYSInternalRetro> VsysInternalList;
  int64_t PartyVSYSNum = 0;
  int64_t SellNum = 0;
  int64_t BuyNum = 0;
  std::string PartyId;
  int64_t LiableMuniNum = 0;
  std::string LiableMuni;
  std::string Name;
  std::string Address;
  std::string ZipCode;
  std::string City;
  std::string CountryCode;
  std::string CountryName;
  // This and Responsible are loosely typed here, whereas SDRetroRegisterVsysParty declares them as
  // an optional string and an optional number.
  Value Notification;
  Value Responsible;
  bool Inactive = false;
  std::string InactiveDate;
  std::string LastModified;
  std::string ModifiedBy;
  std::string ValidFrom;
  std::string Created;
  std::string CreatedBy;
  int64_t TransportCompanyNum = 0;
  bool HasVhClient = false;
};
// SellNum, BuyNum and TransportCompanyNum are left out when empty, but PartyVSYSNum and
// LiableMuniNum are not marked so and are written at zero as well.
RECORD(SDRegisterVsysPartyRetro) = {
    FIELD(VsysInternalList),
    FIELD(PartyVSYSNum),
    FIELD(SellNum, "SellNum", kOmitEmpty),
    FIELD(BuyNum, "BuyNum", kOmitEmpty),
    FIELD(PartyId),
    FIELD(LiableMuniNum),
    FIELD(LiableMuni),
    FIELD(Name),
    FIELD(Address),
    FIELD(ZipCode),
    FIELD(City),
    FIELD(CountryCode),
    FIELD(CountryName),
    FIELD(Notification),
    FIELD(Responsible),
    FIELD(Inactive),
    FIELD(InactiveDate, "InactiveDate", kOmitEmpty),
    FIELD(LastModified),
    FIELD(ModifiedBy),
    FIELD(ValidFrom, "ValidFrom", kOmitEmpty),
    FIELD(Created),
    FIELD(CreatedBy),
    FIELD(TransportCompanyNum, "TransportCompanyNum", kOmitEmpty),
    FIELD(HasVhClient),
};

// A seller or buyer of the older register.
struct SDRegisterPartyRetro {
  std::vector<SDRegisterDepartmentRetro> Departments;
  // The two lists are independent: a party can have entries in both, in one or in neither.
  std::vector<SDRegisterVsysPartyRetro> VsysBuyerList;
  std::vector<SDRegisterVsysPartyRetro> VsysSellerList;
  std::string PartyId;
  std::string OrgNum;
  int64_t OrgTypeNum = 0;
  std::string Name;
  std::string Name2;
  std::string EMail;
  std::string WebSite;
  std::string Address;
  std::string ZipCode;
  std::string City;
  std::string CountryCode;
  std::string CountryName;
  int64_t CountyNum = 0;
  std::string CountyName;
  // As a number this cannot keep a leading zero: a municipality written 0301 is held as 301, and
  // must be padded to four digits again before it is compared with the text form.
  int64_t MuniNum = 0;
  std::string MuniName;
  // The optional tells a number that was not given from one that was, and both phone numbers are
  // left out of the JSON when empty. SDRegisterParty has no such distinction.
  std::optional<Value> PhoneNum1;
  std::optional<Value> PhoneNum2;
  // Bare role numbers, where SDRegisterParty holds SDRegisterRole records.
  std::vector<int64_t> RoleNums;
  bool Inactive = false;
  std::string InactiveDate;
  bool HasVhClient = false;
};
// An empty county is left out, while the municipality's number and name are written regardless.
RECORD(SDRegisterPartyRetro) = {
    FIELD(Departments),
    FIELD(VsysBuyerList),
    FIELD(VsysSellerList),
    FIELD(PartyId),
    FIELD(OrgNum),
    FIELD(OrgTypeNum),
    FIELD(Name),
    FIELD(Name2),
    FIELD(EMail),
    FIELD(WebSite),
    FIELD(Address),
    FIELD(ZipCode),
    FIELD(City),
    FIELD(CountryCode),
    FIELD(CountryName),
    FIELD(CountyNum, "CountyNum", kOmitEmpty),
    FIELD(CountyName, "CountyName", kOmitEmpty),
    FIELD(MuniNum),
    FIELD(MuniName),
    FIELD(PhoneNum1, "PhoneNum1", kOmitEmpty),
    FIELD(PhoneNum2, "PhoneNum2", kOmitEmpty),
    FIELD(RoleNums),
    FIELD(Inactive),
    FIELD(InactiveDate, "InactiveDate", kOmitEmpty),
    FIELD(HasVhClient),
};

// The totals are carried as separate members and are not computed from ResultSet, so use the
// vector's own size when looping over the hits.
struct RetroPartyResultSet {
  std::string Timestamp;
  int64_t TotalCount = 0;
  int64_t TotalPages = 0;
  std::vector<RetroPartyResult> ResultSet;
};
RECORD(RetroPartyResultSet) = {FIELD(Timestamp), FIELD(TotalCount), FIELD(TotalPages),
                               FIELD(ResultSet)};

// A hit of the older register's search as a map feature's attributes.
struct RetroPartyFtsResult {
  RetroPartyResult Result;
  std::string Fts;  // What a full-text search matches.
};
// Embedding puts the hit's own fields beside Fts in one object, instead of nesting them under a
// Result key.
RECORD(RetroPartyFtsResult) = {EMBED(Result), FIELD(Fts)};

// Wraps the flattened hit one level down, giving an object whose single key is attributes.
struct RetroPartyResultFeature {
  RetroPartyFtsResult Attributes;
};
RECORD(RetroPartyResultFeature) = {FIELD(Attributes, "attributes")};

// A flatter relative of SDRegisterVsysPartyRetro, without the internal list and HasVhClient. The
// two are not interchangeable when written: here an absent optional becomes null, and BuyNum and
// SellNum appear even when zero.
struct SDRetroRegisterVsysParty {
  std::string Address;
  int64_t BuyNum = 0;
  std::string City;
  std::string CountryCode;
  std::string CountryName;
  std::optional<std::string> Created;
  std::optional<std::string> CreatedBy;
  bool Inactive = false;
  std::optional<std::string> InactiveDate;
  std::string LastModified;
  std::optional<std::string> LiableMuni;
  std::optional<int64_t> LiableMuniNum;
  std::string ModifiedBy;
  std::string Name;
  std::optional<std::string> Notification;
  std::string PartyID;
  std::optional<int64_t> PartyVSYSNum;
  std::optional<int64_t> Responsible;
  int64_t SellNum = 0;
  std::optional<int64_t> TransportCompanyNum;
  std::optional<std::string> ValidFrom;
  std::string ZipCode;
};
// PartyID is the only member here whose key is spelled differently. The others use the member's
// name as the key, so renaming one of them changes the JSON.
RECORD(SDRetroRegisterVsysParty) = {
    FIELD(Address),      FIELD(BuyNum),       FIELD(City),         FIELD(CountryCode),
    FIELD(CountryName),  FIELD(Created),      FIELD(CreatedBy),    FIELD(Inactive),
    FIELD(InactiveDate), FIELD(LastModified), FIELD(LiableMuni),   FIELD(LiableMuniNum),
    FIELD(ModifiedBy),   FIELD(Name),         FIELD(Notification), FIELD(PartyID, "PartyId"),
    FIELD(PartyVSYSNum), FIELD(Responsible),  FIELD(SellNum),      FIELD(TransportCompanyNum),
    FIELD(ValidFrom),    FIELD(ZipCode),
};
using SDRetroRegisterVsysParties = std::vector<SDRetroRegisterVsysParty>;

// The spelling PrislistOwnerNum is also the key, because the list below gives no separate one.
struct SDRetroPriceListResult {
  int64_t PrislistOwnerNum = 0;
  int64_t PricelistNum = 0;
  std::string Description;
};
RECORD(SDRetroPriceListResult) = {FIELD(PrislistOwnerNum), FIELD(PricelistNum), FIELD(Description)};
using SDRetroPriceListResults = std::vector<SDRetroPriceListResult>;

// Which of the older interface's price lists to find.
struct PriceListQuery {
  // No RECORD list goes with this struct, so its member names are not JSON keys and can be renamed
  // without changing any record's JSON.
  std::string order_type;
  int64_t price_list_num = 0;
  int64_t buyer_vsys_num = 0;
  int64_t seller_vsys_num = 0;
  int64_t delivery_type_num = 0;
  bool forest_owner_agreement = false;
};

}  // namespace ovra::rireroro
