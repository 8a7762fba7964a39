// Parties of the trade system's registers: the merged party that the planner is handed (the
// register's party with the older register's buyer and seller lists), and the older register's
// own party record. Plain values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/value/record.h"
#include "base/value/value.h"

namespace ovra::rireroro {

// A register role, such as "SELLER", "BUYER", "CONTRACTOR" or "CONTRACTORCOMPANY".
using SDPartyRole = std::string;

struct SDRegisterRoleParty {
  int64_t PartyVsysNum = 0;
  std::string Name;
  bool Inactive = false;
};
RECORD(SDRegisterRoleParty) = {
    FIELD(PartyVsysNum, "partyVsysNum"),
    FIELD(Name, "name"),
    FIELD(Inactive, "inactive"),
};

struct SDRegisterRole {
  SDPartyRole RoleName;
  int64_t RoleNumber = 0;
  std::vector<SDRegisterRoleParty> PartyVsys;
  Value Properties;
};
RECORD(SDRegisterRole) = {
    FIELD(RoleName, "roleName"),
    FIELD(RoleNumber, "roleNumber"),
    FIELD(PartyVsys, "partyVsys"),
    FIELD(Properties, "properties"),
};

struct SDRegisterDepartmentRetro {
  std::string PartyId;
  std::string PartyDepartmentId;
  int64_t DepartmentNum = 0;
  std::string DepartmentName;
  bool Inactive = false;
};
RECORD(SDRegisterDepartmentRetro) = {
    FIELD(PartyId),        FIELD(PartyDepartmentId), FIELD(DepartmentNum),
    FIELD(DepartmentName), FIELD(Inactive),
};

struct SDMergedDepartment {
  std::string PartyDepartmentID;
  int64_t DepartmentNum = 0;
  std::string DepartmentName;
  bool Inactive = false;
};
RECORD(SDMergedDepartment) = {
    FIELD(PartyDepartmentID, "partyDepartmentId"),
    FIELD(DepartmentNum, "departmentNum"),
    FIELD(DepartmentName, "departmentName"),
    FIELD(Inactive, "inactive"),
};

struct SDMergedVsysInternal {
  int64_t VSYSNum = 0;
  int64_t VSYSIntNum = 0;
  std::string Description;
  double Latitude = 0;
  double Longitude = 0;
  bool Inactive = false;
  std::string InactiveDate;
};
RECORD(SDMergedVsysInternal) = {
    FIELD(VSYSNum, "vsysNum"),
    FIELD(VSYSIntNum, "vsysIntNum"),
    FIELD(Description, "description"),
    FIELD(Latitude, "latitude", kOmitEmpty),
    FIELD(Longitude, "longitude", kOmitEmpty),
    FIELD(Inactive, "inactive"),
    FIELD(InactiveDate, "inactiveDate", kOmitEmpty),
};

struct SDMergedVsysParty {
  int64_t PartyVSYSNum = 0;
  int64_t SellNum = 0;
  int64_t BuyNum = 0;
  std::string PartyID;
  int64_t LiableMuniNum = 0;
  std::string LiableMuni;
  std::string Name;
  std::string Address;
  std::string ZipCode;
  std::string City;
  std::string CountryCode;
  std::string CountryName;
  bool Inactive = false;
  std::string InactiveDate;
  int64_t TransportCompanyNum = 0;
  bool HasVhClient = false;
  std::vector<SDMergedVsysInternal> VsysInternalList;
};
RECORD(SDMergedVsysParty) = {
    FIELD(PartyVSYSNum, "partyVSYSNum"),
    FIELD(SellNum, "sellNum", kOmitEmpty),
    FIELD(BuyNum, "buyNum", kOmitEmpty),
    FIELD(PartyID, "partyId"),
    FIELD(LiableMuniNum, "liableMuniNum"),
    FIELD(LiableMuni, "liableMuni"),
    FIELD(Name, "name"),
    FIELD(Address, "address"),
    FIELD(ZipCode, "zipCode"),
    FIELD(City, "city"),
    FIELD(CountryCode, "countryCode"),
    FIELD(CountryName, "countryName"),
    FIELD(Inactive, "inactive"),
    FIELD(InactiveDate, "inactiveDate", kOmitEmpty),
    FIELD(TransportCompanyNum, "transportCompanyNum", kOmitEmpty),
    FIELD(HasVhClient, "hasVhClient"),
    FIELD(VsysInternalList, "vsysInternalList", kOmitEmpty),
};

// Who and where a party of the register is: the fields with which the register's search hits,
// its parties and the merged party begin their shared part, in this order.
struct PartyIdentity {
  std::string PartyID;
  std::string OrgNum;
  std::string Name;
  std::string Address;
  std::string ZipCode;
  std::string City;
  std::string CountryCode;
  std::string CountryName;
};
RECORD(PartyIdentity) = {
    FIELD(PartyID, "partyId"),         FIELD(OrgNum, "orgNum"),           FIELD(Name, "name"),
    FIELD(Address, "address"),         FIELD(ZipCode, "zipCode"),         FIELD(City, "city"),
    FIELD(CountryCode, "countryCode"), FIELD(CountryName, "countryName"),
};

// The party's municipality and whether it is still active, with which that shared part ends.
struct PartyStanding {
  int64_t MuniNum = 0;
  std::string MuniName;
  bool Inactive = false;
  Value InactiveDate;
};
RECORD(PartyStanding) = {
    FIELD(MuniNum, "muniNum"),
    FIELD(MuniName, "muniName"),
    FIELD(Inactive, "inactive"),
    FIELD(InactiveDate, "inactiveDate"),
};

// The keys of the register's own part are in camel case, those of the older lists in Pascal case.
struct SDMergedParty : PartyIdentity, PartyStanding {
  Value OrgTypeName;
  std::vector<SDRegisterRole> Roles;
  std::vector<SDMergedDepartment> PartyDepartment;
  int64_t OrgTypeNum = 0;
  std::string Name2;
  std::string EMail;
  std::string WebSite;
  std::string PhoneNum1;
  Value PhoneNum2;
  int64_t CountyNum = 0;
  std::string CountyName;
  std::vector<SDMergedVsysParty> VsysBuyerList;
  std::vector<SDMergedVsysParty> VsysSellerList;
  std::vector<SDRegisterDepartmentRetro> Departments;
  bool HasVhClient = false;
};
RECORD(SDMergedParty) = {
    FIELD(OrgTypeName, "orgTypeName"),
    FIELD(Roles, "roles", kOmitEmpty),
    FIELD(PartyDepartment, "partyDepartment", kOmitEmpty),
    FIELD(OrgTypeNum, "orgTypeNum"),
    FIELD(Name2, "name2", kOmitEmpty),
    FIELD(EMail, "eMail"),
    FIELD(WebSite, "webSite"),
    FIELD(PhoneNum1, "phoneNum1"),
    FIELD(PhoneNum2, "phoneNum2"),
    EMBED_BASE(PartyIdentity),
    FIELD(CountyNum, "countyNum", kOmitEmpty),
    FIELD(CountyName, "countyName", kOmitEmpty),
    EMBED_BASE(PartyStanding),
    FIELD(VsysBuyerList, "VsysBuyerList", kOmitEmpty),
    FIELD(VsysSellerList, "VsysSellerList", kOmitEmpty),
    FIELD(Departments, "Departments", kOmitEmpty),
    FIELD(HasVhClient, "HasVhClient"),
};

// A party as the older register's search answers it.
struct RetroPartyResult {
  std::string PartyId;
  std::string OrgNum;
  int64_t OrgTypeNum = 0;
  std::string Name;
  Value Name2;
  bool Inactive = false;
  Value InactiveDate;
  std::string Address;
  std::string ZipCode;
  std::string City;
  std::string CountryCode;
  Value CountryName;
  Value CountyNum;
  std::string EMail;
};
RECORD(RetroPartyResult) = {
    FIELD(PartyId),     FIELD(OrgNum),       FIELD(OrgTypeNum), FIELD(Name),    FIELD(Name2),
    FIELD(Inactive),    FIELD(InactiveDate), FIELD(Address),    FIELD(ZipCode), FIELD(City),
    FIELD(CountryCode), FIELD(CountryName),  FIELD(CountyNum),  FIELD(EMail),
};

}  // namespace ovra::rireroro
