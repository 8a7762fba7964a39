/*
 * Builds the work order of a purchase order as HTML or PDF, finds the newest uploaded one and
 * uploads new versions. A report map and a template become HTML, then a PDF with any appendix,
 * which is kept as the pending document. WorkOrderForHeadID prefers that pending document to the
 * one on the service order, and UploadWorkOrder clears it once the upload is done. Building a PDF
 * also makes and uploads the føre var document when the map has data for it. Lookups use the
 * EmptyResult error for "nothing there", which the functions for the user turn into an empty
 * success.
 */
#include "planner/orderdocs/work_order.h"

#include <algorithm>
#include <optional>

#include "base/error/kinds.h"
#include "base/log/log.h"
#include "base/mustache/mustache.h"
#include "base/text/parse.h"
#include "map/geojpg/archive.h"
#include "model/records/work_order_file.h"
#include "org/companies/registry.h"
#include "org/orgconfig/sync_collections.h"
#include "planner/contractmap/contractmap.h"
#include "planner/docnames/docnames.h"
#include "planner/featurereads/featurereads.h"
#include "planner/localorders/slim_list.h"
#include "planner/mapimages/mapimages.h"
#include "planner/orderdb/orderdb.h"
#include "planner/orderdocs/service_order_files.h"
#include "planner/pdf/pdf.h"
#include "planner/skdocuments/documents.h"
#include "rireroro/model/additional_fields.h"
#include "rireroro/tradeclient/planner_client.h"

