/*
 * Collects who is responsible for each task of an order from a flat map of values, where keys
 * share a prefix per task, such as "snowPlowingResponsible" and "snowPlowingBilling". ReadForm
 * takes titles and places from the order form, and Sources decides which maps are searched.
 * generateResponsibilitySections then finds the prefixes, looks up the values of each, drops tasks
 * with nothing to tell, and sorts the rest by their place in the form. When the form cannot be
 * read, the fixed titles and alphabetical order take over.
 */
#include "planner/reportsections/responsibility.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "base/log/log.h"
#include "base/oqtime/device_location.h"
#include "base/oqtime/layout.h"
#include "base/oqtime/zone.h"
#include "planner/planner/state.h"
#include "planner/reportsections/order_form.h"

namespace ovra::planner {
namespace {

constexpr std::string_view kResponsible = "Responsible";

// Used only for a prefix that the form gives no title, so a title set in the form wins.
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kFallbackTitles = {{
    {"snowPlowing", "Snøbrøyting/grusing"},
    {"terrainTrackDamage", "Oppretting av sporskader terreng"},
    {"roadTrackDamage", "Oppretting av sporskader vei"},
    {"trenchClearing", "Grøfterensk"},
    {"signPlan", "Arbeidsvarsling/skiltplan"},
    {"powerplantCoordination", "Varsling e-verk/televerk"},
    {"forwarded", "Fremkjørtmelding (legacy)"},
    {"forwardNotice", "Fremkjørtmelding"},
    {"environmentReport", "Planlegging av drift/sjekk av miljøinfo"},
    {"neighborCoordination", "Kontakt med naboer vedrørende forhold som må avklares"},
    {"woodMarking", "Merking av virke"},
    {"production", "Styrende for oppdrag"},
}};

// What the order form says of the tasks: their titles and their places.
struct FormTasks {
  // True as soon as the form has a section with an id above 0, even if no task field lies in it;
  // Sources depends on this.
  bool has_sections = false;
  std::map<std::string, std::string, std::less<>> titles;
  std::map<std::string, int64_t, std::less<>> positions;
};

// A failure is logged with the step that went wrong and gives an empty form. The caller goes on
// with that, so the report is made without the form's titles and places.
FormTasks ReadForm(const PlannerStatePtr& state) {
  FormTasks form;
  const auto info = OrderFormInfo(state);
  if (!info) {
    switch (info.error().step) {
      case OrderFormStep::kSyncDb:
        log::Warnf("Unable to open POrdre sync DB for responsibility report: %v",
                   info.error().error);
        break;
      case OrderFormStep::kCollection:
        log::Warnf("Unable to load POrdre collection for responsibility report: %v",
                   info.error().error);
        break;
      case OrderFormStep::kInfo:
        log::Warnf("Unable to determine POrdre formgen sections for responsibility report: %v",
                   info.error().error);
        break;
    }
    return form;
  }
  std::map<int64_t, std::string> section_titles;
  for (const featurelayer::FieldSection& section : (*info)->Sections) {
    section_titles.emplace(section.Id, section.Title);
    if (section.Id > 0) form.has_sections = true;
  }
  for (const featurelayer::Field& field : (*info)->Fields) {
    // Only a field that ends in "Responsible" and lies in a section above 0 places a task.
    // "trenchClearingResponsible" in section 4 gives the prefix "trenchClearing" the position 4.
    if (!field.Name.ends_with(kResponsible) || !field.Section || *field.Section <= 0) continue;
    const std::string prefix = field.Name.substr(0, field.Name.size() - kResponsible.size());
    // The position is the section's id, not its index in the form's list.
    form.positions[prefix] = *field.Section;
    const auto title = section_titles.find(*field.Section);
    // A section with a blank title leaves the entry out, so that the fixed title can fill it
    // later.
    if (title != section_titles.end() && !title->second.empty())
      form.titles[prefix] = title->second;
  }
  log::Debugf("Built titleMap with %d entries from POrdre collection sections", form.titles.size());
  return form;
}

// The order of the places that a value is looked up in.
std::vector<const ValueMap*> Sources(const ValueMap& data, const FormTasks& form) {
  // The pointers refer into data, which must outlive the list. The top level comes first and so
  // wins over "additionalFields", which is searched only when the form has no sections.
  std::vector<const ValueMap*> sources = {&data};
  if (!form.has_sections) {
    const auto additional = data.find("additionalFields");
    if (additional != data.end() && additional->second.IfMap() != nullptr) {
      sources.push_back(additional->second.IfMap());
    }
  }
  return sources;
}

// An empty or non-text value does not end the search; the next source may still have the text.
std::string Lookup(const std::vector<const ValueMap*>& sources, const std::string& key) {
  for (const ValueMap* source : sources) {
    const auto found = source->find(key);
    if (found == source->end()) continue;
    if (const std::string* text = found->second.IfText(); text != nullptr && !text->empty()) {
      return *text;
    }
  }
  return "";
}

// A deadline as the contract prints it: an instant, a number of days from today, or a date text
// whose time of day is cut off.
std::string DeadlineText(const Value& value, Time now) {
  if (const double* number = value.IfDouble()) {
    // Large numbers are taken as instants and those from 1 up to 10000 as days, while numbers
    // below 1 give no deadline.
    if (*number > 10000) return ContractDate(*number);
    if (*number >= 1 && *number < 10000) {
      const double whole = std::floor(*number);
      // Fractions are cut off, and 1 stands for today: 1 and 1.9 both add no days, while 2.7 adds
      // two.
      const int days = whole > 1 ? static_cast<int>(whole) : 0;
      // Counted in days of the zone that the date is shown in.
      const oqtime::Zone zone = oqtime::DeviceLocation();
      return oqtime::Format(oqtime::AddDate(now, 0, 0, days, zone), "02.01.2006", zone);
    }
    return "";
  }
  if (const std::string* text = value.IfText(); text != nullptr && !text->empty()) {
    // Without a 'T' find gives npos, and substr then keeps the whole text.
    return text->substr(0, text->find('T'));
  }
  return "";
}

// Both keys are tried in one source before the next source is looked at. A value that gives no
// text, such as 0, does not stop the search, so "Deadline_Date" can stand in for it.
std::string Deadline(const std::vector<const ValueMap*>& sources, const std::string& prefix,
                     Time now) {
  for (const ValueMap* source : sources) {
    for (const std::string& key : {prefix + "Deadline", prefix + "Deadline_Date"}) {
      const auto found = source->find(key);
      if (found == source->end()) continue;
      std::string text = DeadlineText(found->second, now);
      if (!text.empty()) return text;
    }
  }
  return "";
}

}  // namespace

std::vector<ResponsibilitySection> generateResponsibilitySections(PlannerEnv&,
                                                                  const PlannerStatePtr& state,
                                                                  const ValueMap& data) {
  FormTasks form = ReadForm(state);
  // emplace leaves an existing key alone, which is what keeps the form's titles in front.
  for (const auto& [prefix, title] : kFallbackTitles) form.titles.emplace(prefix, title);

  const std::vector<const ValueMap*> sources = Sources(data, form);
  // The set joins a prefix found in both sources into one section and gives the prefixes in
  // alphabetical order, which the sort below builds on.
  std::set<std::string> prefixes;
  for (const ValueMap* source : sources) {
    for (const auto& [key, value] : *source) {
      if (key.ends_with(kResponsible))
        prefixes.insert(key.substr(0, key.size() - kResponsible.size()));
    }
  }

  // Read once, so that all deadlines counted in days start from the same moment.
  const Time now = DocumentTime(*state);
  std::vector<ResponsibilitySection> sections;
  for (const std::string& prefix : prefixes) {
    ResponsibilitySection section{
        .Responsible = Lookup(sources, prefix + "Responsible"),
        .Billing = Lookup(sources, prefix + "Billing"),
        .Deadline = Deadline(sources, prefix, now),
        .Contact = Lookup(sources, prefix + "Contact"),
        .Phone = Lookup(sources, prefix + "Phone"),
        .fieldPrefix = prefix,
    };
    log::Debugf("CONTRACT DEBUG: prefix=%q responsible=%q billing=%q deadline=%q", prefix,
                section.Responsible, section.Billing, section.Deadline);
    // These two tasks never get a section, whatever their values are.
    if (prefix == "production" || prefix == "forwarded") continue;
    if (section.Responsible == "Ikke relevant") continue;
    // A task needs a responsible party or a billing text; a deadline, contact or phone alone is
    // not enough.
    if (section.Responsible.empty() && section.Billing.empty()) continue;
    if (const auto title = form.titles.find(prefix); title != form.titles.end()) {
      section.Title = title->second;
    } else {
      log::Debugf("Unknown responsibility section prefix: %v", prefix);
      section.Title = prefix;
    }
    sections.push_back(std::move(section));
  }

  const auto position = [&](const ResponsibilitySection& s) -> std::optional<int64_t> {
    const auto found = form.positions.find(s.fieldPrefix);
    if (found == form.positions.end()) return std::nullopt;
    return found->second;
  };
  // Tasks placed by the form come first, by section id, and the others follow by title. With
  // sections 2 and 5 and one unplaced task the order is 2, 5, unplaced. The sort is stable, so
  // tasks in the same section stay in the order of their prefixes.
  std::ranges::stable_sort(sections,
                           [&](const ResponsibilitySection& a, const ResponsibilitySection& b) {
                             const std::optional<int64_t> pa = position(a), pb = position(b);
                             if (pa && pb) return *pa < *pb;
                             if (pa || pb) return pa.has_value();
                             return a.Title < b.Title;
                           });
  return sections;
}

}  // namespace ovra::planner
