// The planner's searches of three registers: the organisation's own party register (a synced
// collection of sellers and contractors), the party register of the timber-trade system, and the
// cadastre, asked through the sync server (matrikkel.h). In front of the local searches sits a
// cache of the decoded feature lists by organisation and search, kept five minutes, so that a
// search repeated for every customer or for every unit of a municipality does not reach the
// database again.
//
// Free functions over the planner's env and a state snapshot; threads may call them at once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/value/record.h"
#include "model/collection/collection.h"
#include "model/records/gbnr.h"
#include "planner/planner/env.h"
#include "planner/planner/records.h"
#include "planner/planner/results.h"
#include "planner/registers/matrikkel.h"
#include "schema/messages/messages.h"

namespace ovra::registers {

using planner::PlannerEnv;
using planner::PlannerState;
using planner::PlannerStatePtr;
using planner::RegisterResult;

struct VsysIntPartyNum {
  int64_t VSYSIntNum = 0;
  std::string Description;
  bool Inactive = false;
};
RECORD(VsysIntPartyNum) = {FIELD(VSYSIntNum, "vsysIntNum"), FIELD(Description, "description"),
                           FIELD(Inactive, "inactive")};

struct VsysPartyNum {
  int64_t VsysNum = 0;
  std::optional<int64_t> MuniNum;
  std::string Name;
  bool Inactive = false;
  std::string Role;
  std::vector<VsysIntPartyNum> IntNums;
};
RECORD(VsysPartyNum) = {FIELD(VsysNum, "vsysNum"), FIELD(MuniNum, "muniNum"),
                        FIELD(Name, "name"),       FIELD(Inactive, "inactive"),
                        FIELD(Role, "role"),       FIELD(IntNums, "intNums")};

struct VsysPartyDept {
  std::string Id;
  int64_t DepartmentNum = 0;
  std::string Name;
  bool Inactive = false;
};
RECORD(VsysPartyDept) = {FIELD(Id, "partyDepartmentId"), FIELD(DepartmentNum, "departmentNum"),
                         FIELD(Name, "name"), FIELD(Inactive, "inactive")};

// A party of the trade system with its numbers in one role, and its departments.
struct VsysParty {
  std::string Id;
  std::string OrgNum;
  std::string Name;
  std::string Email;
  std::string PhoneNumber;
  std::string Address;
  std::string PostCode;
  std::string PostOffice;
  std::string CountryCode;
  std::string CountryName;
  int64_t CountyNum = 0;
  std::string CountyName;
  int64_t MuniNum = 0;
  std::string MuniName;
  bool Inactive = false;
  std::vector<VsysPartyNum> Parties;
  std::vector<VsysPartyDept> Departments;
};
RECORD(VsysParty) = {
    FIELD(Id, "id"),
    FIELD(OrgNum, "orgNum"),
    FIELD(Name, "name"),
    FIELD(Email, "email"),
    FIELD(PhoneNumber, "phoneNumber"),
    FIELD(Address, "address"),
    FIELD(PostCode, "postCode"),
    FIELD(PostOffice, "postOffice"),
    FIELD(CountryCode, "countryCode"),
    FIELD(CountryName, "countryName"),
    FIELD(CountyNum, "countyNum"),
    FIELD(CountyName, "countyName"),
    FIELD(MuniNum, "muniNum"),
    FIELD(MuniName, "muniName"),
    FIELD(Inactive, "inactive"),
    FIELD(Parties, "parties"),
    FIELD(Departments, "departments"),
};

// The name of the register collection: the first configured for the feature "Register", else
// "OQRegister".
std::string registerCol(const PlannerState& state);

// The features of the collection whose plain index of the attribute holds exactly the value, from
// the cache when a search of the organisation's found them in the last five minutes.
struct Found {
  std::shared_ptr<const pb::PBFeatures> features;  // Never null.
  model::CollectionPtr coll;                       // Never null.
};
Result<Found> cachedSearch(const PlannerState& state, std::string_view attribute,
                           std::string_view value, std::string_view collection);

// The organisation's sellers, or with `contractors` its contractors, in the local register.
Result<std::vector<RegisterResult>> searchRegisterForOrganisation(const PlannerState& state,
                                                                  std::string_view org_num,
                                                                  bool contractors);

// The main number of a cadastral unit: the one its property-unit feature names, else the unit.
Result<model::GBNR> doSearchHovednummer(const PlannerState& state, int64_t knr, int64_t gnr,
                                        int64_t bnr);

// The sellers that the accounting register knows for the unit's main number.
Result<std::vector<RegisterResult>> doSearchRegister(PlannerEnv& env, const PlannerStatePtr& state,
                                                     int64_t knr, int64_t gnr, int64_t bnr);
planner::ByteResult SearchRegister(PlannerEnv& env, const PlannerStatePtr& state, int64_t knr,
                                   int64_t gnr, int64_t bnr);

// The trade system's party search, as RegisterResult records; nothing for an empty text.
Result<std::vector<RegisterResult>> doSearchRegisterByNameOrOrgNum(const PlannerState& state,
                                                                   std::string_view text,
                                                                   std::string_view role);
planner::ByteResult SearchRegisterByNameOrOrgNum(const PlannerStatePtr& state,
                                                 std::string_view text, bool seller);

Result<VsysParty> GetVsysParties(const PlannerState& state, std::string_view org_num,
                                 std::string_view role);
Result<std::string> GetVsysParties_JSON(const PlannerState& state, std::string_view org_num,
                                        std::string_view role);

// Cadastre searches, answering a JSON list of units or the failure "Matrikkelsøket feilet".
planner::ByteResult SearchMatrikkelByGbnr(PlannerEnv& env, const PlannerStatePtr& state,
                                          std::string_view knr, int64_t gnr, int64_t bnr);
planner::ByteResult SearchMatrikkelByFirstAndLastName(PlannerEnv& env, const PlannerStatePtr& state,
                                                      std::string_view first_name,
                                                      std::string_view last_name,
                                                      std::string_view municipality_name);
planner::ByteResult SearchMatrikkelByCompanyName(PlannerEnv& env, const PlannerStatePtr& state,
                                                 std::string_view name);
planner::ByteResult SearchMatrikkelByGeometry(PlannerEnv& env, const PlannerStatePtr& state,
                                              double x, double y);
// The units of the customers that the accounting register knows by the number; "[]" for none.
planner::ByteResult SearchMatrikkelByOrgNum(PlannerEnv& env, const PlannerStatePtr& state,
                                            std::string_view org_num);

Result<std::vector<planner::MatrikkelQueryResult>> doSearchMatrikkel(
    PlannerEnv& env, const PlannerStatePtr& state, matrikkel::MatrikkelRequest request);

}  // namespace ovra::registers
