// The 14 kinds of silviculture job, and the job numbers that a job has for them.
//
// A job's attribute "_job_nrs" reads "1001 (Planting), 1002 (Markberedning)". What is not
// recognised is logged and gives an empty answer. Any thread may call these.
#pragma once

#include <compare>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace ovra::model {

struct SkogkulturJobType {
  std::string Code;  // In ASCII: "Planting", "Saaing". Empty for no type.

  // The name to show, "Såing"; "" for a code that is not one of the 14.
  std::string String() const;

  auto operator<=>(const SkogkulturJobType&) const = default;
};

// The type with that name, in any letter case; else the first whose name is part of `variation` or
// has it as a part.
SkogkulturJobType JobTypeFromString(std::string_view variation);

std::map<SkogkulturJobType, std::string> GetJobTypesFromJobNrs(std::string_view job_nrs);

// The number for JobTypeFromString(variation), from the text or from the attributes of a job of
// `collection`. A job without numbers is warned of by its collection and "_globalId": its other
// attributes name the forest owner.
std::string GetJobNrFromStr(std::string_view job_nrs, std::string_view variation);
std::string GetJobNr(const std::map<std::string, std::string, std::less<>>& attributes,
                     std::string_view variation, std::string_view collection);

// 1 for "hogst", 2 for "lass", 3 for "hogst+lass"; else 0.
int ServiceItemNumForJobRole(std::string_view role);

}  // namespace ovra::model
