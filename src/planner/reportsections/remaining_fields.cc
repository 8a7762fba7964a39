/*
 * Walks the order form's fields in the form's order, drops those that are excluded or have no
 * value, and groups the rest by section id. The groups are then dealt out by section title to
 * extra work, registration or the remaining sections, with strays gathered under one common title.
 * The form supplies labels and titles, and the data map supplies the values. When the form cannot
 * be read, the failed step is logged and the result is empty.
 */
#include "planner/reportsections/remaining_fields.h"

#include <algorithm>
#include <array>
#include <map>
#include <string_view>

#include "base/log/log.h"
#include "base/settings/settings.h"
#include "base/text/strings.h"
#include "org/orgconfig/sync_collections.h"
#include "planner/reportsections/order_form.h"

namespace ovra::planner {
namespace {

constexpr std::array<std::string_view, 15> kNeverReported = {
    "globalid",
    "purchaseNum",
    "production",
    "readyForHarvest",
    "messageToForestOwner",
    "transportZone",
    "productiveForestArea",
    "totalForestArea",
    "sellerBirthDate",
    "nickName",
    "desiredHarvestBuyer",
    "desiredHarvestTime",
    "operationStartDate_Date",
    "operationEndDate_Date",
    "operationStartDateComment",
};
constexpr std::array<std::string_view, 3> kNeverPrefixes = {"_", "OBJECTID", "Shape"};
// These belong to the responsibility sections.
constexpr std::array<std::string_view, 5> kNeverParts = {"Responsible", "Billing", "Deadline",
                                                         "Contact", "Phone"};
constexpr std::array<std::string_view, 4> kExtraWorkTitles = {
    "Graving traktorvei", "Søknad graving traktorvei", "Manuell felling", "Annet tilleggsarbeid"};
constexpr std::string_view kInnmelding = "Innmelding";
constexpr char kOthers[] = "Andre opplysninger";

// Comparisons are case-sensitive, and the parts match anywhere in a name: "sellerContactName" is
// dropped for "Contact", while "contactName" is kept. One further field is dropped for a single
// organisation only.
bool Excluded(std::string_view name, bool lauvhei) {
  if (std::ranges::find(kNeverReported, name) != kNeverReported.end()) return true;
  if (lauvhei && name == "contractIndex_Decimal2") return true;
  for (std::string_view prefix : kNeverPrefixes) {
    if (name.starts_with(prefix)) return true;
  }
  for (std::string_view part : kNeverParts) {
    if (name.contains(part)) return true;
  }
  return false;
}

// The value as the contract lists it; empty for none.
std::string Shown(const ValueMap& data, std::string_view name) {
  const auto found = data.find(name);
  if (found == data.end()) return "";
  // Works on the printed text, where a null value reads "<nil>" and counts as none.
  const std::string printed = found->second.String();
  if (printed.empty() || printed == "<nil>") return "";
  // Only a double above 10000 in a field ending in "_Date" is taken as seconds and printed as a
  // date; a smaller number goes on to the tests below. This has to come before the plain text is
  // returned, or the contract would show the raw seconds.
  if (const double* number = found->second.IfDouble();
      number != nullptr && name.ends_with("_Date") && *number > 10000) {
    return ContractDate(*number);
  }
  if (printed == "0" || printed == "false") return "Nei";
  if (printed == "1" || printed == "true") return "Ja";
  return printed;
}

bool IsLauvhei(const PlannerStatePtr& state) {
  return GetSettings().Organisations.LauvheiOrgNum.Matches(state->orgNum);
}

// Compares bytes, not Norwegian alphabetical order: in UTF-8 a title starting with "Å" comes
// before one starting with "Ø", and both come after "Z".
bool ByTitle(const RemainingFieldSection& a, const RemainingFieldSection& b) {
  return a.Title < b.Title;
}

}  // namespace

RemainingFieldSections generateRemainingFieldSections(PlannerEnv&, const PlannerStatePtr& state,
                                                      const ValueMap& data) {
  log::Infof("generateRemainingFieldSections: starting");
  log::Infof("generateRemainingFieldSections: collection name: %v",
             orgconfig::CollectionNameOrdre(state->orgConfig.get()));
  const auto info = OrderFormInfo(state);
  if (!info) {
    switch (info.error().step) {
      case OrderFormStep::kSyncDb:
        log::Infof("generateRemainingFieldSections: unable to get sync db: %v", info.error().error);
        break;
      case OrderFormStep::kCollection:
        log::Infof("generateRemainingFieldSections: unable to get collection: %v",
                   info.error().error);
        break;
      case OrderFormStep::kInfo:
        log::Infof("generateRemainingFieldSections: unable to get info: %v", info.error().error);
        break;
    }
    return {};
  }
  const featurelayer::FeatureLayerInfo& form = **info;
  log::Infof("generateRemainingFieldSections: found %d fields and %d sections in collection",
             form.Fields.size(), form.Sections.size());
  std::vector<std::string> keys;
  for (const auto& entry : data) keys.push_back(entry.first);
  log::Infof("generateRemainingFieldSections: resultMap has %d keys: %v", keys.size(), keys);

  std::map<int64_t, std::string> titles;
  for (const featurelayer::FieldSection& section : form.Sections) {
    // The first title wins when two sections share an id, since emplace leaves an existing entry
    // alone.
    titles.emplace(section.Id, section.Title);
  }
  const bool lauvhei = IsLauvhei(state);
  std::map<int64_t, std::vector<RemainingFieldItem>> groups;  // Visited by section id.
  for (const featurelayer::Field& field : form.Fields) {
    if (Excluded(field.Name, lauvhei)) {
      log::Debugf("generateRemainingFieldSections: field %v excluded by filter", field.Name);
      continue;
    }
    std::string value = Shown(data, field.Name);
    // Skipped before the group is touched, so a section without values makes no group, and the
    // sizes tested below count shown fields only.
    if (value.empty()) continue;
    // A field without a section goes to group 0, which has no title unless the form has a section
    // with that id.
    groups[field.Section.value_or(0)].push_back(
        {.Label = field.Alias.empty() ? field.Name : field.Alias, .Value = std::move(value)});
  }

  RemainingFieldSections out;
  std::vector<RemainingFieldItem> others, registration;
  for (auto& [id, items] : groups) {
    const auto found = titles.find(id);
    const std::string title = found == titles.end() ? "" : found->second;
    const auto append = [&](std::vector<RemainingFieldItem>& to) {
      to.insert(to.end(), std::make_move_iterator(items.begin()),
                std::make_move_iterator(items.end()));
    };
    // The order of these tests matters. Extra work and registration are recognised before the size
    // is looked at, so a single field there keeps its title.
    if (std::ranges::find(kExtraWorkTitles, title) != kExtraWorkTitles.end()) {
      out.extraWork.push_back({.Title = title, .Fields = std::move(items)});
    } else if (title == kInnmelding) {
      // Several sections may carry this title; their fields are joined into one.
      append(registration);
    } else if (items.size() == 1 || title.empty()) {
      // A lone field does not get a heading of its own: a section with one shown value lands here,
      // one with two keeps its title. Fields of untitled or unknown sections land here however
      // many they are.
      append(others);
    } else {
      out.remaining.push_back({.Title = title, .Fields = std::move(items)});
    }
  }
  // Added before the sort, so the strays take their place by title and do not simply come last. If
  // the form has a section with the same title, the stable sort keeps that one first.
  if (!others.empty()) out.remaining.push_back({.Title = kOthers, .Fields = std::move(others)});
  std::ranges::stable_sort(out.remaining, ByTitle);
  std::ranges::stable_sort(out.extraWork, ByTitle);
  if (!registration.empty()) {
    out.innmelding.push_back(
        {.Title = std::string(kInnmelding), .Fields = std::move(registration)});
  }
  log::Infof(
      "generateRemainingFieldSections: returning %d sections with remaining fields, %d extra work "
      "sections, %d innmelding sections",
      out.remaining.size(), out.extraWork.size(), out.innmelding.size());
  for (const RemainingFieldSection& section : out.remaining) {
    log::Infof("generateRemainingFieldSections: section '%v' has %d fields", section.Title,
               section.Fields.size());
  }
  return out;
}

}  // namespace ovra::planner
