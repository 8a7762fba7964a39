/*
 * Builds the contractor's work order for one silviculture job and one of its measure collections,
 * as a PDF or as HTML. A plain PDF request is answered from the stored document when there is one;
 * otherwise the job and its measures are read from the sync databases and fed into a report
 * builder. The builder receives header rows, job details, one block per measure, map cut-outs and
 * a fixed text, in that order, and is rendered once at the end. Failures that stop the document
 * come back in the result, while trouble with the appendix is logged and the document goes out
 * without it.
 */
#include "planner/skdocuments/work_order.h"

#include <chrono>
#include <optional>
#include <vector>

#include "base/http/client.h"
#include "base/log/log.h"
#include "base/oqtime/device_location.h"
#include "base/oqtime/layout.h"
#include "base/oqtime/zone.h"
#include "base/settings/settings.h"
#include "base/text/encoding.h"
#include "base/text/strings.h"
#include "model/collection/read_values.h"
#include "model/logic/field_logic.h"
#include "org/companies/registry.h"
#include "org/geomjobtypes/job_types.h"
#include "org/orgconfig/sync_collections.h"
#include "planner/jobrules/silviculture.h"
#include "planner/skdocuments/documents.h"
#include "planner/skdocuments/plant_totals.h"
#include "planner/skdocuments/stored_documents.h"
#include "planner/skdocuments/template_data.h"
#include "sync/attachments/synced.h"
#include "sync/features/by_global_id.h"
#include "sync/features/indexed.h"

