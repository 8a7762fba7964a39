// What the silviculture documents share: the report template of a collection, the appendix that
// the organisation keeps for a collection, the contract's file name, and the day a document is
// dated. Any thread may call these.
#pragma once

#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/oqtime/time.h"
#include "model/collection/collection.h"
#include "planner/planner/env.h"
#include "schema/messages/messages.h"

namespace ovra::planner {

// The Mustache template of the first `reports` entry of the organisation configuration for the
// collection: from the local configuration server when one has it, else fetched over HTTP.
// Fails with "Mangler rapportgrunnlag for COLLECTION" when none is configured or the name is
// empty, and with "klarte ikke laste rapportgrunnlag fra URL, fikk STATUS" for an answer other
// than 200.
Result<std::string> reportTemplate(PlannerEnv& env, const PlannerStatePtr& state,
                                   std::string_view collection);

// The PDF with the organisation's appendix for `key` after its pages: the application
// configuration's `reportAppendixURL`, "/", the key and ".pdf", fetched within 60 seconds. Without
// an address, a key or a PDF, and when the appendix answers 404, the PDF comes back unchanged.
// Another status fails with "failed to fetch appendix PDF: status N"; an appendix that is no PDF
// fails the merge.
Result<std::string> appendReportAppendix(PlannerEnv& env, const PlannerStatePtr& state,
                                         std::string_view key, std::string pdf);

// "AVTALE_SK", "__" and the forest owner's name in capitals with "_" between its words when the
// job has a name that is not empty (blanks alone give an empty piece), "__", today as "20060102"
// and ".pdf".
std::string silviCultureContractFilename(PlannerEnv& env, const PlannerStatePtr& state,
                                         const model::Collection& col,
                                         const pb::PBValues& job_values);

}  // namespace ovra::planner
