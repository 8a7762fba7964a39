/*
 * Finds or prepares the fire preparedness form of one order, and turns a filled form into a PDF on
 * the order's service order. The order's numbers must be in Bundle before the rest is used.
 * GetExistingOrCreateNewFeature syncs, then looks for an open form of the same purchase order
 * head, and otherwise builds values from the orders in the trade system. CreateAndUploadPDF
 * renders the given values, uploads the result and last sets the flag that closes the stored form.
 * That flag ties the two together: a form that has it is passed over by the search and refused for
 * filing.
 */
#include "planner/skogbrann/form.h"

#include <cmath>

#include "base/crypto/random.h"
#include "base/error/kinds.h"
#include "base/log/log.h"
#include "base/oqtime/device_location.h"
#include "base/oqtime/layout.h"
#include "base/text/strings.h"
#include "documents/reports/builder.h"
#include "model/collection/new_feature.h"
#include "model/collection/read_values.h"
#include "model/logic/write_values.h"
#include "model/records/order_records.h"
#include "rireroro/attachments/attachments.h"
#include "store/typed/typed_records.h"

namespace ovra::planner {
namespace {

// The value 1 means closed. The name has the "_Boolean" ending that RenderPdf looks for, but the
// flag becomes a table row only if there is also a value for "_pdfCreatedComments".
constexpr char kPdfCreated[] = "_pdfCreated_Boolean";
constexpr char kFormType[] = "Skogbrannberedskap";
// Starts with a slash because it is put straight after config_server_url_, with nothing added
// between them.
constexpr char kStaticPage[] = "/rapporter/shared_static_html/skogbrann.html";

// Makes an absent id and an empty one the same, which suits FindOrder: it takes an empty id as no
// order.
std::string OrEmpty(const std::optional<std::string>& text) { return text.value_or(""); }

// "02.01.2006" in Norway's time of that day. The value comes from the parties' devices, so one far
// out of range is held to the range of dates instead of converted blindly.
std::string NorwegianDate(double seconds) {
  const double whole = std::trunc(seconds);
  // The offset is that of the moment itself, not of today. 30 June at 22:30 UTC is 00:30 on 1 July
  // in Norway's summer time, so it prints "01.07."; the winter offset would give 30 June.
  const int offset = oqtime::norwayUTCOffset(oqtime::TimeFromEpochD(whole));
  return oqtime::Format(oqtime::CivilFromEpoch(whole, oqtime::Zone::Fixed("Europe/Oslo", offset)),
                        "02.01.2006");
}

// Works byte by byte, so a letter outside ASCII counts as a run even though UTF-8 gives it several
// bytes: " Øst Skog AS " becomes "_st_Skog_AS". The outer spaces are trimmed first and leave no
// "_".
std::string SafeName(std::string_view name) {
  std::string safe;
  bool in_run = false;
  for (const char c : text::TrimSpace(name)) {
    if (text::IsAsciiAlnum(c)) {
      safe += c;
      in_run = false;
    } else if (!in_run) {
      safe += '_';
      in_run = true;
    }
  }
  return safe;
}

// Splits the time into whole seconds and the rest below one second: 1.5 seconds after the epoch
// gives 1 and 500000000.
void SetTimestamp(google::protobuf::Timestamp& out, Time t) {
  out.set_seconds(oqtime::ToUnix(t));
  out.set_nanos(static_cast<int32_t>(oqtime::ToUnixNano(t) % 1'000'000'000));
}

// Only the last flag depends on the argument. Open forms, stored or new, can otherwise be edited
// in the same way: the answers may change, but the form cannot be deleted or given a geometry.
pb::PBEditConfig FormEditConfig(bool new_form) {
  pb::PBEditConfig config;
  config.set_caneditattributes(true);
  config.set_candelete(false);
  config.set_caneditgeometry(false);
  // Lets the parties save a form that is only partly filled in.
  config.set_cansavewithoutrequiredfields(true);
  config.set_geometrynotallowed(true);
  config.set_openineditmode(false);
  config.set_objectnotyetpersisted(new_form);
  return config;
}

// None when the trade system does not know the order, or the bundle names none: an empty id is
// never asked for.
Result<std::optional<rireroro::SDContractResult>> FindOrder(const SkogbrannClient& client,
                                                            std::string_view order_id) {
  if (order_id.empty()) return std::nullopt;
  Result<tradeclient::Fetched<rireroro::SDContractResult>> fetched =
      client.GetOrder(order_id, tradeclient::DefaultReqParms());
  if (fetched) return std::move(fetched->value);
  // Only this kind of error means that the order is unknown. Any other error is passed on, so a
  // caller does not take a failed request for a missing order.
  if (fetched.error().As<EmptyResult>() != nullptr) return std::nullopt;
  return fetched.error();
}

// The seller's name of an order that must exist.
Result<rireroro::SDContractResult> RequiredOrder(const SkogbrannClient& client,
                                                 std::string_view order_id,
                                                 std::string_view missing) {
  ASSIGN_OR_RETURN(std::optional<rireroro::SDContractResult> order, FindOrder(client, order_id));
  // An empty id and an unknown order both end here with the caller's text. A failed request has
  // already returned its own error above.
  if (!order) return Error(std::string(missing));
  return *std::move(order);
}

}  // namespace

std::string SkogbrannFilename(std::string_view order_num, std::string_view forest_owner, Time day,
                              const Clock& clock) {
  // The text must begin with kSkogbrannFilePrefix, or ExistingPdfNames would leave the file out.
  // Order "4711", owner "Skog AS" and 5 March 2026 give
  // "SKOGBRANNBEREDSKAP__4711__Skog_AS__20260305.PDF". The date is the device's day, and a second
  // name for the same order, owner and day is identical.
  return Sprintf("SKOGBRANNBEREDSKAP__%v__%v__%v.PDF", order_num, SafeName(forest_owner),
                 oqtime::Format(day, "20060102", oqtime::DeviceLocation(clock)));
}

// Takes over the strings and the shared pointers, but keeps only a reference to the clock, which
// must outlive this object.
Skogbrann::Skogbrann(std::shared_ptr<const SkogbrannClient> client,
                     syncclient::SyncClientDatabasePtr db, std::string generic_reports_template_url,
                     std::string client_id, std::string config_server_url, std::string pdf_url,
                     const Clock& clock)
    : sd_client_(std::move(client)),
      sync_db_(std::move(db)),
      generic_reports_template_url_(std::move(generic_reports_template_url)),
      client_id_(std::move(client_id)),
      config_server_url_(std::move(config_server_url)),
      pdf_url_(std::move(pdf_url)),
      clock_(clock) {}

std::unique_ptr<Skogbrann> NewSkogbrann(std::shared_ptr<const SkogbrannClient> client,
                                        syncclient::SyncClientDatabasePtr db,
                                        std::string generic_reports_template_url,
                                        std::string client_id, std::string config_server_url,
                                        std::string pdf_url, const Clock& clock) {
  return std::make_unique<Skogbrann>(std::move(client), std::move(db),
                                     std::move(generic_reports_template_url), std::move(client_id),
                                     std::move(config_server_url), std::move(pdf_url), clock);
}

Status Skogbrann::LoadForServiceOrderID(std::string_view service_order_id) {
  // Cleared before the request, so that a failure cannot leave the previous order's numbers in
  // place for the next call.
  Bundle.reset();
  ASSIGN_OR_RETURN(model::OrderNumBundle bundle,
                   sd_client_->OrderNumBundleByServiceOrderID(service_order_id, std::nullopt));
  Bundle = std::move(bundle);
  return {};
}

std::string Skogbrann::OrderNum() const {
  // Reads Bundle without a check, so callers must have made sure that it is set. Only an absent
  // number falls back to the head's id; one that is present but empty is used as it is.
  return Bundle->PurchaseOrderNum.value_or(Bundle->PurchaseOrderHeadId);
}

Result<pb::PBFeature> Skogbrann::GetExistingOrCreateNewFeature() {
  if (!Bundle) return Errorf("bundle not loaded");
  // Until the server has no more to give: a device far behind gets the forms in batches, and the
  // head's open form may be in the last of them. Prepared while it is still on its way, a second
  // open form would split the parties' answers between the two.
  const Result<syncclient::SyncClientSummary> synced = sync_db_->TriggerSync({});
  // A failed sync ends the call instead of going on with a new form, since an open one might exist
  // that this device has not received.
  if (!synced) return Errorf("unable to fetch existing feature: %v", synced.error());
  synced->LogIfInteresting();
  ASSIGN_OR_RETURN(const model::DBFeatures stored,
                   sync_db_->db().GetFeaturesForGeometryIdDelimiter(0, ""));
  ASSIGN_OR_RETURN(const model::CollectionPtr col, sync_db_->db().GetTheCollection());
  if (col == nullptr) return Errorf("no skogbrann collection");

  // The fields, geometry type and title are the same for a found and a new form, so they are set
  // once. Values and edit configuration follow in the branch that is taken.
  pb::PBFeature feature;
  *feature.mutable_fields() = *col->EffectiveFields();
  feature.set_geometrytype(col->GeometryType);
  feature.set_title("Skogbrann");
  const std::string& head = Bundle->PurchaseOrderHeadId;
  for (const model::DBFeature& form : stored) {
    // An order without a head id matches no stored form. Without that first test it would match
    // any form whose own head id reads as empty, and so pick up another order's answers.
    if (head.empty() || model::StringValueForAttrNameNoErr(*col, form.Values, "_headId") != head ||
        model::IntValueForAttrNameNoErr(*col, form.Values, kPdfCreated) == 1) {
      continue;
    }
    *feature.mutable_values() = form.Values;
    *feature.mutable_editconfig() = FormEditConfig(false);
    // The first open form of the head wins, and later ones are not compared.
    return feature;
  }
  // Nothing is written to the database here. The edit configuration marks the form as not yet
  // persisted, and it stays so until someone saves it.
  ASSIGN_OR_RETURN(*feature.mutable_values(), NewFormValues(*col));
  *feature.mutable_editconfig() = FormEditConfig(true);
  return feature;
}

// Needs a loaded bundle. The contractor's order and the service order must exist, since they give
// the contractor's and the forest owner's names; a missing forwarder order is tolerated.
Result<pb::PBValues> Skogbrann::NewFormValues(const model::Collection& col) const {
  const model::OrderNumBundle& bundle = *Bundle;
  ASSIGN_OR_RETURN(const rireroro::SDContractResult contractor,
                   RequiredOrder(*sd_client_, OrEmpty(bundle.ContractorOrderID),
                                 "mangler entreprenørordre hogst"));
  ASSIGN_OR_RETURN(
      const rireroro::SDContractResult service,
      RequiredOrder(*sd_client_, OrEmpty(bundle.ServiceOrderID), "mangler tjenesteordre"));
  const std::string hogst = contractor.SellerParty.Name;
  // Without a forwarder order, or when it is the same as the contractor's, the same firm does both
  // jobs and its name is used for both.
  std::string lass = hogst;
  const std::string forwarder = OrEmpty(bundle.ForwarderOrderID);
  if (!forwarder.empty() && forwarder != OrEmpty(bundle.ContractorOrderID)) {
    // From here on another order covers the forwarding. The name is emptied first, so that a
    // failed or empty lookup leaves a blank on the form and not the harvesting firm's name.
    lass.clear();
    const auto found = FindOrder(*sd_client_, forwarder);
    if (!found) {
      // Only logged: the form is still usable without this name, so the lookup must not stop it
      // from being made.
      log::Warnf("Unable to fetch forw order '%v': %v", forwarder, found.error());
    } else if (!*found) {
      log::Warn("Missing CO for forwarder");
    } else {
      lass = (*found)->SellerParty.Name;
    }
  }

  // Read once, so that the created and modified dates of a new form are exactly equal.
  const double now = oqtime::EpochD(clock_);
  // Each call makes a new "_globalId", so two calls before a save give two different forms. The
  // forwarder's order id is the one entry that may be null; the other optional ids are written as
  // empty text.
  const std::pair<const char*, Value> attributes[] = {
      {"_createdBy", client_id_},
      {"_created_Date", now},
      {"_forwarderOrderId", bundle.ForwarderOrderID ? Value(*bundle.ForwarderOrderID) : Value()},
      {"_globalId", crypto::NewUuid()},
      {"_headId", bundle.PurchaseOrderHeadId},
      {"_modifiedBy", client_id_},
      {"_modified_Date", now},
      {"_orderId", OrEmpty(bundle.ContractorOrderID)},
      {"_serviceOrderId", OrEmpty(bundle.ServiceOrderID)},
      {"_type", kFormType},
      {"orderNum", OrderNum()},
      {"forestOwnerName", service.BuyerParty.Name},
      {"workTeamOrgNameHOGST", hogst},
      {"_workTeamOrgNumHOGST", OrEmpty(bundle.WorkTeamOrgNumHOGST)},
      {"workTeamOrgNameLASS", lass},
      {"_workTeamOrgNumLASS", OrEmpty(bundle.WorkTeamOrgNumLASS)},
  };
  pb::PBValues values = model::NewFeature(col).values();
  // Failures are collected and reported together, so that a collection lacking several attributes
  // shows them all at once instead of one per attempt.
  std::vector<Error> failures;
  for (const auto& [name, value] : attributes) {
    // Leaves the attribute as NewFeature made it, which here concerns an absent forwarder order
    // id.
    if (value.IsNull()) continue;
    if (const Status set = model::SetValueForAttrName(col, values, name, value); !set) {
      failures.push_back(set.error());
    }
  }
  RETURN_IF_ERROR(JoinErrors(std::move(failures)));
  return values;
}

// Builds the report from the values it is given, without reading the stored form, so what the
// caller passes is what gets printed.
Result<std::string> Skogbrann::RenderPdf(const model::Collection& col,
                                         const pb::PBValues& values) const {
  ASSIGN_OR_RETURN(const model::SkogbrannCommon form,
                   store::StructForFeature<model::SkogbrannCommon>(col, [&] {
                     pb::PBSlimFeature slim;
                     *slim.mutable_values() = values;
                     return slim;
                   }()));
  reports::ReportBuilder builder = reports::NewReportBuilder(kFormType, "no", pdf_url_);
  builder.WithHeaderRow("Kontraktsnummer", form.ORDERNUM);
  builder.WithHeaderRow("Skogeier", form.FORESTOWNERNAME);
  // A blank forwarding name gives one general row. When one firm does both jobs, NewFormValues has
  // written its name twice, so both rows are printed with the same name.
  if (form.WORKTEAMORGNAMELASS.empty()) {
    builder.WithHeaderRow("Entreprenør", form.WORKTEAMORGNAMEHOGST);
  } else {
    builder.WithHeaderRow("Entreprenør hogst", form.WORKTEAMORGNAMEHOGST);
    builder.WithHeaderRow("Entreprenør lass", form.WORKTEAMORGNAMELASS);
  }

  auto table = std::make_shared<reports::ReportTableSection>();
  // Must match the three titles below and the three cells of each row: measure, answer and remark.
  table->Columns = 3;
  for (const char* title : {"Tiltak", "Anmerkning", "Merknad"}) {
    table->Headers.push_back({.Title = title});
  }
  // The measures in the collection's order of fields.
  for (const pb::PBField& field : col.EffectiveFields()->fields()) {
    const std::optional<std::string_view> key = text::CutSuffix(field.name(), "_Boolean");
    if (!key) continue;
    // Answer and remark are two fields joined by name: "vakt_Boolean" goes with "vaktComments".
    const std::string comment = std::string(*key) + "Comments";
    // A measure gets a row only when both its answer and its remark have a value.
    if (!model::HasValueNoErr(col, values, field.name()) ||
        !model::HasValueNoErr(col, values, comment)) {
      continue;
    }
    // Only 1 prints as "Ja"; every other stored value prints as "Nei".
    const bool yes = model::IntValueForAttrNameNoErr(col, values, field.name()) == 1;
    table->MutableRows().push_back(
        {.Cells = {field.alias(), yes ? "Ja" : "Nei",
                   model::StringValueForAttrNameNoErr(col, values, comment)}});
  }
  // A form without a date of the next consultation shows the label alone, not 1970.
  const std::string next_session =
      form.NEXT_SESSION_DATE == 0 ? "" : NorwegianDate(form.NEXT_SESSION_DATE);
  table->Footers = {" ", "Planlagt dato for neste samråd: " + next_session,
                    "Signatur virkeskjøper/driftsansvarlig: " + form.SIGNATUREPLANNER};
  // Decided by the signature, not by the names in the header, so a form with two contractor rows
  // can still end with a single signature line.
  if (form.SIGNATURELASS.empty()) {
    table->Footers.push_back("Signatur entreprenør: " + form.SIGNATUREHOGST);
  } else {
    table->Footers.push_back("Signatur entreprenør hogst: " + form.SIGNATUREHOGST);
    table->Footers.push_back("Signatur entreprenør lassbærer: " + form.SIGNATURELASS);
  }
  // Sections are printed in the order they are added, so the table has to be in place before the
  // fixed page that follows.
  builder.report().Sections.push_back(
      std::make_shared<reports::ReportSection>(reports::ReportSection{.Table = std::move(table)}));
  builder.WithStaticHtmlSection(config_server_url_ + kStaticPage);
  return builder.RenderToPdf(generic_reports_template_url_);
}

Status RefuseIfFiled(const syncclient::SyncClientDatabase& db, const model::Collection& col,
                     const pb::PBValues& values) {
  const std::string id = model::GlobalIdFromValuesNoErr(col, values);
  // Values without an id cannot point to a stored form, so there is nothing that could be closed.
  if (id.empty()) return {};
  // A failed read is returned as an error. Going on would mean filing without knowing whether the
  // form is closed.
  ASSIGN_OR_RETURN(const std::optional<model::DBFeature> stored, db.db().GetFeatureForGlobalId(id));
  // A form that was never stored passes, which is the normal case for a new form filed directly.
  if (stored && model::IntValueForAttrNameNoErr(col, stored->Values, kPdfCreated) == 1) {
    return Errorf("PDF er allerede laget for dette skjema");
  }
  return {};
}

Result<pb::PBContractorAttachment> Skogbrann::CreateAndUploadPDF(const pb::PBFeature& feature) {
  ASSIGN_OR_RETURN(const model::CollectionPtr col, sync_db_->db().GetTheCollection());
  if (col == nullptr) return Errorf("no skogbrann collection");
  // A copy, because the closing flag is set in it further down while the caller's feature stays as
  // it was.
  pb::PBValues values = feature.values();
  // The given values are checked first, as this needs no database read.
  if (model::IntValueForAttrNameNoErr(*col, values, kPdfCreated) == 1) {
    return Errorf("PDF er allerede laget for dette skjema");
  }
  // The caller's copy may predate the PDF: the stored form says whether it is closed.
  RETURN_IF_ERROR(RefuseIfFiled(*sync_db_, *col, values));
  // The order number in the file name and the service order that receives the file both come from
  // the bundle.
  if (!Bundle) return Errorf("bundle not loaded");
  ASSIGN_OR_RETURN(std::string pdf, RenderPdf(*col, values));

  const std::string owner = model::StringValueForAttrNameNoErr(*col, values, "forestOwnerName");
  const std::string message = model::StringValueForAttrNameNoErr(*col, values, "otherComments");
  // One reading serves both the file name and the modified time in the answer, so the two cannot
  // fall on different days around midnight.
  const Time now = clock_.Now();
  const std::string filename = SkogbrannFilename(OrderNum(), owner, now, clock_);
  // The bytes are copied into the request, since the same PDF is moved into the answer at the end.
  // The form's "otherComments" travels along as the attachment's message.
  RETURN_IF_ERROR(sd_client_->UploadAttachment({.Filename = filename,
                                                .Data = pdf,
                                                .Message = message,
                                                .OrderID = OrEmpty(Bundle->ServiceOrderID),
                                                .CreatedByName = "",
                                                .MimeType = "application/pdf"}));

  // Closed only now that the PDF is filed: after a failed upload the form stays open.
  RETURN_IF_ERROR(model::SetValueForAttrName(*col, values, kPdfCreated, int64_t{1}));
  ASSIGN_OR_RETURN(std::string global_id, model::GlobalIdFromValues(*col, values));
  // Stores all the values that were printed, not just the flag, so answers that the caller had not
  // saved yet are kept with the closed form. The values are moved here and must not be read
  // afterwards.
  RETURN_IF_ERROR(sync_db_->db().InsertOrUpdate(
      {}, {.GlobalId = std::move(global_id), .Values = std::move(values), .ClientId = client_id_}));

  pb::PBContractorAttachment filed;
  filed.set_filename(filename);
  SetTimestamp(*filed.mutable_modified(), now);
  filed.set_message(message);
  filed.set_data(std::move(pdf));
  return filed;
}

Result<pb::PBContractorAttachments> Skogbrann::ExistingPdfNames() const {
  if (!Bundle) return Errorf("bundle not loaded");
  tradeclient::ReqParms parms = tradeclient::DefaultReqParms();
  // Asks the web first, so that a form another party has just filed is listed, with the cache to
  // fall back on.
  parms.Mode = tradeclient::kWebThenCache;
  ASSIGN_OR_RETURN(
      const tradeclient::WithBody<rireroro::SDAttachmentInfos> listing,
      sd_client_->AttachmentsForContractorOrderID(OrEmpty(Bundle->ServiceOrderID), parms));
  pb::PBContractorAttachments filed;
  for (const rireroro::SDAttachmentInfo& info : listing.value) {
    // The service order can hold other attachments too, and the name's prefix is what tells the
    // forms apart.
    if (!info.Filename.starts_with(kSkogbrannFilePrefix)) continue;
    pb::PBContractorAttachment& attachment = *filed.add_attachments();
    attachment.set_filename(info.Filename);
    attachment.set_createdby(info.CreatedBy);
    SetTimestamp(*attachment.mutable_modified(), rireroro::GetModified(info));
    attachment.set_message(info.Message);
  }
  return filed;
}

Result<pb::PBContractorAttachment> Skogbrann::PdfForFilename(std::string_view filename) const {
  if (!Bundle) return Errorf("bundle not loaded");
  const std::string order = OrEmpty(Bundle->ServiceOrderID);
  tradeclient::ReqParms parms = tradeclient::DefaultReqParms();
  parms.Mode = tradeclient::kCacheThenWeb;
  ASSIGN_OR_RETURN(const tradeclient::WithBody<rireroro::SDAttachmentInfos> listing,
                   sd_client_->AttachmentsForContractorOrderID(order, parms));
  // The name must match exactly, case included. If several attachments share it, the first in the
  // listing is taken.
  const auto info =
      std::ranges::find(listing.value, filename, &rireroro::SDAttachmentInfo::Filename);
  // Answered as an empty result, the kind of error that FindOrder also looks for, so a caller can
  // tell an unknown name from a failed request.
  if (info == listing.value.end()) {
    // The name holds the forest owner's name: the text keeps its place, not the name.
    return NewEmptyResult(std::string("Unknown attachment ") +
                          (filename.empty() ? "" : "<redacted>"));
  }
  parms.Mode = tradeclient::kWebThenCache;
  // The download goes by the file id from the listing, because the name alone does not address the
  // file.
  ASSIGN_OR_RETURN(const rireroro::SDAttachmentDownload download,
                   sd_client_->DownloadAttachment(order, info->FileID, parms));
  // Put together from both answers: name and contents come from the download, while creator, time
  // and message come from the listing.
  pb::PBContractorAttachment attachment;
  attachment.set_filename(download.Filename);
  attachment.set_createdby(info->CreatedBy);
  SetTimestamp(*attachment.mutable_modified(), rireroro::GetModified(*info));
  attachment.set_message(info->Message);
  attachment.set_data(download.Data);
  return attachment;
}

}  // namespace ovra::planner
