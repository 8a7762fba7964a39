/*
 * Builds the billing report of one measure by adding its parts to a single ReportBuilder in print
 * order and then rendering that builder. generateStruct reads the job's typed records, and the
 * title, the plant totals and the summary tables are all worked out from that one result. If that
 * read fails, the failure is logged and the report goes on under its plain title without totals
 * and summaries. A failure to find the job, to add the invoice lines or to add the photos ends the
 * report with an error instead.
 */
#include "zedavudav/reports/billing_report.h"

#include <cmath>
#include <set>
#include <vector>

#include "base/log/log.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "base/value/json_util.h"
#include "devadav/jobs/job_feature.h"
#include "documents/reports/builder.h"
#include "model/collection/read_values.h"
#include "model/collection/value_texts.h"
#include "model/records/job_types.h"
#include "store/typed/typed_records.h"
#include "sync/features/by_global_id.h"
#include "sync/features/indexed.h"
#include "zedavudav/reports/job_report.h"

namespace ovra::reports {
namespace {

constexpr char kTitle[] = "Faktureringsgrunnlag";
constexpr char kInvoiceLineFeature[] = "Fakturalinje";

// Passed to the order section as the fields to leave out, so that the planner's contact details
// are not printed for the contractor.
const Names kPlannerFields = {"plannerEmail", "plannerOrgNum", "plannerContactName",
                              "plannerContactPhone", "plannerOrgName"};
// The total row in AddInvoiceLines has one cell for each of these columns and puts the total in
// the last. A column added or moved here needs the same change there.
const Names kInvoiceLineColumns = {"description", "unit", "count", "price", "sum"};

// The summary tables, in the order they are printed.
struct SummaryTable {
  // Tells whether the measure has records; Generate skips the table otherwise. It is a plain
  // function pointer, so the lambda that SUMMARY makes for it must capture nothing.
  bool (*has)(const billing::OQSkogkulturStructs&);
  model::TableStruct (billing::OQSkogkulturStructs::*table)() const;
};
// The argument is used twice: as the vector to test and, pasted, as part of the getter's name.
// SUMMARY(Planting) pairs `s.Planting` with `GetPlantingSummaryTable`, so both must exist under
// that spelling.
#define SUMMARY(list)                                                      \
  SummaryTable {                                                           \
    [](const billing::OQSkogkulturStructs& s) { return !s.list.empty(); }, \
        &billing::OQSkogkulturStructs::Get##list##SummaryTable             \
  }
// A measure type needs an entry here and a line in generateStruct that fills its vector. With an
// empty vector its entry prints nothing.
const SummaryTable kSummaryTables[] = {
    SUMMARY(Planting), SUMMARY(Ungskogpleie), SUMMARY(Markberedning), SUMMARY(Forhandsrydding),
    SUMMARY(Saaing),   SUMMARY(Gjodsling),    SUMMARY(Plantesalg),    SUMMARY(Sproyting),
};
#undef SUMMARY

// T is deduced from the vector passed in, so the caller picks the record type just by naming the
// member to fill. On a failed read the error is returned.
template <class T>
Status FillMeasures(const jobs::JobFeature& job, std::vector<T>& into) {
  ASSIGN_OR_RETURN(into, store::StructsForPbFeatures<T>(*job.ChildColl, job.ChildFeatures));
  return {};
}

// The value of an invoice line's "sum"; none when it does not read.
std::optional<double> LineSum(const model::Collection& col, const pb::PBValues& values) {
  const Result<const pb::PBValue*> entry = model::valueForAttrName(col, values, "sum");
  // A failed lookup and a missing value both give none. The result must be tested first, as it may
  // be dereferenced only when it holds a value.
  if (!entry || *entry == nullptr) return std::nullopt;
  switch ((*entry)->value_case()) {
    case pb::PBValue::kDoubleVal:
      // One infinite or NaN sum would spoil the whole total, since adding to it never gives a
      // finite number again. Leaving it out lets the other lines still count.
      if (!std::isfinite((*entry)->doubleval())) {
        log::Warnf("Invoice line sum %v is not a finite number, using 0", (*entry)->doubleval());
        return std::nullopt;
      }
      return (*entry)->doubleval();
    case pb::PBValue::kIntVal:
      return static_cast<double>((*entry)->intval());
    // Text may be typed with a decimal comma and blanks around it: " 12,5 " is trimmed, becomes
    // "12.5" and reads as 12.5. Text that is no number gives none.
    case pb::PBValue::kStringVal: {
      const Result<double> parsed = text::ParseFiniteDouble(
          text::ReplaceAll(text::TrimSpace((*entry)->stringval()), ",", "."));
      return parsed ? std::optional(*parsed) : std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

// Finds the collection set up for invoice lines, reads the job's lines from it, keeps those of
// this measure and adds them as a table with a total row. A job without such lines gets no table,
// and that is a success.
Status AddInvoiceLines(const BillingReport& report, ReportBuilder& builder) {
  std::vector<std::string> collections;
  for (const pb::ConfigSyncCollection& config : report.app.login().SyncConfig) {
    if (config.appfeature() == kInvoiceLineFeature) collections.push_back(config.name());
  }
  // Exactly one collection must carry the feature. With none there is nothing to read, and with
  // two it would be unclear which one holds the job's lines.
  if (collections.size() != 1) {
    log::Errorf("Found %v collections for app feature %v", collections.size(), kInvoiceLineFeature);
    return Errorf("bad config for app feature %v", kInvoiceLineFeature);
  }
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, report.app.RequireSyncDbs());
  // The indexed lookup goes by job alone, so it returns the lines of each of the job's measures;
  // the loop below picks out this one's.
  ASSIGN_OR_RETURN(syncfeatures::CollectionResult read,
                   syncfeatures::PBFeaturesForIndexedStringAttributeValue(
                       *dbs, "_parentGlobalId", report.jobId.GlobalID, collections.front()));
  // The table is built from `kept` alone, so the field list has to be copied along with the chosen
  // lines.
  pb::PBFeatures kept;
  *kept.mutable_fields() = read.Features.fields();
  double total = 0;
  for (const pb::PBSlimFeature& line : read.Features.features()) {
    if (model::StringValueForAttrNameNoErr(*read.Coll, line.values(), "_subCollection") !=
        report.jobId.SubCollection) {
      continue;
    }
    *kept.add_features() = line;
    // A line whose sum does not read is still printed but adds 0: sums of "100", "12,5" and none
    // give 112.5.
    total += LineSum(*read.Coll, line.values()).value_or(0);
  }
  // Tested before the table is added, so that a measure without lines does not get a heading over
  // a lone 0.00.
  if (kept.features().empty()) return {};
  // Finite sums may add up to more than a double holds.
  if (!std::isfinite(total)) {
    log::Warnf("Invoice line sums add up to %v, using 0", total);
    total = 0;
  }
  // The four empty cells move the total under "sum". Two decimals are printed, so 112.5 shows as
  // 112.50.
  builder.WithTableSectionFromPBFeatures("Fakturatillegg", kInvoiceLineColumns, kept, false)
      .WithAdditionalTableRow({"", "", "", "", Sprintf("%.2f", total)});
  return {};
}

}  // namespace

// Starts from what ReadJobStructures gives and fills the vector that belongs to the job type of
// `SubCollection`. An unknown type matches none of the codes and is no error.
Result<billing::OQSkogkulturStructs> BillingReport::generateStruct() const {
  ASSIGN_OR_RETURN(JobStructures read, ReadJobStructures(app, jobId));
  billing::OQSkogkulturStructs& structures = read.structures;
  const jobs::JobFeature& job = read.job;
  const std::string type = model::JobTypeFromString(jobId.SubCollection).Code;
  // Starts as success, which is what remains when no type below matches. The codes differ from
  // each other, so at most one of the reads runs.
  Status filled;
  if (type == "Forhandsrydding") filled = FillMeasures(job, structures.Forhandsrydding);
  if (type == "Markberedning") filled = FillMeasures(job, structures.Markberedning);
  if (type == "Planting") filled = FillMeasures(job, structures.Planting);
  if (type == "Ungskogpleie") filled = FillMeasures(job, structures.Ungskogpleie);
  if (type == "Saaing") filled = FillMeasures(job, structures.Saaing);
  if (type == "Gjodsling") filled = FillMeasures(job, structures.Gjodsling);
  if (type == "Plantesalg") filled = FillMeasures(job, structures.Plantesalg);
  if (type == "Sproyting") filled = FillMeasures(job, structures.Sproyting);
  RETURN_IF_ERROR(filled);
  // `structures` is a reference into `read`, which a plain return would copy; the move hands the
  // vectors over.
  return std::move(structures);
}

std::string getReportTitle(const syncfeatures::SyncDbs& dbs,
                           const billing::OQSkogkulturStructs& structures,
                           std::string_view sub_collection) {
  const std::string fallback = model::JobTypeFromString(sub_collection).String();
  const Result<syncdbs::SyncClientDatabasePtr> db = dbs.GetSyncDb(sub_collection);
  // An error from opening the database is carried over into `col`, so the one check below covers
  // both steps.
  Result<model::CollectionPtr> col =
      db ? (*db)->db().GetTheCollection() : Result<model::CollectionPtr>(db.error());
  if (!col) {
    log::Errorf("Unable to get type of job: %v", col.error());
    return fallback;
  }
  const Result<model::LayerInfoPtr> info = (*col)->Info();
  if (!info) {
    log::Errorf("Unable to get info of job: %v", info.error());
    return fallback;
  }
  // The first measure that has a "_type" decides the title for the whole report.
  const std::string type = structures.FindFirstGeomValueForField("_type");
  if (type.empty()) {
    log::Warnf("No type found for job %v", sub_collection);
    return fallback;
  }
  const featurelayer::FeatureLayerInfoTemplate* found = (*info)->TemplateForType("_type", type);
  if (found == nullptr) {
    log::Warnf("No template found for job %v", sub_collection);
    return fallback;
  }
  return found->Description;
}

// Looks up the done work of each planting by its global id and adds its first two kind and count
// pairs to the totals. Plantings without done work are skipped. The map is ordered by kind, which
// also fixes the order of the rows in the report: Gran 100 and Furu 40 print as Furu, then Gran.
std::map<std::string, int64_t> getPlantingTreekindNumPlanted(
    const billing::OQSkogkulturStructs& structures) {
  std::map<std::string, int64_t> totals;
  const auto add = [&](const std::string& kind, int64_t planted) {
    // An unused slot has no kind and must not make a row without a name.
    if (kind.empty()) return;
    int64_t& total = totals[kind];
    // The builtin stores the wrapped value even when it reports an overflow, so the total has to
    // be overwritten.
    if (__builtin_add_overflow(total, planted, &total)) {
      log::Warnf("Planted count of %v overflows, using 0", kind);
      total = 0;
    }
  };
  for (const billing::OQPPlantingGeom& planting : structures.Planting) {
    const billing::OQDoneWork* done = structures.DoneWorkFor(planting.P_GLOBALID);
    if (done == nullptr) continue;
    add(done->TREE_KIND, done->NUM_PLANTED);
    add(done->TREE_KIND_2, done->NUM_PLANTED_2);
  }
  return totals;
}

Result<std::string> BillingReport::Generate(bool return_html) const {
  ReportBuilder builder = NewReportBuilder(kTitle, "no", pdfURL);
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, app.RequireSyncDbs());
  ASSIGN_OR_RETURN(syncfeatures::FoundFeature found, syncfeatures::PBFeatureForGlobalIDParams(
                                                         *dbs, jobId.GlobalID, jobId.Collection));
  // A job that is not there comes back as a successful lookup without a feature, so it needs its
  // own check before the dereference below.
  if (!found.Feature) return Errorf("no feature %v in %v", jobId.GlobalID, jobId.Collection);
  pb::PBFeature& job = *found.Feature;

  AddJobHeaderRows(builder, job, *found.Coll, jobId.SubCollection);
  const model::AttributeTexts texts = model::KeyValueStrings(*found.Coll, job.values());

  ReportFieldsSectionBuilder order = builder.WithFieldsSectionFromFeaturePBValuesAndPBFields(
      "Oppdragsinformasjon", *job.mutable_fields(), *found.Coll, job.values(), true, {},
      kPlannerFields);
  // Each measure has its own comment field on the job: for UMPPlantingGeom it is
  // "_UMPPlantingGeom_invoice_comment".
  const std::string comment_field = "_" + jobId.SubCollection + "_invoice_comment";
  // The row depends on the job having the field, not on a value being stored: without a value the
  // text passed is empty.
  for (const pb::PBField& field : job.fields().fields()) {
    if (field.name() != comment_field) continue;
    const auto comment = texts.find(comment_field);
    order.WithAdditionalField("Kommentar", comment_field,
                              comment == texts.end() ? "" : comment->second);
    break;
  }
  order.WithAdditionalHeader("Oppsummering");

  // `structures` is declared in the condition so that it is in scope in both branches, for its
  // error here and its records below.
  if (const Result<billing::OQSkogkulturStructs> structures = generateStruct(); !structures) {
    log::Errorf("Unable to generate struct: %v", structures.error());
  } else {
    // Replaces the plain title given to the builder at the start, since the full one can be worked
    // out only once the records are read.
    builder.report().Header.Title =
        Sprintf("%v %v", kTitle, getReportTitle(*dbs, *structures, jobId.SubCollection));
    for (const auto& [kind, total] : getPlantingTreekindNumPlanted(*structures)) {
      order.WithAdditionalField("Totalt antall " + kind, "plantingTotalTable-row-" + kind,
                                std::to_string(total));
    }
    for (const SummaryTable& summary : kSummaryTables) {
      if (!summary.has(*structures)) continue;
      const model::TableStruct table = ((*structures).*summary.table)();
      ReportTableSectionBuilder section = builder.WithEmptyTableSection("", table.Headers, {});
      for (const model::TableStructRow& row : table.Rows) section.WithAdditionalTableRow(row.Cells);
    }
  }

  RETURN_IF_ERROR(AddInvoiceLines(*this, builder));

  // Billing photos are stored under the job's id with "-billing" added, such as "job-1-billing",
  // which keeps them apart from photos stored under other ids.
  RETURN_IF_ERROR(AddPhotoSections(app, builder, jobId.Collection, jobId.SubCollection,
                                   jobId.GlobalID + "-billing"));
  return RenderReport(builder, templateURL, return_html);
}

}  // namespace ovra::reports
