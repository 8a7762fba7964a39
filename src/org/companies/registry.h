// The organisations that the system knows by number, and what each of them may use.
//
// The rows and their features are built in; numbers, names and profiles come from the settings.
// Rows are immutable and live as long as the process, and any thread may call these functions. A
// row whose number is not set is found by no number.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/value/value.h"
#include "org/companies/company.h"

namespace ovra::companies {

const Companies& CompanyRegistry();

// The rows that rules elsewhere name.
const Company& ContractorB();
const Company& EstateC();
const Company& Kvistra();
const Company& Grevholt();  // The old row, with the prefix HW.
const Company& GrevholtSkoger();
const Company& Elvheim();
const Company& Elvskar();
const Company& EstateD();
const Company& EstateE();
const Company& Ulvmark();
const Company& Tarnvald();
const Company& Fjellvang();
const Company& Tjodlund();

// The first row with the number in any letter case, or null.
const Company* ByOrgNum(std::string_view org_num);

// The first row whose prefix is the first two characters of `name`, or null.
const Company* ByPrefix(std::string_view name);

// Empty when there is no such row. The number is compared exactly.
std::string PrefixForOrgNum(std::string_view org_num);
std::string OrgNumForPrefix(std::string_view name);

// What the names of the organisation's configuration files are built from; "default" for one that
// is not listed.
std::string ConfigFileForOrgNum(std::string_view org_num);

// The row by its JSON keys, for report templates; empty for an organisation that is not listed.
ValueMap ContractJsonForOrgNum(std::string_view org_num);

// Whether a row with exactly this number has the feature.
bool OrgHasFeature(std::string_view org_num, CompanyFeature feature);

// Whether it uses the timber-trade system. One that is not listed does.
bool HasVsys(std::string_view org_num);

bool HasStandFata(std::string_view org_num);  // HAS_STAND_DATA
bool HasStandData(std::string_view org_num);  // FOREST_OWNER, as IsForestOwner()
bool IsForestOwner(std::string_view org_num);
bool HasSkogfond(std::string_view org_num);
bool HasZevireriredare(std::string_view org_num);
bool HasZedaVudav(std::string_view org_num);
bool IsTjodla(std::string_view org_num);
bool HasPlantSale(std::string_view org_num);

// The numbers that may use the admin app, in the registry's order and with repeats kept.
std::vector<std::string> FilterZedaVudavOrgNums(std::span<const std::string> org_nums);

// Whether one of the organisations is the company whose prefix the collection has.
bool isCollectionOwner(std::span<const std::string> org_nums, std::string_view collection);

// Whether the collection belongs to a company of the Elvkrets group.
bool IsElvkretsGroupCol(std::string_view collection);

}  // namespace ovra::companies
