/*
 * Answers questions about a company record or a list of them, using only what is passed in.
 * Filters copy the matching companies into a new list, from which numbers or prefixes are then
 * drawn, so the results do not point into the input. Companies are told apart by organisation
 * number and not by address, which lets a copy stand for its original.
 */
#include "org/companies/company.h"

#include <algorithm>

#include "base/text/lists.h"
#include "base/text/strings.h"

namespace ovra::companies {
namespace {

constexpr size_t kMaxSenderLength = 11;

}  // namespace

bool Strings::Contains(std::string_view text) const { return text::ContainsString(*this, text); }

// Appends before removing repeats, so repeats within this list go as well: {a, b, a} with {b, c}
// gives {a, b, c}.
Strings Strings::Union(const std::vector<std::string>& other) const {
  Strings all = *this;
  all.insert(all.end(), other.begin(), other.end());
  const auto distinct = text::Unique(all);
  return {distinct.begin(), distinct.end()};
}

// The order is that of `other`, since the loop runs over its distinct texts and looks each up
// here.
Strings Strings::Intersection(const std::vector<std::string>& other) const {
  Strings common;
  for (std::string& text : text::Unique(other)) {
    if (Contains(text)) common.push_back(std::move(text));
  }
  return common;
}

bool HasFeature(const Company* company, CompanyFeature feature) {
  return company != nullptr && std::ranges::count(company->features(), feature) > 0;
}

bool IsCompany(const Company& company, std::initializer_list<const Company*> others) {
  // Without the check for an empty number, two companies that both lack one would count as the
  // same.
  return !company.orgnum().empty() && std::ranges::any_of(others, [&](const Company* other) {
    return other != nullptr && other->orgnum() == company.orgnum();
  });
}

std::vector<std::string> MissingIdentityFields(const Company& company) {
  std::vector<std::string> missing;
  if (company.logourl().empty()) missing.emplace_back("LogoUrl");
  if (company.legalname().empty()) missing.emplace_back("LegalName");
  if (company.printedname().empty()) missing.emplace_back("PrintedName");
  return missing;
}

std::string SMSSenderName(const Company* company) {
  if (company == nullptr) return "";
  // Has to come before the erasure, which would otherwise drop both bytes of each of these
  // letters.
  std::string name = text::ReplaceEach(
      company->name(), {{"Æ", "Ae"}, {"Ø", "O"}, {"Å", "A"}, {"æ", "ae"}, {"ø", "o"}, {"å", "a"}});
  std::erase_if(name, [](char c) { return !text::IsAsciiAlnum(c); });
  // Only ASCII is left, so cutting by bytes cannot split a character.
  return name.substr(0, kMaxSenderLength);
}

Companies FilterByFeature(const Companies& companies, CompanyFeature feature, bool negate) {
  Companies kept;
  for (const Company& company : companies.companies()) {
    // With `negate` the comparison turns round: a company is kept when HasFeature() is false.
    if (HasFeature(&company, feature) != negate) *kept.add_companies() = company;
  }
  return kept;
}

Strings WithoutFeature(const Companies& companies, CompanyFeature feature) {
  return OrgNums(FilterByFeature(companies, feature, /*negate=*/true));
}

Strings OrgNums(const Companies& companies) {
  Strings numbers;
  for (const Company& company : companies.companies()) numbers.push_back(company.orgnum());
  return numbers;
}

Strings Prefixes(const Companies& companies) {
  Strings prefixes;
  for (const Company& company : companies.companies()) prefixes.push_back(company.prefix());
  return prefixes;
}

}  // namespace ovra::companies
