#include "planner/statutoryforms/road_application.h"

#include "base/log/log.h"
#include "base/oqtime/layout.h"
#include "planner/localorders/slim_list.h"
#include "planner/orderdocs/stored_documents.h"
#include "planner/statutoryforms/pending_uploads.h"
#include "rireroro/model/additional_fields.h"

namespace ovra::planner {
namespace {

using Kind = PendingDocuments::Kind;

void Enter(FormFields& fields, const char* name, std::string text) {
  if (!text.empty()) fields.emplace(name, std::move(text));
}

std::string Or(const std::optional<std::string>& text) { return text.value_or(""); }

}  // namespace

FormFields RoadApplicationFields(const purchaseorder::SDPurchaseOrder& order, Time now) {
  const rireroro::SDExtPurchaseOrder& head = order.Head;
  FormFields fields;
  Enter(fields, "År", oqtime::Format(now, "2006", oqtime::Zone::Local()));
  Enter(fields, "Kommune", Or(head.MuniName));
  if (head.GridNum && head.HoldingNum) {
    Enter(fields, "Gnrbnrfnr", Sprintf("%d/%d", *head.GridNum, *head.HoldingNum));
  }
  Enter(fields, "Organisasjonsnrfødselsnr", Or(head.SellerOrgNum));
  Enter(fields, "Telefonnr", Or(head.SellerContactPhone));
  Enter(fields, "Søkerens navn", Or(head.SellerName));
  // The contact's address where the order has that field at all, even empty.
  Enter(fields, "Epostadresse",
        head.SellerContactEMail ? *head.SellerContactEMail : Or(head.SellerEMail));
  Enter(fields, "Adresse", Or(head.SellerAddress));
  Enter(fields, "Postnr", head.SellerZipCode);
  Enter(fields, "Poststed", Or(head.SellerCity));
  if (const auto total = order.AdditionalFields.find("totalForestArea");
      total != order.AdditionalFields.end() && !total->second.IsNull()) {
    Enter(fields, "Totalareal dekar", total->second.String());
  }
  if (const int64_t productive = rireroro::ProductiveForestArea(order.AdditionalFields);
      productive > 0) {
    Enter(fields, "Prodskog dekar", Sprintf("%d", productive));
  }
  for (const char* name : {"Skogbruk", "Delsum landbruksinteresser (L)", "Totalsum L  P  100"}) {
    Enter(fields, name, "100");
  }
  return fields;
}

ByteResult CreateRoadApplicationForHeadID(PlannerEnv& env, const PlannerStatePtr& state,
                                          std::string_view head_id) {
  const Result<purchaseorder::SDPurchaseOrder> order =
      localorders::getPurchaseOrderFromLocal(env, state, head_id);
  if (!order) return NewByteResultErr(order.error(), "Klarte ikke laste innkjøpsordre");
  ByteResult blank = DownloadBlankForm(kRoadApplicationForm, "veisøknad");
  if (!blank.Failure.empty()) return blank;

  const FormFields fields = RoadApplicationFields(*order, DocumentTime(*state));
  log::Debugf("Road application filling %d fields", fields.size());
  Result<std::string> filled = fillAcroFormFields(blank.Bytes, fields);
  if (!filled) return NewByteResultErr(filled.error(), "Klarte ikke fylle ut veisøknad-PDF");

  std::string pdf = SignAndAppendMaps(env, state, head_id, *std::move(filled), &stampSignatureOnPDF,
                                      "Road application");
  env.pendingDocuments().Put(Kind::kRoadApplication, head_id, pdf);
  return {.Bytes = std::move(pdf)};
}

ByteResult RoadApplicationForHeadID(PlannerEnv& env, const PlannerStatePtr& state,
                                    std::string_view head_id) {
  return internal::PendingOrStored(env, state, Kind::kRoadApplication, head_id,
                                   kRoadApplicationFile);
}

BoolResult UploadRoadApplication(PlannerEnv& env, const PlannerStatePtr& state, std::string pdf,
                                 std::string_view head_id) {
  return internal::UploadForm(env, state, Kind::kRoadApplication, std::move(pdf), head_id,
                              kRoadApplicationFile, "road application",
                              "Kunne ikke laste opp veisøknad");
}

StringResult WhenRoadApplicationUploaded(PlannerEnv& env, const PlannerStatePtr& state,
                                         std::string_view head_id) {
  return whenDocumentUploaded(env, state, head_id, kRoadApplicationFile);
}

}  // namespace ovra::planner
