// Questions about one company and about lists of them. registry.h has the companies themselves.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "schema/messages/messages.h"

namespace ovra::companies {

using companypb::Companies;
using companypb::Company;
using companypb::CompanyFeature;

// Organisation numbers or prefixes.
struct Strings : std::vector<std::string> {
  using vector::vector;

  bool Contains(std::string_view text) const;
  bool Empty() const { return empty(); }
  std::string First() const { return empty() ? "" : front(); }

  // Both answer each text once, in the order of its first occurrence.
  Strings Union(const std::vector<std::string>& other) const;
  Strings Intersection(const std::vector<std::string>& other) const;
};

// False for a null company.
bool HasFeature(const Company* company, CompanyFeature feature);

// Whether the company has the number of one of the others. Without a number it is none of them.
bool IsCompany(const Company& company, std::initializer_list<const Company*> others);

// Which of "LogoUrl", "LegalName" and "PrintedName" the company lacks.
std::vector<std::string> MissingIdentityFields(const Company& company);

// The name as an SMS sender: at most 11 ASCII letters and digits. Empty for a null company.
std::string SMSSenderName(const Company* company);

// The companies that have the feature, or with `negate` those that do not.
Companies FilterByFeature(const Companies& companies, CompanyFeature feature, bool negate = false);

// The numbers of the companies that do not have the feature.
Strings WithoutFeature(const Companies& companies, CompanyFeature feature);

Strings OrgNums(const Companies& companies);
Strings Prefixes(const Companies& companies);

}  // namespace ovra::companies
