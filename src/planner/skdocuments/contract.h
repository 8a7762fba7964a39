// The forest-owner contract of a silviculture job, built from the organisation's template of the
// job collection through the PDF generator, and stored on the job as "skogeierkontrakt.pdf" (see
// stored_documents.h).
//
// Any thread may call these. Opening may first fetch the job's attachments from their bucket, and
// storing waits for the upload.
#pragma once

#include <string>
#include <string_view>

#include "base/error/error.h"
#include "planner/planner/env.h"
#include "planner/planner/results.h"

namespace ovra::planner {

// The stored contract when neither flag is set and there is one; else a new one, as HTML with
// `return_html` (then nothing is stored), or as PDF, stored on the job with `upload_pdf`. Fails
// with "Klarte ikke skape pdf. ERROR", without bytes.
ByteResult CreateSkContractPdf(PlannerEnv& env, const PlannerStatePtr& state,
                               std::string_view global_id, std::string_view watermark,
                               bool return_html, bool upload_pdf);

// The contract-style document of the job, of the measures of `geom_collection` only when that is
// not empty, from the template of that collection (of the job collection when empty). A job that
// is not there fails with "Could not find Skogkultur".
Result<std::string> _createSkPdfForFeature(PlannerEnv& env, const PlannerStatePtr& state,
                                           std::string_view global_id,
                                           std::string_view geom_collection,
                                           std::string_view watermark, std::string_view language,
                                           bool return_html, bool upload_pdf);

}  // namespace ovra::planner
