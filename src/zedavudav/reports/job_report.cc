/*
 * Reads a job with its typed done work, adds header rows and photo sections to a report builder,
 * and renders the builder to html or pdf. Rendering comes last, since it takes the builder as it
 * stands at that moment. Errors from the reads go back to the caller, while header values that are
 * not there just leave out their row.
 */
#include "zedavudav/reports/job_report.h"

#include <chrono>

#include "base/http/client.h"
#include "base/log/log.h"
#include "base/text/encoding.h"
#include "devadav/donework/done_work.h"
#include "model/collection/value_texts.h"
#include "model/messages/report_values.h"
#include "model/records/job_types.h"
#include "store/typed/typed_records.h"
#include "zedavudav/jobimages/jobimages.h"

namespace ovra::reports {
namespace {

using namespace std::chrono_literals;

constexpr auto kRenderTimeout = 60s;

}  // namespace

Result<JobStructures> ReadJobStructures(const appstate::Snapshot& app,
                                        const appstate::CurrentJob& job_id) {
  ASSIGN_OR_RETURN(const donework::DoneWorkWrap done,
                   donework::ReadDoneWorkWrap(app, job_id.SubCollection, job_id.GlobalID));
  ASSIGN_OR_RETURN(
      jobs::JobFeature job,
      jobs::ReadJobFeature(app, job_id.GlobalID, job_id.Collection, job_id.SubCollection));
  // The three are checked together here, so a caller that gets a result need not check them again.
  // The first value in the message is a fixed false because job is held by value.
  if (!job.ParentFeature || job.RootColl == nullptr || job.ChildColl == nullptr) {
    return Errorf(
        "jobFeature == nil %v || jobFeature.ParentFeature==nil %v || jobFeature.RootColl==nil %v",
        false, !job.ParentFeature, job.RootColl == nullptr);
  }
  JobStructures read{.job = std::move(job)};
  ASSIGN_OR_RETURN(read.structures.DoneWork,
                   store::StructsForDbFeatures<billing::OQDoneWork>(*done.DWCol, done.DWFeatures));
  return read;
}

void AddJobHeaderRows(ReportBuilder& builder, const pb::PBFeature& job,
                      const model::Collection& col, std::string_view sub_collection) {
  const ValueMap report_values = model::ReportValues(job.fields(), job.values());
  for (const auto& [key, title] :
       {std::pair{"_modified_Date", "Endret"}, std::pair{"_modifiedBy", "Endret av:"}}) {
    const auto value = report_values.find(key);
    if (value == report_values.end() || value->second.IsNull()) continue;
    const std::string text = Sprint(value->second);
    // An absent, null or empty value adds no row, so neither title stands in the header alone.
    if (!text.empty()) builder.WithHeaderRow(title, text);
  }
  const std::string job_nr =
      model::GetJobNr(model::KeyValueStrings(col, job.values()), sub_collection, col.Name);
  if (!job_nr.empty()) builder.WithHeaderRow("Ordrenummer:", job_nr);
}

Status AddPhotoSections(const appstate::Snapshot& app, ReportBuilder& builder,
                        std::string_view collection, std::string_view tag,
                        std::string_view owner_id) {
  // All photos are read before the first section is added, so an error leaves the builder as it
  // was.
  ASSIGN_OR_RETURN(const std::vector<pb::PBGeoJpg> photos,
                   jobimages::getPBGeoJpgs(app, collection, tag, owner_id, kPhotoWidth));
  for (const pb::PBGeoJpg& photo : photos) {
    builder.WithImageSection(text::Base64Encode(photo.bytes()), "jpg", photo.comment());
  }
  return {};
}

Result<std::string> RenderReport(const ReportBuilder& builder, std::string_view template_url,
                                 bool return_html) {
  return RenderReport(builder, builder, template_url, return_html);
}

// The output is made from builder, and logged goes to the log alone. A caller can pass the copy
// from ForLog and so keep typed titles out of the log without changing the report.
Result<std::string> RenderReport(const ReportBuilder& builder, const ReportBuilder& logged,
                                 std::string_view template_url, bool return_html) {
  // Logged before rendering, so the log has the report even when the render fails.
  logged.Log();
  http::Client client({.timeout = kRenderTimeout});
  if (return_html) {
    log::Debugf("CreateEndReport returning html");
    return builder.RenderToHtmlWithInternetClient(template_url, client);
  }
  log::Debugf("CreateEndReport returning pdf");
  return builder.RenderToPdfWithInternetClient(template_url, client);
}

}  // namespace ovra::reports
