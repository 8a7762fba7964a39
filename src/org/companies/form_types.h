// Where a company keeps the forms that harvest operations report under an API form type.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "org/companies/company.h"

namespace ovra::companies {

struct FormTypeMapping {
  std::string APIFormType;  // As the outside system names it: "harvester-post-production".
  std::string AppFeature;
  std::string Collection;

  bool operator==(const FormTypeMapping&) const = default;
};

// Built in for a few companies, and otherwise derived from the features. None for a null company.
std::vector<FormTypeMapping> FormTypeMappings(const Company* company);

// The first mapping of exactly this form type, and its collection or the empty text.
std::optional<FormTypeMapping> FindFormTypeMapping(const Company* company,
                                                   std::string_view api_form_type);
std::string CollectionForAPIFormType(const Company* company, std::string_view api_form_type);

}  // namespace ovra::companies
