// The check that a billing report passes before it is made: every measure of the job and its done
// work have their required fields, and every measure is marked done by the contractor.
#include <string>
#include <vector>

#include "base/log/log.h"
#include "base/text/oqstring.h"
#include "base/text/strings.h"
#include "devadav/donework/done_work.h"
#include "model/collection/read_values.h"
#include "model/logic/field_logic.h"
#include "model/presentation/titles.h"
#include "zedavudav/jobdetail/jobdetail.h"
#include "zedavudav/reports/operations.h"

namespace ovra::reports {
namespace {

// The messages in the order the user reads them; each becomes one line.
using Messages = std::vector<std::string>;

// Appends the feature's required, visible fields that have no value, under a heading with the
// title; nothing when it has them all.
void validateReportFields(const model::Collection& col, const pb::PBValues& values,
                          const std::string& title, Messages& messages) {
  bool headed = false;
  for (const pb::PBField& field : col.Fields.fields()) {
    if (!field.editable() || field.nullable()) continue;
    if (!model::IsRequired(col, field, values, field.logic().requiredif())) continue;
    if (!model::IsVisible(col, field, values, field.logic().visibleif())) continue;
    if (model::HasValueNoErr(col, values, field.name())) continue;
    if (!headed) {
      if (!messages.empty()) messages.emplace_back("\n");
      messages.push_back(Sprintf("%v mangler påkrevd felt:", title));
      headed = true;
    }
    messages.push_back(Sprintf("«%v» (%v)", field.alias(), field.name()));
  }
}

// The job's done work, each record against the done-work collection; skipped when it cannot be
// built.
void validateDoneWorkFields(const appstate::Snapshot& app, const svc::JobId& job,
                            Messages& messages) {
  const Result<donework::DoneWorkWrap> wrap =
      donework::BuildDoneWorkWrap(app, job.collection(), job.subcollection(), job.globalid());
  if (!wrap) {
    log::Errorf("Unable to build DoneWork wrap for validation: %v", wrap.error());
    return;
  }
  for (const model::DBFeature& done : wrap->DWFeatures) {
    validateReportFields(*wrap->DWCol, done.Values, "DoneWork", messages);
  }
}

}  // namespace

Status ValidateReport(const ReportEnv& env, const svc::CreateReportRequest& request) {
  if (request.documenttype() != svc::BillingReport) return {};
  const svc::JobId& job = request.jobid();
  ASSIGN_OR_RETURN(const jobdetail::JobWithMeasures read,
                   jobdetail::getParentAndChildrenFeatures(env.app, job));
  Messages messages;
  for (const pb::PBSlimFeature& measure : read.measures.features()) {
    const std::string title = model::Title(*read.measureCol, env.language, measure.values());
    validateReportFields(*read.measureCol, measure.values(), title, messages);
    if (jobdetail::featureDone(env.app, job, measure, *read.measureCol)) continue;
    if (!messages.empty()) messages.emplace_back("\n");
    messages.push_back(Sprintf("%v må markéres som ferdig \n", title));
  }
  validateDoneWorkFields(env.app, job, messages);
  if (messages.empty()) return {};

  std::string text;
  for (const std::string& message : messages) text += message + "\n";
  // The titles are the names that users gave the measures, which may name a person.
  log::Debugf("report validation errors for user: %v", text::TextSizeForLog(text));
  return Error(text);
}

}  // namespace ovra::reports
