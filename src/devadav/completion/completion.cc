/*
 * Runs one table of checks for two purposes: to refuse an action that completes a job, and to fill
 * a map for the screens. The refusal narrows down first, by action, kind of job and switch, so
 * that the checks run only where they apply; a check that cannot be made then refuses too. The map
 * applies none of those filters and passes over such a check instead. A row added to the table
 * takes part in both.
 */
#include "devadav/completion/completion.h"

#include <algorithm>
#include <vector>

#include "base/log/log.h"
#include "base/text/strings.h"
#include "devadav/jobs/company.h"
#include "devadav/jobs/work_status.h"
#include "devadav/texts/translate.h"
#include "org/geomjobtypes/job_types.h"

namespace ovra::completion {
namespace {

using appstate::Snapshot;

struct Check {
  Result<Validation> (*run)(const Snapshot&, const Job&);
  std::string_view in_refusal;
  std::string_view in_log;
  // Plain C strings, since they index a map keyed by std::string, to which a string_view does not
  // convert implicitly.
  const char* message_key;
  const char* color_key;
};

// In the order in which the user is told of them.
constexpr Check kChecks[] = {
    {validationControlCounts, "kontrolltellinger", "control counts", "customSubTitle",
     "customStatusColor"},
    {validationDoneWork, "tiltaksrapport i kart", "done work", "validationDoneWorkSubTitle",
     "validationDoneWorkStatusColor"},
    {validationEndReport, "sluttrapport", "end report", "validationEndReportSubTitle",
     "validationEndReportStatusColor"},
};

bool CompletesAJob(const appdoc::Action& action) {
  return action.WriteToField && action.WriteToField->Field == jobs::kWorkStatus &&
         action.WriteToField->Value == jobs::kCompleted;
}

// It takes a switch for everybody: one for a named user does not count.
bool ValidationIsOn(const pb::Config& config) {
  // One entry that turns it on is enough: a disabled entry for everybody does not cancel an
  // enabled one.
  return std::ranges::any_of(config.featureswitches(), [](const pb::ConfigFeatureSwitch& entry) {
    return entry.feature() == "SkogkulturCompletionValidation" && entry.enabled() &&
           (entry.username().empty() || entry.username() == "*");
  });
}

Result<std::vector<Validation>> RunChecks(const Snapshot& app, const Job& job) {
  const auto* type = geomjobtypes::JobTypeForCollection(job.SubCollection);
  const bool has_counts = type && type->SupportsCountReporting;
  std::vector<Validation> results;
  for (const Check& check : kChecks) {
    // For a job type without counts this check would give an error and so refuse the completion,
    // when there is nothing to require.
    if (check.run == validationControlCounts && !has_counts) continue;
    // The verdicts are read only after the loop, so an error in the last check is what the user is
    // told, even when the first check has failed.
    ASSIGN_OR_RETURN(Validation result, check.run(app, job), "kan ikke validere %s før avslutting",
                     check.in_refusal);
    results.push_back(std::move(result));
  }
  return results;
}

}  // namespace

Status validateJobCompletion(const Snapshot& app, const appdoc::Action& action) {
  if (!CompletesAJob(action)) return {};
  const auto& named = action.RemoveFromCache;
  // Tested before the kind of job and the switch, since both are looked up by these names;
  // completing without them is refused even where the validation is off.
  if (!named) return Errorf("kan ikke avslutte oppdrag: mangler oppdragskontekst");
  const Job job = {.GlobalID = named->GlobalID,
                   .Collection = named->Collection,
                   .SubCollection = named->SubCollection};
  if (!job.Collection.ends_with("RAravadaded")) return {};
  ASSIGN_OR_RETURN(const orgconfig::ConfigPtr config, jobs::orgConfig(app, job.Collection),
                   "kan ikke lese konfig for avslutningsvalidering");
  if (!ValidationIsOn(*config)) return {};

  const std::string path = text::Join({job.Collection, job.SubCollection, job.GlobalID}, "/");
  log::Infof("Validating completion for %s", path);
  ASSIGN_OR_RETURN(const std::vector<Validation> results, RunChecks(app, job));
  for (const Validation& result : results) {
    if (const std::string message = completionValidationMessage(result); !message.empty()) {
      // The message can quote what the user typed in the end report: the log names the check.
      log::Infof("Completion blocked for %s: %s", path, result.validationType);
      return Errorf("kan ikke avslutte oppdrag. %s", message);
    }
  }
  log::Infof("Completion validation passed for %s", path);
  return {};
}

std::map<std::string, std::string> getAllValidations(const Snapshot& app, const Job& job) {
  std::map<std::string, std::string> values;
  for (const Check& check : kChecks) {
    const Result<Validation> result = check.run(app, job);
    if (!result) {
      log::Errorf("Unable to get %s validation: %v", check.in_log, result.error());
      continue;
    }
    values[check.message_key] = result->displayMessage;
    values[check.color_key] = result->color;
    if (result->color == appdoc::kDanger && job.Collection.size() >= 2) {
      values["validationFailedCompanyPrefix"] = job.Collection.substr(0, 2);
    }
  }
  return values;
}

std::string completionValidationMessage(const Validation& validation) {
  if (validation.color != appdoc::kDanger) return "";
  const std::string message = apptexts::translateSubstrings(validation.displayMessage);
  // A failed check must not give an empty text here, because the caller takes that for a pass. A
  // blank message becomes, for instance, "Sluttrapport: har mangler".
  return Sprintf("%s: %s", validation.validationType,
                 text::FirstNonEmpty({text::TrimSpace(message), "har mangler"}));
}

}  // namespace ovra::completion
