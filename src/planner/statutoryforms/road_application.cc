/*
 * Builds, reads back and uploads the road application of a purchase order. Building loads the
 * order, downloads the blank, maps the order to named form fields, fills them, and then adds
 * signature and maps. The result is put among the pending documents under the form's kind and the
 * head id, and reading and uploading use the same pair to find it again. The file name ties the
 * upload, the later reading and the upload time together in the same way.
 */
#include "planner/statutoryforms/road_application.h"

#include "base/log/log.h"
#include "base/oqtime/device_location.h"
#include "base/oqtime/layout.h"
#include "planner/localorders/slim_list.h"
#include "planner/orderdocs/stored_documents.h"
#include "rireroro/model/additional_fields.h"

namespace ovra::planner {
namespace {

using Kind = PendingDocuments::Kind;

}  // namespace

// The keys are the names of the fields in the blank PDF and must match them exactly, spaces and
// Norwegian letters included; a renamed key leaves its field blank. Missing order values pass
// through EnterField as empty texts and get no entry.
FormFields RoadApplicationFields(const purchaseorder::SDPurchaseOrder& order, Time now) {
  const rireroro::SDExtPurchaseOrder& head = order.Head;
  FormFields fields;
  // "2006" is the layout's pattern for a four-digit year. The device's zone matters around New
  // Year: 23:30 UTC on 31 December is already the next year one hour further east.
  EnterField(fields, "År", oqtime::Format(now, "2006", oqtime::DeviceLocation()));
  EnterField(fields, "Kommune", head.MuniName.value_or(""));
  // Written only when both numbers are present, so half a property number is never entered; 12 and
  // 3 give "12/3".
  if (head.GridNum && head.HoldingNum) {
    EnterField(fields, "Gnrbnrfnr", Sprintf("%d/%d", *head.GridNum, *head.HoldingNum));
  }
  EnterField(fields, "Organisasjonsnrfødselsnr", head.SellerOrgNum.value_or(""));
  EnterField(fields, "Telefonnr", head.SellerContactPhone.value_or(""));
  EnterField(fields, "Søkerens navn", head.SellerName.value_or(""));
  // The contact's address where the order has that field at all, even empty.
  EnterField(fields, "Epostadresse",
             head.SellerContactEMail ? *head.SellerContactEMail : head.SellerEMail.value_or(""));
  EnterField(fields, "Adresse", head.SellerAddress.value_or(""));
  EnterField(fields, "Postnr", head.SellerZipCode);
  EnterField(fields, "Poststed", head.SellerCity.value_or(""));
  // A field that is there but null is skipped like a missing one, so no text for null ends up in
  // the form.
  if (const auto total = order.AdditionalFields.find("totalForestArea");
      total != order.AdditionalFields.end() && !total->second.IsNull()) {
    EnterField(fields, "Totalareal dekar", total->second.String());
  }
  // Zero or less leaves the field blank instead of printing a 0.
  if (const int64_t productive = rireroro::ProductiveForestArea(order.AdditionalFields);
      productive > 0) {
    EnterField(fields, "Prodskog dekar", Sprintf("%d", productive));
  }
  // These are the same for every order: Skogbruk gets 100, and so do the subtotal and the total.
  for (const char* name : {"Skogbruk", "Delsum landbruksinteresser (L)", "Totalsum L  P  100"}) {
    EnterField(fields, name, "100");
  }
  return fields;
}

ByteResult CreateRoadApplicationForHeadID(PlannerEnv& env, const PlannerStatePtr& state,
                                          std::string_view head_id) {
  const Result<purchaseorder::SDPurchaseOrder> order =
      localorders::getPurchaseOrderFromLocal(env, state, head_id);
  // The order is read first, so an unreadable one costs no download.
  if (!order) return NewByteResultErr(order.error(), "Klarte ikke laste innkjøpsordre");
  ByteResult blank = DownloadBlankForm(kRoadApplicationForm, "veisøknad");
  // Returned as it is, because DownloadBlankForm has already put the form's label into the
  // message.
  if (!blank.Failure.empty()) return blank;

  const FormFields fields = RoadApplicationFields(*order, DocumentTime(*state));
  log::Debugf("Road application filling %d fields", fields.size());
  Result<std::string> filled = fillAcroFormFields(blank.Bytes, fields);
  if (!filled) return NewByteResultErr(filled.error(), "Klarte ikke fylle ut veisøknad-PDF");

  std::string pdf = SignAndAppendMaps(env, state, head_id, *std::move(filled), &stampSignatureOnPDF,
                                      "Road application");
  // Put comes after every step that can fail, so a failed build leaves an earlier pending form
  // untouched. It must also come before the next line, which moves `pdf` away.
  env.pendingDocuments().Put(Kind::kRoadApplication, head_id, pdf);
  return {.Bytes = std::move(pdf)};
}

ByteResult RoadApplicationForHeadID(PlannerEnv& env, const PlannerStatePtr& state,
                                    std::string_view head_id) {
  return pendingOrStoredDocument(env, state, Kind::kRoadApplication, head_id, kRoadApplicationFile);
}

BoolResult UploadRoadApplication(PlannerEnv& env, const PlannerStatePtr& state, std::string pdf,
                                 std::string_view head_id) {
  // The kind must be the one used when the form was put, or the upload would not find the pending
  // entry to drop.
  return uploadOrderDocument(env, state, Kind::kRoadApplication, std::move(pdf), head_id,
                             kRoadApplicationFile, "road application",
                             "Kunne ikke laste opp veisøknad");
}

StringResult WhenRoadApplicationUploaded(PlannerEnv& env, const PlannerStatePtr& state,
                                         std::string_view head_id) {
  return whenDocumentUploaded(env, state, head_id, kRoadApplicationFile);
}

}  // namespace ovra::planner
