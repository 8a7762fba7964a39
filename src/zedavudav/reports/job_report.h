// What the end report and the billing report of a silviculture job's measure share: the job's
// records as typed structures, the header rows of the job, the photo sections and the rendering.
// Internal to this module. Any thread may call these.
#pragma once

#include <string>
#include <string_view>

#include "base/error/error.h"
#include "devadav/jobs/job_feature.h"
#include "devadav/state/current_job.h"
#include "devadav/state/snapshot.h"
#include "documents/billing/skogkultur.h"
#include "documents/reports/builder.h"
#include "model/collection/collection.h"
#include "schema/messages/messages.h"

namespace ovra::reports {

// The width of every photo in the reports, in pixels.
inline constexpr int kPhotoWidth = 600;

// The job's done work of the measure, and the job feature whose children are the measure's
// records.
struct JobStructures {
  billing::OQSkogkulturStructs structures;  // Only DoneWork is filled.
  jobs::JobFeature job;
};
Result<JobStructures> ReadJobStructures(const appstate::Snapshot& app,
                                        const appstate::CurrentJob& job_id);

// "Endret", "Endret av:" and "Ordrenummer:" of the job, each when it has a value.
void AddJobHeaderRows(ReportBuilder& builder, const pb::PBFeature& job,
                      const model::Collection& col, std::string_view sub_collection);

// An image section for each of the owner's photos in the collection that belong to the measure
// `tag`, kPhotoWidth wide.
Status AddPhotoSections(const appstate::Snapshot& app, ReportBuilder& builder,
                        std::string_view collection, std::string_view tag,
                        std::string_view owner_id);

// Logs the model and renders it through the template with a client with a limit of 60 s: the HTML
// with `return_html`, else the PDF.
Result<std::string> RenderReport(const ReportBuilder& builder, std::string_view template_url,
                                 bool return_html);
// The same, logging `logged` in place of the model: a copy with what may name a person blanked.
Result<std::string> RenderReport(const ReportBuilder& builder, const ReportBuilder& logged,
                                 std::string_view template_url, bool return_html);

}  // namespace ovra::reports