namespace ovra::planner {
namespace {

using Kind = PendingDocuments::Kind;

// Separates "there is no such document or order yet" from a real failure. Callers must test this
// before they report an error to the user.
bool IsNothingThere(const Error& error) { return error.As<EmptyResult>() != nullptr; }

// The rendered page holds the forest owner's name and address, which stay out of the log.
std::string HtmlHead(std::string_view html) { return Sprintf("<%d bytes>", html.size()); }

Result<std::string> RenderWithMap(std::string_view template_text, const ValueMap& map) {
  return mustache::Render(template_text, Value(map));
}

Result<model::OrderNumBundle> Bundle(const PlannerState& state, std::string_view head_id) {
  ASSIGN_OR_RETURN(const tradeclient::PlannerClient* client, TradeClient(state));
  return client->OrderNumBundleByHeadID(head_id, std::nullopt);
}

// Null, or a map, list or text without entries.
bool IsEmpty(const Value& value) {
  // Numbers and booleans are not empty, even 0 and false.
  if (const ValueMap* map = value.IfMap()) return map->empty();
  if (const ValueList* list = value.IfList()) return list->empty();
  if (const std::string* text = value.IfText()) return text->empty();
  return value.IsNull();
}

bool IsSet(const std::optional<std::string>& id) { return id && !id->empty(); }

// The version of the next upload after the newest one on the service order. A name of this
// order's own form holds the version right after its prefix; the seller's name after it may hold
// numbers of its own ("SKOG_2000_AS"), which the general reading would take for the version.
int64_t NextVersion(const std::optional<rireroro::SDAttachmentInfo>& newest,
                    const SDExtPurchaseOrder& order) {
  // The first upload gets version 1.
  if (!newest) return 1;
  const std::string prefix = workOrderFilenamePrefix(order) + "__";
  if (newest->Filename.starts_with(prefix)) {
    const std::string_view rest = std::string_view(newest->Filename).substr(prefix.size());
    // With "3__SKOG_2000_AS.pdf" after the prefix, the piece is "3" and the next version is 4.
    // Without a second "__", the piece is all that is left of the name.
    const std::string_view piece = rest.substr(0, rest.find("__"));
    // The test for an empty piece is needed because all_of is true of no characters. The
    // digits-only test keeps out signs and names.
    if (!piece.empty() && std::ranges::all_of(piece, [](char c) { return c >= '0' && c <= '9'; })) {
      // A number too large to parse, or 0, falls through to the general reading below.
      if (const Result<int64_t> version = text::ParseInt(piece); version && *version > 0) {
        return *version + 1;
      }
    }
  }
  // Names of another form are read here; one without a version that can be read starts again at 1.
  const std::optional<model::VersionedFile> file = model::UmWorkOrderFileOld(newest->Filename);
  return file ? file->Version + 1 : 1;
}

}  // namespace

// The key is the company's prefix followed by the name of one appendix. An empty key means no
// appendix, and that is also the answer when the order cannot be read, so the work order is then
// made without one.
std::string reportAppendixKey(PlannerEnv& env, const PlannerStatePtr& state,
                              std::string_view head_id) {
  const std::string prefix = companies::PrefixForOrgNum(state->orgNum);
  if (prefix.empty()) return "";
  const Result<purchaseorder::StoredPurchaseOrder> stored =
      orderdb::getOrderFromLocalSyncDB(state, head_id);
  if (!stored) {
    log::Errorf("Unable to get order: %v", stored.error());
    return "";
  }
  const rireroro::AdditionalFields& fields = stored->order.AdditionalFields;
  // The order of the tests decides when several hold: a self-active forest owner comes before
  // irreversible reregulation, and both come before the logging type. The type is only worked out
  // if neither applies.
  if (rireroro::IsForestOwnerSelfactive(fields)) return prefix + "skogeiermedegetdriftsansvar";
  if (rireroro::IsIrreversiblyReregulated(fields)) return prefix + "hogstregulerteomraader";
  switch (const int64_t type = loggingTypeFromActions(env, state, head_id)) {
    case 1:
      return prefix + "foryngelseshogst";
    case 2:
      return prefix + "tynning";
    default:
      log::Debugf("No appendix for order %v logging type %v", head_id, type);
      return "";
  }
}

ByteResult CreateWorkOrderForHeadID(PlannerEnv& env, const PlannerStatePtr& state,
                                    std::string_view head_id, std::string_view watermark,
                                    bool html_only) {
  // The map is passed on as a Result, unchecked, since CreateWorkOrderFromReportMap turns its
  // error into the message for the user.
  return CreateWorkOrderFromReportMap(
      env, state, head_id, createReportMapForHeadID(env, state, head_id, watermark), html_only);
}

ByteResult CreateWorkOrderFromReportMap(PlannerEnv& env, const PlannerStatePtr& state,
                                        std::string_view head_id, const Result<ValueMap>& map,
                                        bool html_only) {
  // The template is loaded before the map is looked at, so if both have failed, the user is told
  // about the template.
  const Result<std::string> template_text =
      reportTemplate(env, state, orgconfig::CollectionNameMiljo(state->orgConfig.get()));
  if (!template_text) {
    return NewByteResultErr(template_text.error(),
                            "Klarte ikke laste kontraktsmal for hogstinstruks");
  }
  if (!map) return NewByteResultErr(map.error(), "Klarte ikke generere grunnlag for hogstinstruks");
  Result<std::string> html = RenderWithMap(*template_text, *map);
  if (!html) return NewByteResultErr(html.error(), "Klarte ikke opprette hogstinstruks");
  log::Debugf("Work order html head is %v", HtmlHead(*html));
  // HTML alone ends here: no appendix is added, no føre var document is uploaded and the pending
  // work order is left as it was.
  if (html_only) return {.Bytes = *std::move(html)};

  Result<std::string> pdf = renderPDF(env, state, *html);
  if (!pdf) return NewByteResultErr(pdf.error(), "Klarte ikke opprette hogstinstruks PDF");
  // An appendix that is due but cannot be added fails the whole work order, so that it is not
  // handed out incomplete.
  if (const std::string key = reportAppendixKey(env, state, head_id); !key.empty()) {
    pdf = appendReportAppendix(env, state, key, *std::move(pdf));
    if (!pdf) return NewByteResultErr(pdf.error(), "Klarte ikke legge til appendixKey");
  }
  // The føre var document is a by-product. If making or uploading it fails, that is logged and the
  // work order is still delivered.
  if (const Status fore_var = createForeVarForHeadID(env, state, &*map, head_id); !fore_var) {
    log::Warnf("Unable to create føre var: %v", fore_var.error());
  }
  // Stored last, when the PDF has its appendix, so that WorkOrderForHeadID finds the finished
  // bytes. The bytes are copied here, as the next line moves them out.
  env.pendingDocuments().Put(Kind::kWorkOrder, head_id, *pdf);
  return {.Bytes = *std::move(pdf)};
}

Result<ServiceOrderDocument> newestWorkOrderPDF(PlannerEnv& env, const PlannerStatePtr& state,
                                                std::string_view head_id) {
  ASSIGN_OR_RETURN(const purchaseorder::SDPurchaseOrder order,
                   localorders::getPurchaseOrderFromLocal(env, state, head_id));
  ASSIGN_OR_RETURN(const model::OrderNumBundle bundle, Bundle(*state, head_id));
  // Both ids are needed: the files are listed by the service order, but downloaded by the
  // contractor order.
  if (!IsSet(bundle.ServiceOrderID) || !IsSet(bundle.ContractorOrderID)) {
    return NewEmptyResult("missing contractor or service order");
  }
  return NewestServiceOrderDocument(*state, bundle, workOrderQuery(order.Head));
}

Result<ServiceOrderDocument> NewestServiceOrderDocument(const PlannerState& state,
                                                        const model::OrderNumBundle& bundle,
                                                        const rireroro::AttachmentQuery& query) {
  ASSIGN_OR_RETURN(const tradeclient::PlannerClient* client, TradeClient(state));
  // The list is asked of the server first, so that a new upload is seen, with the cache as a
  // fallback. The download below goes the other way round and tries the cache first.
  ASSIGN_OR_RETURN(const std::optional<rireroro::SDAttachmentInfo> newest,
                   client->NewestAttachmentMatching(bundle.ServiceOrderID.value_or(""), query,
                                                    ServiceOrderParms(tradeclient::kWebThenCache)));
  if (!newest) return NewEmptyResult("not uploaded");
  ASSIGN_OR_RETURN(rireroro::SDAttachmentDownload download,
                   client->DownloadAttachment(bundle.ContractorOrderID.value_or(""), newest->FileID,
                                              ServiceOrderParms(tradeclient::kCacheThenWeb)));
  // A file without bytes counts as nothing there, so callers show no document and not an empty
  // one.
  if (download.Data.empty()) return NewEmptyResult("attachment missing");
  return ServiceOrderDocument{.info = *newest, .bytes = std::move(download.Data)};
}

ByteResult WorkOrderForHeadID(PlannerEnv& env, const PlannerStatePtr& state,
                              std::string_view head_id) {
  // A pending work order is returned before the trade client is needed, so it can be shown even
  // when that client is not set up.
  if (std::optional<std::string> pending = env.pendingDocuments().Find(Kind::kWorkOrder, head_id)) {
    return {.Bytes = *std::move(pending)};
  }
  const Result<const tradeclient::PlannerClient*> client = TradeClient(*state);
  if (!client)
    return NewByteResultErr(client.error(), "Klarte ikke sjekke etter eksisterende hogstinstruks");
  // Asked before newestWorkOrderPDF, so that an order without a service order ends here, without
  // reading the local order or listing files.
  const Result<std::optional<std::string>> service_order =
      (*client)->GetServiceOrderIdForHeadID(head_id, std::nullopt);
  // A missing service order comes in two forms, an EmptyResult error or an absent or empty id.
  // This has to come before the general error check below, which would report the first form as a
  // failure.
  if ((!service_order && IsNothingThere(service_order.error())) ||
      (service_order && !IsSet(*service_order))) {
    log::Debugf("No service order yet found");
    return {};
  }
  if (!service_order) {
    return NewByteResultErr(service_order.error(),
                            "Klarte ikke sjekke etter eksisterende hogstinstruks");
  }
  log::Debugf("Loading hogstinstruks from server");
  Result<ServiceOrderDocument> newest = newestWorkOrderPDF(env, state, head_id);
  if (!newest) {
    // The service order exists, but it has no work order yet, or the contractor order is missing:
    // also an empty answer.
    if (IsNothingThere(newest.error())) return {};
    return NewByteResultErr(newest.error(), "Klarte ikke sjekke etter eksisterende hogstinstruks");
  }
  return {.Bytes = std::move(newest->bytes)};
}

StringResult WhenWorkOrderUploaded(PlannerEnv& env, const PlannerStatePtr& state,
                                   std::string_view head_id) {
  // Goes through the full lookup, download included, so a work order without bytes counts as not
  // uploaded. The pending work order is not considered.
  const Result<ServiceOrderDocument> newest = newestWorkOrderPDF(env, state, head_id);
  if (!newest) {
    if (IsNothingThere(newest.error())) return {};
    return NewStringResultErr(newest.error(), "Mangler arbeidsordre-PDF");
  }
  // The trade system's own text, passed on without being formatted.
  return {.Success = newest->info.Created};
}

BoolResult UploadWorkOrder(PlannerEnv& env, const PlannerStatePtr& state, std::string pdf,
                           std::string_view head_id) {
  const Result<model::OrderNumBundle> bundle = Bundle(*state, head_id);
  if (!bundle) return NewBoolResultErr(bundle.error(), "Feil ved lasting av tjenesteordre");
  // A lookup that succeeds without an id has no error to attach, so only the message is given.
  if (!IsSet(bundle->ServiceOrderID)) return NewBoolResultMsg("Feil ved lasting av tjenesteordre");
  const Result<purchaseorder::SDPurchaseOrder> order =
      localorders::getPurchaseOrderFromLocal(env, state, head_id);
  if (!order) return NewBoolResultErr(order.error(), "Feil ved lasting av IO");

  // The client is known to be set here, because Bundle above fails without one.
  const tradeclient::PlannerClient& client = *state->sdClient;
  const Result<std::optional<rireroro::SDAttachmentInfo>> newest =
      client.NewestAttachmentMatching(*bundle->ServiceOrderID, workOrderQuery(order->Head),
                                      ServiceOrderParms(tradeclient::kWebThenCache));
  if (!newest) return NewBoolResultErr(newest.error(), "");
  // If the newest work order on the service order has version 3, the new name gets version 4.
  const std::string name =
      workOrderFilename(order->Head, NextVersion(*newest, order->Head), DocumentTime(*state));
  log::Debugf("Uploading work order %v", name);

  // The caller may upload the pending work order as the user corrected it, which then replaces
  // it; only a work order built while this one uploaded stays pending.
  const std::optional<PendingDocuments::Build> pending =
      env.pendingDocuments().PendingBuild(Kind::kWorkOrder, head_id);
  // Copied because `pdf` is moved into the upload record, while RemoveUploaded needs the bytes
  // afterwards.
  const std::string uploaded = pdf;
  const Status sent = client.UploadAttachment(
      PlannerUpload(*state, *bundle->ServiceOrderID, name, std::move(pdf), "application/pdf"));
  // On failure the pending work order stays, and no map images are sent.
  if (!sent) return NewBoolResultErr(sent, "Klarte ikke laste opp hogstinstruks");
  // Sent only once the work order itself is up. Their failures are logged inside, so they do not
  // turn this upload into a failure.
  uploadJpgJgwImagesToServiceOrderForHeadID(env, state, *order);
  env.pendingDocuments().RemoveUploaded(Kind::kWorkOrder, head_id, uploaded, pending);
  return {.Success = true};
}

// Sends each map image as a zip archive of its own. An image that fails is logged and skipped, so
// the rest still go up.
void uploadJpgJgwImagesToServiceOrderForHeadID(PlannerEnv& env, const PlannerStatePtr& state,
                                               const purchaseorder::SDPurchaseOrder& order) {
  const std::string& head_id = order.Head.PurchaseHeadID;
  const Result<pb::PBGeoJpgs> images =
      MapImagesOfFeature(state, orgconfig::CollectionNameOrdre(state->orgConfig.get()), head_id);
  if (!images) {
    log::Errorf("Unable to find contract map images for %v: %v", head_id, images.error());
    return;
  }
  int position = 0;
  for (const pb::PBGeoJpg& image : images->values()) {
    // The position counts every image, also one that fails: if the second of three cannot be
    // packed, the others are still numbered 1 and 3.
    const std::string name = mapImageFilename(order.Head, ++position, DocumentTime(*state));
    Result<std::string> archive = geojpg::GeoJpgZipArchive(image, name);
    if (!archive) {
      log::Errorf("Unable to create geo jpg zip archive %v: %v", name, archive.error());
      continue;
    }
    // The service order is looked up again for each archive, from the head id.
    if (const Status sent = uploadServiceOrderAttachment(env, state, head_id, *std::move(archive),
                                                         name + ".zip", "application/zip");
        !sent) {
      log::Errorf("Unable to upload geo jpg zip archive %v: %v", name, sent.error());
      continue;
    }
    log::Debugf("Uploaded %v.zip OK", name);
  }
}

// Does nothing, and succeeds, when the map is null or its "foreVar" entry is missing or empty.
// Otherwise it renders the whole map, not just that entry, with the føre var template and uploads
// the PDF.
Status createForeVarForHeadID(PlannerEnv& env, const PlannerStatePtr& state, const ValueMap* map,
                              std::string_view head_id) {
  const auto fore_var = map != nullptr ? map->find("foreVar") : ValueMap::const_iterator();
  // The null test must stand first: without a map, the iterator above is a default one that may
  // not be compared or read.
  if (map == nullptr || fore_var == map->end() || IsEmpty(fore_var->second)) {
    log::Debugf("No foreVar found");
    return {};
  }
  ASSIGN_OR_RETURN(
      const std::string template_text,
      reportTemplate(env, state, orgconfig::CollectionNameForeVar(state->orgConfig.get())));
  ASSIGN_OR_RETURN(const std::string html, RenderWithMap(template_text, *map));
  log::Debugf("ForeVar html head is %v", HtmlHead(html));
  ASSIGN_OR_RETURN(std::string pdf, renderPDF(env, state, html));
  return uploadForeVar(env, state, std::move(pdf), head_id);
}

Status uploadForeVar(PlannerEnv& env, const PlannerStatePtr& state, std::string pdf,
                     std::string_view head_id) {
  ASSIGN_OR_RETURN(const purchaseorder::SDPurchaseOrder order,
                   localorders::getPurchaseOrderFromLocal(env, state, head_id));
  // The full name serves below both as the file's name and as the prefix of the earlier files to
  // delete.
  const std::string name = foreVarFilename(order.Head, DocumentTime(*state));
  ASSIGN_OR_RETURN(const model::OrderNumBundle bundle, Bundle(*state, head_id));
  if (!IsSet(bundle.ServiceOrderID)) return Errorf("mangler tjenesteordre");
  // The name holds the day, so this replaces only an upload of the same day.
  return ReplaceServiceOrderFiles(
      *state,
      PlannerUpload(*state, *bundle.ServiceOrderID, name, std::move(pdf), "application/pdf"), name);
}

}  // namespace ovra::planner
