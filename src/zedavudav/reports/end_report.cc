#include "zedavudav/reports/end_report.h"

#include <chrono>
#include <optional>

#include "base/http/client.h"
#include "base/log/log.h"
#include "devadav/donework/done_work.h"
#include "devadav/jobs/company.h"
#include "devadav/jobs/job_feature.h"
#include "documents/reports/builder.h"
#include "model/collection/value_texts.h"
#include "model/messages/report_values.h"
#include "model/records/job_types.h"
#include "store/typed/typed_records.h"
#include "sync/features/by_global_id.h"
#include "zedavudav/organisation/organisation.h"
#include "zedavudav/reports/averages.h"
#include "zedavudav/reports/end_sections.h"

namespace ovra::reports {
namespace {

using namespace std::chrono_literals;

constexpr auto kRenderTimeout = 60s;

// How the log lines name the report.
std::string Describe(const appstate::CurrentJob& job) {
  return Sprintf("end report %v/%v/%v", job.Collection, job.SubCollection, job.GlobalID);
}

std::string ContractorText(const appstate::Snapshot& app, const std::string& org_num) {
  const Result<svc::DetailsSearchResponse> found = adminorg::queryOrgByOrgNum(app.auth(), org_num);
  if (!found || found->results_size() == 0) {
    if (found) {
      log::Debugf("Org num query failed: %v", "no organisation found");
    } else {
      log::Debugf("Org num query failed: %v", found.error());
    }
    return org_num;
  }
  return found->results(0).displayvalue();
}

}  // namespace

Result<billing::OQSkogkulturStructs> EndReport::GenerateStruct() const {
  ASSIGN_OR_RETURN(const donework::DoneWorkWrap done,
                   donework::ReadDoneWorkWrap(app, jobId.SubCollection, jobId.GlobalID));
  ASSIGN_OR_RETURN(
      const jobs::JobFeature job,
      jobs::ReadJobFeature(app, jobId.GlobalID, jobId.Collection, jobId.SubCollection));
  if (!job.ParentFeature || job.RootColl == nullptr || job.ChildColl == nullptr) {
    return Errorf(
        "jobFeature == nil %v || jobFeature.ParentFeature==nil %v || jobFeature.RootColl==nil %v",
        false, !job.ParentFeature, job.RootColl == nullptr);
  }
  billing::OQSkogkulturStructs structures;
  ASSIGN_OR_RETURN(structures.DoneWork,
                   store::StructsForDbFeatures<billing::OQDoneWork>(*done.DWCol, done.DWFeatures));
  if (model::JobTypeFromString(jobId.SubCollection).Code == "Planting") {
    ASSIGN_OR_RETURN(structures.Planting, store::StructsForPbFeatures<billing::OQPPlantingGeom>(
                                              *job.ChildColl, job.ChildFeatures));
  }
  return structures;
}

Result<std::string> EndReport::Generate(bool return_html) const {
  const model::SkogkulturJobType job_type = model::JobTypeFromString(jobId.SubCollection);
  const std::string prefix = jobs::ForestCompanyPrefix(jobId.Collection);
  ReportBuilder builder =
      NewReportBuilder(Sprintf("Sluttrapport %v", job_type.String()), "no", pdfURL);
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, app.RequireSyncDbs());
  ASSIGN_OR_RETURN(syncfeatures::FoundFeature found, syncfeatures::PBFeatureForGlobalIDParams(
                                                         *dbs, jobId.GlobalID, jobId.Collection));
  if (!found.Feature) return Errorf("no feature %v in %v", jobId.GlobalID, jobId.Collection);
  pb::PBFeature& job = *found.Feature;

  const ValueMap report_values = model::ReportValues(job.fields(), job.values());
  for (const auto& [key, title] :
       {std::pair{"_modified_Date", "Endret"}, std::pair{"_modifiedBy", "Endret av:"}}) {
    const auto value = report_values.find(key);
    if (value == report_values.end() || value->second.IsNull()) continue;
    const std::string text = Sprint(value->second);
    if (!text.empty()) builder.WithHeaderRow(title, text);
  }
  const std::string job_nr =
      model::GetJobNr(model::KeyValueStrings(*found.Coll, job.values()), jobId.SubCollection);
  if (!job_nr.empty()) builder.WithHeaderRow("Ordrenummer:", job_nr);

  ReportFieldsSectionBuilder order = builder.WithFieldsSectionFromFeaturePBValuesAndPBFields(
      "Oppdragsinformasjon", *job.mutable_fields(), *found.Coll, job.values(), true, {}, {});
  order.WithAdditionalHeader("Oppsummering");

  const std::string self = Describe(jobId);
  if (const Result<std::string> org_num =
          donework::WorkTeamOrgNum(app, jobId.Collection, jobId.SubCollection, jobId.GlobalID);
      !org_num) {
    log::Warnf("Unable to get work team org num for %v: %v", self, org_num.error());
  } else {
    order.WithAdditionalField("Entreprenør", "_workTeamOrgNum", ContractorText(app, *org_num));
  }

  std::optional<jobs::JobFeature> job_feature;
  if (Result<jobs::JobFeature> read =
          jobs::ReadJobFeature(app, jobId.GlobalID, jobId.Collection, jobId.SubCollection);
      !read) {
    log::Warnf("Unable to calc planner area for %v: %v", self, read.error());
  } else if (!read->ParentFeature) {
    log::Warnf("Unable to calc planner area for %v", self);
  } else {
    job_feature = std::move(*read);
    order.WithAdditionalField("Areal planlagte tiltak", "plannedArea",
                              Sprintf("%.1f daa", job_feature->Area()));
  }

  if (const Result<donework::DoneWorkWrap> done =
          donework::ReadDoneWorkWrap(app, jobId.SubCollection, jobId.GlobalID);
      !done) {
    log::Warnf("Unable to calc performed work area for %v: %v", self, done.error());
  } else {
    order.WithAdditionalField("Areal utførte tiltak", "performedArea",
                              Sprintf("%.1f daa", done->Area() / 1000));
    const std::string elevation = done->PerformedElevation();
    if (!elevation.empty()) {
      order.WithAdditionalField("Høyde over havet", "performedElevation", elevation);
    }
  }

  const EndReportSections sections{
      .app = app, .jobId = jobId, .jobType = job_type.Code, .prefix = prefix};
  RETURN_IF_ERROR(sections.addReceivingControls(builder));
  RETURN_IF_ERROR(sections.addControlCounts(builder));
  RETURN_IF_ERROR(sections.addOwnControl(builder));
  RETURN_IF_ERROR(sections.addDoneWork(builder));
  sections.addFieldControls(builder);
  createAverageControlCountsTable(*dbs, jobId.GlobalID, "_parentGlobalId", prefix, job_type.Code,
                                  builder, job_feature ? &*job_feature : nullptr);
  RETURN_IF_ERROR(sections.addEndReportPhotos(builder));

  builder.Log();
  http::Client client({.timeout = kRenderTimeout});
  if (return_html) {
    log::Debugf("CreateEndReport returning html");
    return builder.RenderToHtmlWithInternetClient(templateURL, client);
  }
  log::Debugf("CreateEndReport returning pdf");
  return builder.RenderToPdfWithInternetClient(templateURL, client);
}

}  // namespace ovra::reports