namespace ovra::planner {
namespace {

using namespace std::chrono_literals;

// Given to the one HTTP client that serves both the HTML and the PDF rendering.
constexpr Duration kRenderTimeout = 60s;

// The fixed texts, Norwegian then English.
struct Words {
  std::string_view no, en;
  // Expects a code already reduced by SkDocumentLanguage: the test is for exactly "en", so
  // "engelsk" passed straight in would give the Norwegian text.
  std::string_view In(std::string_view language) const { return language == "en" ? en : no; }
};
constexpr Words kWorkOrder = {"Arbeidsordre", "Work Order"};
constexpr Words kAssignment = {"Oppdragsinformasjon", "Assignment Information"};
constexpr Words kAssignmentNumber = {"Oppdragsnummer", "Assignment number"};
constexpr Words kDate = {"Dato:", "Date:"};
constexpr Words kPlanner = {"Planlegger:", "Planner:"};
constexpr Words kPhone = {"Tlf:", "Phone:"};
constexpr Words kAssignmentNumberRow = {"Oppdragsnummer:", "Assignment number:"};
constexpr Words kSummary = {"Oppsummering", "Summary"};
constexpr Words kMeasure = {"Tiltak", "Measure"};
constexpr Words kEnvironment = {"Miljø", "Environment"};
constexpr Words kSection = {"Utsnitt", "Section"};
constexpr Words kTrails = {"Stier/skiløype", "Trails/ski tracks"};
constexpr Words kTrailsNote = {"Hold 2,5 m avstand til stier og/eller skiløype.",
                               "Keep a 2.5 m distance from trails and/or ski tracks."};
// Printed for a single organisation, in a section of its own after the measures; that same
// organisation gets no plant summary.
constexpr Words kEnvironmentNote = {
    "Driftsvegar skal plantes med mindre anna blir kommunisert. Ved små bekkar skal det ikkje "
    "plantast nærare enn 5 meter. Ved større og årssikre elver, skal det ikkje plantast nærare "
    "enn 10-15 meter.",
    "Access roads should be planted unless otherwise communicated. Near small streams, do not "
    "plant closer than 5 meters. Near larger and year-round rivers, do not plant closer than "
    "10-15 meters."};

// Prices are never shown to the contractor.
const std::vector<std::string>& WorkOrderHiddenFields() {
  // Matched by field name, so a new price field on a measure collection has to be added here to
  // stay off the work order. The owner's comment is held back in the same way.
  static const std::vector<std::string> kHidden = {"forestOwnerComment",
                                                   "price",
                                                   "price_model",
                                                   "hour_price_to_carry_plants",
                                                   "work_price_Decimal2",
                                                   "plant_price_Decimal2",
                                                   "plant_price_2_Decimal2",
                                                   "_priceForOwner"};
  return kHidden;
}

// What a forest owner's own planting work order leaves out.
constexpr std::string_view kForestOwnerPlantingHidden[] = {"teignavn",
                                                           "markslag",
                                                           "plant_type_comment",
                                                           "plant_type_comment_2",
                                                           "plant_type_comment_3",
                                                           "plant_type_comment_4",
                                                           "proveniens",
                                                           "proveniens_2",
                                                           "proveniens_3",
                                                           "proveniens_4"};

// A type matches when the collection name it forms from `geom_col` is `geom_col` itself. Null
// means no type claims the collection, which the work order reports as an unknown measure type.
const geomjobtypes::GeomJobType* JobTypeOf(std::string_view geom_col) {
  for (const geomjobtypes::GeomJobType& type : geomjobtypes::AllJobTypes()) {
    if (type.ColName(geom_col) == geom_col) return &type;
  }
  return nullptr;
}

// Latitude comes first, and both are put in as text without escaping: "59.91" and "10.75" end the
// link with "/?q=59.91,10.75".
std::string WebMapLink(std::string_view lat, std::string_view lon) {
  return Sprintf("%s/?q=%s,%s", GetSettings().Planner.WebMapUrl.value(), lat, lon);
}

// The measures of the job in `geom_col`, from the first child entry of that name that reads.
std::optional<syncfeatures::CollectionResult> Measures(const PlannerState& state,
                                                       std::string_view job_collection,
                                                       std::string_view global_id,
                                                       std::string_view geom_col) {
  // A result therefore also proves that the configuration and the databases are set, which the
  // upload at the end of the work order relies on.
  if (state.orgConfig == nullptr || state.syncDbs == nullptr) return std::nullopt;
  for (const pb::ConfigSyncCollectionChild& child :
       orgconfig::Children(state.orgConfig->sync().collections(), job_collection)) {
    if (child.collectionname() != geom_col) continue;
    Result<syncfeatures::CollectionResult> read =
        syncfeatures::PBFeaturesForIndexedStringAttributeValue(
            *state.syncDbs, child.referencefield(), global_id, child.collectionname());
    // A failed read is not final: a later child entry with the same collection name, perhaps with
    // another reference field, may still succeed.
    if (!read) {
      log::Errorf("Unable to find databases with parent collection %v: %v", job_collection,
                  read.error());
      continue;
    }
    // An empty read, unlike a failed one, ends the search. Whoever gets a result can count on at
    // least one measure in it.
    if (read->Features.features().empty()) return std::nullopt;
    return *std::move(read);
  }
  return std::nullopt;
}

// Adds one image section per cut-out that applies to the measure collection. The point
// registrations are read once, before the loop, and `points` must outlive it because parkingLinks
// gets pointers into it.
void AddImageSections(const PlannerStatePtr& state, reports::ReportBuilder& report,
                      std::string_view global_id, std::string_view job_collection,
                      std::string_view geom_col, std::string_view language) {
  const std::optional<syncfeatures::CollectionResult> points =
      pointRegistrations(state, global_id, geom_col);
  for (const StoredCutout& cutout : storedCutouts(state, global_id, job_collection, geom_col)) {
    const pb::PBGeoJpg& image = cutout.image;
    const std::string b64 = text::Base64Encode(image.bytes());
    // The fallback number is the cut-out's place among all of the job's cut-outs, so numbers can
    // skip: if the first and third apply here, the captions are "Utsnitt 1" and "Utsnitt 3".
    const std::string caption = image.comment().empty()
                                    ? Sprintf("%s %d", kSection.In(language), cutout.position)
                                    : image.comment();
    const ValueList parking = parkingLinks(points ? &points->Features : nullptr,
                                           points ? points->Coll.get() : nullptr, image);
    // Without parking places the caption itself becomes the link, leading to the image's own
    // coordinates, and the image gets no separate caption so the text is not printed twice. With
    // parking places the caption stays on the image and each place gets its own link.
    if (parking.empty()) {
      report.WithImageSection(b64, "jpg", std::nullopt)
          .WithLink(caption, WebMapLink(Sprintf("%f", image.lat()), Sprintf("%f", image.lon())));
      continue;
    }
    reports::ReportImageSectionBuilder section = report.WithImageSection(b64, "jpg", caption);
    for (const Value& link : parking) {
      section.WithLink(link.Get("comment").AsText(),
                       WebMapLink(link.Get("lat").AsText(), link.Get("lon").AsText()));
    }
  }
}

}  // namespace

// The comparison is case-sensitive and anything unrecognised falls back to Norwegian: "engelsk"
// and "en" give "en", while "EN" or an empty text gives "no".
std::string SkDocumentLanguage(std::string_view language) {
  return language == "engelsk" || language == "en" ? "en" : "no";
}

// Writes one row that joins the fixed distance rule with the planner's own comment. It is filed
// under "trailsComment", so the caller must hide that field in the section or the comment would
// show up twice.
void addTrailsNoteRow(reports::ReportFieldsSectionBuilder& section, const model::Collection& col,
                      const pb::PBValues& values, std::string_view language) {
  // The row needs all three: the collection has the field, the field is visible for these values,
  // and it is true. A value left behind in a field that has since become hidden thus adds no row.
  const pb::PBField* trails = col.FieldForName("trails_Boolean");
  if (trails == nullptr || !model::IsFieldVisible(col, *trails, values) ||
      !model::BoolValueForAttrNameNoErr(col, values, "trails_Boolean")) {
    return;
  }
  std::string title(kTrails.In(language));
  // The comment field's own label takes precedence over the fixed title. Translations are keyed by
  // the label, and the first one for the language wins; with none, the label stands untranslated.
  if (const pb::PBField* comment = col.FieldForName("trailsComment")) {
    title = comment->alias();
    for (const pb::PBTranslation& translation : comment->translations()) {
      if (translation.key() == comment->alias() && translation.language() == language) {
        title = translation.value();
        break;
      }
    }
  }
  std::string note(kTrailsNote.In(language));
  const std::string comment = model::StringValueForAttrNameNoErr(col, values, "trailsComment");
  // A comment of only spaces counts as none. Otherwise " Se opp for bru " gives "Hold 2,5 m
  // avstand til stier og/eller skiløype. Se opp for bru".
  if (const std::string_view trimmed = text::TrimSpace(comment); !trimmed.empty()) {
    note = Sprintf("%s %s", note, trimmed);
  }
  section.WithAdditionalField(title, "trailsComment", note);
}

// The checks run from cheap to costly, and rendering starts only after the job and at least one
// measure have been found. `return_html` decides the output format; `upload_pdf` stores a new PDF
// on the job as well as returning it.
ByteResult CreateSkWorkOrderPdf(PlannerEnv& env, const PlannerStatePtr& state,
                                std::string_view global_id, std::string_view geom_col,
                                std::string_view watermark, std::string_view language_in,
                                bool return_html, bool upload_pdf) {
  log::Debugf(
      "CreateSkWorkOrderPdf (globalID: %s,geomCol:%s, watermark:%s, language:%s, returnHtml:%v, "
      "uploadPdf:%v)",
      global_id, geom_col, watermark, language_in, return_html, upload_pdf);
  const std::string language = SkDocumentLanguage(language_in);
  if (geom_col.empty()) return NewByteResultMsg("CreateSkWorkOrderPdf now requires geomCol");
  // The job collection is no measure type, and its document on the job is the forest-owner
  // contract: neither answered nor replaced as a work order.
  if (geom_col == SkogkulturParentCollection(*state)) {
    return NewByteResultMsg("Ukjent tiltakstype for %v", geom_col);
  }

  // Asking for HTML or for an upload forces a new document, since a stored PDF can serve neither.
  if (!return_html && !upload_pdf) {
    log::Debugf("CreateSkWorkOrderPdf: attempting to retrieve existing PDF for %v/%v", global_id,
                geom_col);
    ByteResult stored = OpenSkPdfForFeature(state, global_id, geom_col);
    // A failed lookup and an empty document are treated alike: both lead on to generating a new
    // one, and the lookup's failure is not passed on.
    if (stored.Failure.empty() && !stored.Bytes.empty()) {
      log::Debugf("CreateSkWorkOrderPdf: returning existing PDF (%v bytes)", stored.Bytes.size());
      return stored;
    }
    log::Debugf("CreateSkWorkOrderPdf: no existing PDF found, generating new one");
  }

  const PlannerState& s = *state;
  const bool forest_owner = companies::IsForestOwner(s.orgNum);
  // The test for an empty number keeps an unset organisation from matching a company entry whose
  // number is also unset.
  const bool kvistra = !s.orgNum.empty() && s.orgNum == companies::Kvistra().orgnum();
  const geomjobtypes::GeomJobType* job_type = JobTypeOf(geom_col);
  if (job_type == nullptr) return NewByteResultMsg("Ukjent tiltakstype for %v", geom_col);
  const std::string type_name = job_type->Alias(language);

  reports::ReportBuilder report =
      reports::NewReportBuilder(Sprintf("%s %s", kWorkOrder.In(language), type_name), language,
                                s.appConfig != nullptr ? s.appConfig->PdfGenerator : "");

  const std::string job_collection = SkogkulturParentCollection(s);
  if (job_collection.empty()) return NewByteResultMsg("App feature skogkultur not set");
  if (s.syncDbs == nullptr) return NewByteResultMsg("sync databases not set up");
  Result<syncfeatures::FoundFeature> found =
      syncfeatures::PBFeatureForGlobalIDParams(*s.syncDbs, global_id, job_collection);
  if (!found) return NewByteResultJustErr(found.error());
  if (!found->Feature) return NewByteResultMsg("Could not find Skogkultur");
  // A mutable reference into `found`, because the section builder below is handed the job's
  // mutable fields; `found` has to stay alive as long as `job` is used.
  pb::PBFeature& job = *found->Feature;
  const model::Collection& job_col = *found->Coll;

  // The layout is written as a sample date, day before month: 7 March 2025 becomes "07/03-2025".
  const std::string today = oqtime::Format(DocumentTime(s), "02/01-2006", oqtime::DeviceLocation());
  report.WithHeaderRow(kDate.In(language), today)
      .WithHeaderRow(kPlanner.In(language), model::StringValueForAttrNameNoErr(
                                                job_col, job.values(), "plannerContactName"))
      .WithHeaderRow(kPhone.In(language), model::StringValueForAttrNameNoErr(
                                              job_col, job.values(), "plannerContactPhone"));
  // The section is opened here to keep its place ahead of the measures, and the handle is kept
  // because the plant summary can be added only once the measures have been counted.
  reports::ReportFieldsSectionBuilder assignment =
      report.WithFieldsSectionFromFeaturePBValuesAndPBFields(
          kAssignment.In(language), *job.mutable_fields(), job_col, job.values(), true, {}, {});

  std::optional<syncfeatures::CollectionResult> measures =
      Measures(s, job_collection, global_id, geom_col);
  // Covers a collection that is not a child of the job, one that could not be read and one without
  // measures for this job.
  if (!measures) return NewByteResultMsg("Could not find Skogkultur child of type %v", geom_col);
  const model::Collection& geom_col_model = *measures->Coll;

  // The measures are walked twice: first for the totals and the assignment number, which belong
  // above them in the document, then for their own blocks.
  TotalPlantsTable totals;
  std::string job_nr;
  for (const pb::PBSlimFeature& geometry : measures->Features.features()) {
    if (std::string nr =
            model::StringValueForAttrNameNoErr(geom_col_model, geometry.values(), "_job_nr");
        !nr.empty()) {
      // The last non-empty number wins: "", "12", "15", "" ends as "15".
      job_nr = std::move(nr);
    }
    accumulateTotalPlantsTable(geom_col_model, geometry, totals);
  }
  if (!job_nr.empty()) report.WithHeaderRow(kAssignmentNumberRow.In(language), job_nr);
  if (!kvistra) {
    assignment.WithAdditionalHeader(kSummary.In(language));
    for (const TotalPlants& row : totals.Rows(language)) {
      assignment.WithAdditionalField(row.PlantType, "plant_type_" + row.PlantType,
                                     Sprintf("%d", row.Count));
    }
  }

  const bool has_trails = geom_col_model.ContainsField("trails_Boolean");
  for (const pb::PBSlimFeature& geometry : measures->Features.features()) {
    // A fresh copy for each measure, since the names appended below must not pile up in the shared
    // static list.
    std::vector<std::string> hidden = WorkOrderHiddenFields();
    if (forest_owner && geom_col.ends_with("PPlantingGeom")) {
      hidden.insert(hidden.end(), std::begin(kForestOwnerPlantingHidden),
                    std::end(kForestOwnerPlantingHidden));
    }
    // addTrailsNoteRow prints the comment as part of its own row. When trails is not set, the
    // comment is left out altogether.
    if (has_trails) hidden.emplace_back("trailsComment");
    const std::string title =
        model::StringValueForAttrNameNoErr(geom_col_model, geometry.values(), "_title");
    // Copied for each measure, so nothing done to the fields for one block can reach the next.
    pb::PBFields fields = measures->Features.fields();
    reports::ReportFieldsSectionBuilder block =
        report.WithFieldsSectionFromFeaturePBValuesAndPBFields(
            Sprintf("%s: %s %s", kMeasure.In(language), type_name, title), fields, geom_col_model,
            geometry.values(), true, {"_job_nr"}, hidden);
    block.WithReplacedAliasForFieldName("_job_nr", kAssignmentNumber.In(language));
    // The decare, 1000 square metres.
    block.WithFieldUnit("area", "daa");
    addTrailsNoteRow(block, geom_col_model, geometry.values(), language);
  }
  if (kvistra) {
    report.WithEmptyFieldsSection(kEnvironment.In(language))
        .WithEmptyMessage(kEnvironmentNote.In(language));
  }

  AddImageSections(state, report, global_id, job_collection, geom_col, language);

  // Both branches yield references to objects that outlive this call's use of them, so the
  // configuration is not copied; the default instance simply has no texts and no template address.
  const pb::ConfigGenericReports& generic = s.orgConfig != nullptr
                                                ? s.orgConfig->genericreports()
                                                : pb::ConfigGenericReports::default_instance();
  const std::string key = reports::StaticHTMLTemplateKey(job_type->GeomColTorso, language);
  const auto& statics = generic.statichtmltemplates();
  // An entry with empty text counts as missing, which avoids an empty section in the document.
  if (const auto text = statics.find(key); text != statics.end() && !text->second.empty()) {
    log::Debugf("CreateSkWorkOrderPdf staticHtmlTemplate for %v found", key);
    report.WithStaticHtmlSection(text->second);
  } else {
    log::Debugf("CreateSkWorkOrderPdf NO staticHtmlTemplate for %v", key);
    // Copied into an ordered map so the log lists the keys sorted; a protobuf map has no fixed
    // order.
    log::Debugf("All: %v",
                Value(std::map<std::string, std::string>(statics.begin(), statics.end())));
  }

  const std::string& template_url = generic.template_();
  http::Client client({.timeout = kRenderTimeout});
  // HTML leaves here, before the appendix and the upload, which both work on the finished PDF. A
  // request for both flags still gets its HTML, with the skipped upload only logged.
  if (return_html) {
    Result<std::string> html = report.RenderToHtmlWithInternetClient(template_url, client);
    if (!html) return NewByteResultJustErr(html.error());
    log::Debugf("CreateSkWorkOrderPdf returning html");
    if (upload_pdf)
      log::Errorf("CreateSkWorkOrderPdf Unable to upload PDF, since only html is created!");
    return {.Bytes = *std::move(html)};
  }
  Result<std::string> pdf = report.RenderToPdfWithInternetClient(template_url, client);
  if (!pdf) return NewByteResultJustErr(pdf.error());
  // Copied before the PDF is moved into the appendix call, so the plain document is still at hand
  // if appending fails.
  std::string document = *pdf;
  if (Result<std::string> appended = appendReportAppendix(env, state, geom_col, *std::move(pdf))) {
    document = *std::move(appended);
  } else {
    log::Errorf("Unable to create appendix: %v", appended.error());
  }

  // A failed upload returns the document together with the failure, so a caller has to look at
  // both: bytes being present does not mean the PDF was stored.
  if (upload_pdf) {
    const Result<pb::PBAttachmentSlim> stored = syncattachments::CreateAttachmentThenSync(
        *s.syncDbs, s.orgConfig->sync().collections(), job_collection, global_id,
        AttachmentKeyForCollection(state, geom_col), document);
    if (!stored) return {.Bytes = std::move(document), .Failure = stored.error().text()};
  }
  log::Debugf("CreateSkWorkOrderPdf returning pdf");
  return {.Bytes = std::move(document)};
}

}  // namespace ovra::planner
