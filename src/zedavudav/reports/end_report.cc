/*
 * Builds the end report of one measure on a single ReportBuilder: first the order section with
 * contractor, areas and elevation, then the sections of controls, done work, averages and photos.
 * The order rows are optional, so a failed read there is logged and its row left out. A missing
 * job, or an error from a section that returns a status, ends the report. The job feature read for
 * the planned area is kept and used again for the averages table. GenerateStruct stands apart from
 * this path: Generate does not call it.
 */
#include "zedavudav/reports/end_report.h"

#include <optional>

#include "base/log/log.h"
#include "devadav/donework/done_work.h"
#include "devadav/jobs/company.h"
#include "devadav/jobs/job_feature.h"
#include "documents/reports/builder.h"
#include "model/records/job_types.h"
#include "store/typed/typed_records.h"
#include "sync/features/by_global_id.h"
#include "zedavudav/organisation/organisation.h"
#include "zedavudav/reports/averages.h"
#include "zedavudav/reports/end_sections.h"
#include "zedavudav/reports/job_report.h"

namespace ovra::reports {
namespace {

// How the log lines name the report.
std::string Describe(const appstate::CurrentJob& job) {
  return Sprintf("end report %v/%v/%v", job.Collection, job.SubCollection, job.GlobalID);
}

// Empty for a measure given to no work team: the register may hold organisations without a
// number, and none of them is the contractor.
std::string ContractorText(const appstate::Snapshot& app, const std::string& org_num) {
  if (org_num.empty()) return "";
  const Result<svc::DetailsSearchResponse> found = adminorg::queryOrgByOrgNum(app.auth(), org_num);
  // When the lookup fails or finds nobody, the number itself is shown, so that the reader can
  // still tell who the contractor is.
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

// Reads the job's structures and adds the plantings when the job type is planting. For other types
// the result is what ReadJobStructures gave.
Result<billing::OQSkogkulturStructs> EndReport::GenerateStruct() const {
  ASSIGN_OR_RETURN(JobStructures read, ReadJobStructures(app, jobId));
  if (model::JobTypeFromString(jobId.SubCollection).Code == "Planting") {
    ASSIGN_OR_RETURN(read.structures.Planting,
                     store::StructsForPbFeatures<billing::OQPPlantingGeom>(*read.job.ChildColl,
                                                                           read.job.ChildFeatures));
  }
  // A member of a local variable is not moved by a plain return, so the move is needed to avoid
  // copying the records.
  return std::move(read.structures);
}

Result<std::string> EndReport::Generate(bool return_html) const {
  const model::SkogkulturJobType job_type = model::JobTypeFromString(jobId.SubCollection);
  const std::string prefix = jobs::ForestCompanyPrefix(jobId.Collection);
  ReportBuilder builder =
      NewReportBuilder(Sprintf("Sluttrapport %v", job_type.String()), "no", pdfURL);
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, app.RequireSyncDbs());
  ASSIGN_OR_RETURN(syncfeatures::FoundFeature found, syncfeatures::PBFeatureForGlobalIDParams(
                                                         *dbs, jobId.GlobalID, jobId.Collection));
  // The lookup succeeds without a feature when the job does not exist, so this must come before
  // the dereference below.
  if (!found.Feature) return Errorf("no feature %v in %v", jobId.GlobalID, jobId.Collection);
  pb::PBFeature& job = *found.Feature;

  AddJobHeaderRows(builder, job, *found.Coll, jobId.SubCollection);

  ReportFieldsSectionBuilder order = builder.WithFieldsSectionFromFeaturePBValuesAndPBFields(
      "Oppdragsinformasjon", *job.mutable_fields(), *found.Coll, job.values(), true, {}, {});
  order.WithAdditionalHeader("Oppsummering");

  const std::string self = Describe(jobId);
  // The result is declared in the condition so that both branches can use it. An error drops the
  // row, while an empty number is left to ContractorText.
  if (const Result<std::string> org_num =
          donework::WorkTeamOrgNum(app, jobId.Collection, jobId.SubCollection, jobId.GlobalID);
      !org_num) {
    log::Warnf("Unable to get work team org num for %v: %v", self, org_num.error());
  } else {
    order.WithAdditionalField("Entreprenør", "_workTeamOrgNum", ContractorText(app, *org_num));
  }

  // Declared outside the block below because the averages table takes a pointer to it further
  // down. It stays empty when the read fails or the job has no parent feature, and the table is
  // then given null.
  std::optional<jobs::JobFeature> job_feature;
  if (Result<jobs::JobFeature> read =
          jobs::ReadJobFeature(app, jobId.GlobalID, jobId.Collection, jobId.SubCollection);
      !read) {
    log::Warnf("Unable to calc planner area for %v: %v", self, read.error());
  } else if (!read->ParentFeature) {
    log::Warnf("Unable to calc planner area for %v", self);
  } else {
    job_feature = std::move(*read);
    // This area is already in decares and is printed as it is, unlike the done work's area below.
    order.WithAdditionalField("Areal planlagte tiltak", "plannedArea",
                              Sprintf("%.1f daa", job_feature->Area()));
  }

  if (const Result<donework::DoneWorkWrap> done =
          donework::ReadDoneWorkWrap(app, jobId.SubCollection, jobId.GlobalID);
      !done) {
    log::Warnf("Unable to calc performed work area for %v: %v", self, done.error());
  } else {
    // The done work's area is in square metres and a decare is 1000 of them: a rectangle of 50 by
    // 100 metres gives 5.0 daa.
    order.WithAdditionalField("Areal utførte tiltak", "performedArea",
                              Sprintf("%.1f daa", done->Area() / 1000));
    const std::string elevation = done->PerformedElevation();
    if (!elevation.empty()) {
      order.WithAdditionalField("Høyde over havet", "performedElevation", elevation);
    }
  }

  const EndReportSections sections{
      .app = app, .jobId = jobId, .jobType = job_type.Code, .prefix = prefix};
  // The calls from here on fix the order in which the sections are printed. Those that return a
  // status can end the report; the field controls and the averages return none.
  RETURN_IF_ERROR(sections.addReceivingControls(builder));
  RETURN_IF_ERROR(sections.addControlCounts(builder));
  RETURN_IF_ERROR(sections.addOwnControl(builder));
  RETURN_IF_ERROR(sections.addDoneWork(builder));
  sections.addFieldControls(builder);
  createAverageControlCountsTable(*dbs, jobId.GlobalID, "_parentGlobalId", prefix, job_type.Code,
                                  builder, job_feature ? &*job_feature : nullptr);
  RETURN_IF_ERROR(sections.addEndReportPhotos(builder));

  // ForLog makes a second form of the report for the log, without the names that people type in
  // the field. It is called here, after the last section is added, so that the log covers the
  // whole report.
  return RenderReport(builder, ForLog(builder), templateURL, return_html);
}

}  // namespace ovra::reports
