/*
 * Answers questions about a configuration message that the caller owns, without changing it or
 * keeping state between calls. The two switch questions share one scan and differ in what they
 * make of a missing switch. Look-ups by name or collection go through FirstWith(), and those that
 * answer a pointer point into the message, so it has to outlive the answer. The remaining
 * functions compare strings, exactly or in any letter case, or turn settings into a duration or
 * text.
 */
#include "org/orgconfig/app_settings.h"

#include <re2/re2.h>

#include <algorithm>

#include "base/log/log.h"
#include "base/text/lists.h"
#include "base/text/parse.h"
#include "base/text/unicode.h"
#include "org/orgconfig/first_with.h"
#include "schema/json/message_json.h"

namespace ovra::orgconfig {
namespace {

constexpr std::chrono::seconds kDefaultPositionShareFreq(15);

// What the deciding switch says, if there is one.
std::optional<bool> SwitchFor(const pb::Config& config, std::string_view feature,
                              std::string_view user) {
  for (const auto& entry : config.featureswitches()) {
    if (entry.feature() != feature) continue;
    // The order of the list decides, not how specific an entry is. With "*" off listed ahead of
    // "kari" on, the answer for "kari" is off; the other way round it is on. The user name matches
    // in any letter case, the feature name above only exactly.
    if (entry.username() == "*" || text::EqualFold(entry.username(), user)) return entry.enabled();
  }
  return std::nullopt;
}

bool PatternOccursIn(const std::string& pattern, std::string_view text) {
  // Quiet keeps RE2 from logging a bad pattern itself, since the warning below reports it.
  const RE2 expression(pattern, RE2::Quiet);
  if (!expression.ok()) {
    log::Warnf("Invalid newFeatureFromStand target %q: %v", pattern, expression.error());
    return false;
  }
  // The match is not anchored: "Stand" is found in "OldStand2", and an empty pattern in any text.
  // A target meant for a whole name needs ^ and $.
  return RE2::PartialMatch(text, expression);
}

}  // namespace

bool IsFeatureEnabledForUser(const pb::Config& config, std::string_view feature,
                             std::string_view user) {
  return SwitchFor(config, feature, user).value_or(false);
}

bool IsFeatureDisabled(const pb::Config& config, std::string_view feature, std::string_view user) {
  // A missing switch counts as true before the negation, so the answer is then false. A feature
  // without a switch is thus neither enabled nor disabled, and the two questions are not each
  // other's opposite.
  return !SwitchFor(config, feature, user).value_or(true);
}

// Reads a list of its own; the switches have no say here.
bool HasEnabledFeature(const pb::Config& config, std::string_view feature) {
  return text::ContainsString(config.enabledfeatures(), feature);
}

const pb::ConfigNewFeatureDefaults* NewFeatureDefaultForCollection(const pb::Config& config,
                                                                   std::string_view collection) {
  return FirstWith(config.newfeaturedefaults(), &pb::ConfigNewFeatureDefaults::collection,
                   collection);
}

const pb::ConfigNewFeatureFromStand* Find(const ConfigNewFeatureFromStands& rules,
                                          std::string_view collection) {
  for (const auto& rule : rules) {
    // The plain comparison lets a name with special characters match itself: "A+B" equals the
    // collection "A+B", though as an expression it looks for "AB" or "AAB". It also spares
    // compiling an expression. A broad pattern listed early still wins over an exact target after
    // it.
    if (rule.target() == collection || PatternOccursIn(rule.target(), collection)) return &rule;
  }
  return nullptr;
}

const pb::ConfigReport* ReportForColl(const pb::Config& config, std::string_view collection) {
  return FirstWith(config.reports(), &pb::ConfigReport::collection, collection);
}

std::vector<std::string> ReportLanguagesForColl(const pb::Config& config,
                                                std::string_view collection) {
  const pb::ConfigReport* report = ReportForColl(config, collection);
  if (report == nullptr) return {};
  return {report->languages().begin(), report->languages().end()};
}

std::optional<std::vector<std::string>> FindServerQueries(const pb::Config& config,
                                                          std::string_view name) {
  log::Debugf("Server queries are %v", ToJson(config.serverqueries()).value_or(""));
  const auto* query = FirstWith(config.serverqueries(), &pb::ConfigServerQuery::name, name);
  // An unknown query gives nullopt, while a known one without return fields gives an empty list.
  if (query == nullptr) return std::nullopt;
  return std::vector<std::string>(query->returnfields().begin(), query->returnfields().end());
}

const std::string& GetTitle(const pb::ConfigDoneWorkReportSectionSum& sum,
                            std::string_view language) {
  return language == "en" ? sum.titleen() : sum.titleno();
}

const std::string& SectionTitleKey(const pb::ConfigDoneWorkReportConfig& report,
                                   std::string_view language) {
  return language == "en" ? report.sectiontitlekeyen() : report.sectiontitlekeyno();
}

bool ShouldIncludeJobStatusInVozuVarora(const pb::Config& config, std::string_view status) {
  const auto& listed =
      config.customconfigobjects().configcustomskogkulturgeomstatustoincludeinvozuvarorajobslist();
  // An empty status is refused first, so that an empty entry in the list cannot match it.
  return !status.empty() && std::any_of(listed.begin(), listed.end(), [&](const auto& entry) {
    return text::EqualFold(entry, status);
  });
}

bool HasSearchFieldValue(const pb::ConfigCustomConfigObjectsCountOperation& operation,
                         std::string_view value) {
  return operation.searchfieldvalue() == value ||
         text::ContainsString(operation.searchfieldvalues(), value);
}

Duration GetContractorMapPositionShareFreq(const pb::Config& config) {
  const double given = config.customconfigobjects().contractormappositionsharefreqsec();
  // The text of a fraction, or of a number so large that it has an exponent, is no integer.
  const std::chrono::seconds seconds(text::ParseInt(FormatDouble(given)).value_or(0));
  // Zero also stands for text that did not parse, so one test covers all unusable values: 30 gives
  // 30 s, while 2.5, 0 and -5 give 15 s.
  return seconds.count() > 0 ? seconds : kDefaultPositionShareFreq;
}

std::string Json(const pb::Config& config) {
  const auto json = ToJson(config, {.indent = "    ", .escape_html = false});
  if (!json) {
    log::Error(json.error());
    return "\n";
  }
  return *json + "\n\n";
}

}  // namespace ovra::orgconfig
