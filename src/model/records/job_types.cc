/*
 * Maps the spellings of a silviculture job to a fixed set of codes and finds the number that a job
 * holds for a code. One table of codes and names serves both directions, and the order of its rows
 * settles ties. A number lookup parses the whole list into a map by type, then searches it for the
 * type of the wanted name.
 */
#include "model/records/job_types.h"

#include "base/log/log.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"

namespace ovra::model {
namespace {

struct NameForm {
  std::string_view code;
  std::string_view name;
};

// A type's first name is the one that is shown.
constexpr NameForm kNameForms[] = {
    {"Planting", "Planting"},
    {"Planting", "PlantesalgPlanting"},
    {"Plantesalg", "Plantesalg"},
    {"Markberedning", "Markberedning"},
    {"Ungskogpleie", "Ungskogpleie"},
    {"Forhandsrydding", "Forhåndsrydding"},
    {"Forhandsrydding", "Forhandsrydding"},
    {"Saaing", "Såing"},
    {"Saaing", "Saaing"},
    {"Skogskade", "Skogskade"},
    {"Infrastruktur", "Infrastruktur"},
    {"Grofterensk", "Grøfterensk"},
    {"Grofterensk", "Grofterensk"},
    {"Gravearbeid", "Gravearbeid"},
    {"Sporskaderetting", "Sporskaderetting"},
    {"Stammekvisting", "Stammekvisting"},
    {"Gjodsling", "Gjødsling"},
    {"Gjodsling", "Gjodsling"},
    {"Sproyting", "Sprøyting"},
    {"Sproyting", "Sproyting"},
};

SkogkulturJobType TypeOf(const NameForm& form) { return {std::string(form.code)}; }

}  // namespace

std::string SkogkulturJobType::String() const {
  for (const NameForm& form : kNameForms) {
    if (form.code == Code) return std::string(form.name);
  }
  return "";
}

SkogkulturJobType JobTypeFromString(std::string_view variation) {
  const std::string wanted = text::ToLower(text::TrimSpace(variation));
  // An empty text has to leave here: every name contains it, so the partial match below would
  // answer Planting.
  if (wanted.empty()) {
    log::Warn("Empty variation for job type");
    return {};
  }
  // Exact names go first over the whole table. Otherwise "plantesalg" would match the earlier row
  // "PlantesalgPlanting" as a part of it and come out as Planting.
  for (const NameForm& form : kNameForms) {
    if (text::ToLower(form.name) == wanted) return TypeOf(form);
  }
  for (const NameForm& form : kNameForms) {
    const std::string name = text::ToLower(form.name);
    // "Grøfterensk 2024" contains a name, while "markb" is contained in one. A part that several
    // names share, such as "ing", goes to the earliest row.
    if (wanted.contains(name) || name.contains(wanted)) return TypeOf(form);
  }
  log::Warnf("Unknown job type for variation %v", variation);
  return {};
}

std::map<SkogkulturJobType, std::string> GetJobTypesFromJobNrs(std::string_view job_nrs) {
  std::map<SkogkulturJobType, std::string> numbers;
  for (const std::string_view item : text::SplitViews(job_nrs, ",")) {
    // Splits at the first space, so "1001 (Planting)" becomes "1001" and "(Planting)"; the
    // parentheses stay.
    const auto [number, name, found] = text::Cut(text::TrimSpace(item), " ");
    if (!found && !number.empty()) log::Errorf("Unable to parse jobNr '%v'", number);
    // There is no break, as one item can serve two types: "(PlantesalgPlanting)" gives its number
    // to Planting and to Plantesalg. A later item overwrites an earlier one. Letter case matters
    // here.
    for (const NameForm& form : kNameForms) {
      if (name.contains(form.name)) numbers[TypeOf(form)] = number;
    }
  }
  return numbers;
}

std::string GetJobNrFromStr(std::string_view job_nrs, std::string_view variation) {
  const auto numbers = GetJobTypesFromJobNrs(job_nrs);
  // An unknown name yields the empty code, which is never a key of the map, so it ends in the
  // warning.
  const auto found = numbers.find(JobTypeFromString(variation));
  if (found != numbers.end()) return found->second;
  log::Warnf("Unable to find job number for %v in '%v'", variation, job_nrs);
  return "";
}

std::string GetJobNr(const std::map<std::string, std::string, std::less<>>& attributes,
                     std::string_view variation, std::string_view collection) {
  const auto job_nrs = attributes.find("_job_nrs");
  if (job_nrs != attributes.end()) return GetJobNrFromStr(job_nrs->second, variation);
  const auto global_id = attributes.find("_globalId");
  log::Warnf("Unable to find job number for %v in job %v of %v", variation,
             global_id == attributes.end() ? "without _globalId" : global_id->second, collection);
  return "";
}

int ServiceItemNumForJobRole(std::string_view role) {
  if (role == "hogst") return 1;
  if (role == "lass") return 2;
  if (role == "hogst+lass") return 3;
  log::Errorf("Unknown job role %v", role);
  return 0;
}

}  // namespace ovra::model
