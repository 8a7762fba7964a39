// The work order of one measure type of a silviculture job: the instruction sheet for the
// contractor with the job's assignment information, a block per measure of that type, the plant
// summary, the map cut-outs stored on the job with links to a web map, and the organisation's
// fixed instruction text for the type. Rendered through the organisation's generic report
// template and the PDF generator, with the organisation's appendix for the type after it, and
// stored on the job as "arbeidsinstruks-COLLECTION.pdf" when asked.
//
// Any thread may call these. Nothing is stored on any failure before the upload.
#pragma once

#include <string>
#include <string_view>

#include "documents/reports/builder.h"
#include "model/collection/collection.h"
#include "planner/planner/env.h"
#include "planner/planner/results.h"
#include "schema/messages/messages.h"

namespace ovra::planner {

// "en" for "engelsk" and "en"; "no" for everything else.
std::string SkDocumentLanguage(std::string_view language);

// The stored work order when neither flag is set and there is one; else a new one, as HTML with
// `return_html` (then nothing is stored, even with `upload_pdf`), or as PDF, stored on the job
// with `upload_pdf`. A failed store answers the PDF together with the failure.
ByteResult CreateSkWorkOrderPdf(PlannerEnv& env, const PlannerStatePtr& state,
                                std::string_view global_id, std::string_view geom_col,
                                std::string_view watermark, std::string_view language,
                                bool return_html, bool upload_pdf);

// The note to keep clear of trails, for a measure whose "trails_Boolean" is visible and true,
// with the measure's "trailsComment" after it.
void addTrailsNoteRow(reports::ReportFieldsSectionBuilder& section, const model::Collection& col,
                      const pb::PBValues& values, std::string_view language);

}  // namespace ovra::planner
