/*
 * Uploads files to a service order through the trade client that the planner state holds.
 * ReplaceServiceOrderFiles takes a finished upload record and goes through three steps in a fixed
 * order: list, upload, delete. uploadServiceOrderAttachment starts from a head id instead, finds
 * the service order and builds the record with PlannerUpload. Errors go back to the caller, except
 * for those from deleting earlier files.
 */
#include "planner/orderdocs/service_order_files.h"

#include <vector>

#include "base/log/log.h"
#include "base/text/unicode.h"

namespace ovra::planner {
Result<const tradeclient::PlannerClient*> TradeClient(const PlannerState& state) {
  if (state.sdClient == nullptr) return Errorf("trade client not set up");
  // The pointer is borrowed from the state, so the caller has to keep the state alive while using
  // it.
  return state.sdClient.get();
}

tradeclient::ReqParms ServiceOrderParms(const char* mode) {
  tradeclient::ReqParms parms = tradeclient::DefaultReqParms();
  parms.Mode = mode;
  return parms;
}

rireroro::SDAttachmentUpload PlannerUpload(const PlannerState& state,
                                           std::string_view service_order_id, std::string file_name,
                                           std::string data, std::string_view mime_type) {
  return {.Filename = std::move(file_name),
          .Data = std::move(data),
          .Message = "Fra planlegger " + state.email,
          .OrderID = std::string(service_order_id),
          .CreatedByName = state.email,
          .MimeType = std::string(mime_type)};
}

Status ReplaceServiceOrderFiles(const PlannerState& state,
                                const rireroro::SDAttachmentUpload& upload,
                                std::string_view prefix) {
  ASSIGN_OR_RETURN(const tradeclient::PlannerClient* client, TradeClient(state));
  // The list is read before the upload, so that the new file is not taken for an earlier one, and
  // past the cache, so that a recent file is not missed.
  ASSIGN_OR_RETURN(const auto listed,
                   client->AttachmentsForContractorOrderID(
                       upload.OrderID, ServiceOrderParms(tradeclient::kWebNoCache)));
  const std::string lower = text::ToLower(prefix);
  std::vector<std::string> earlier;
  for (const rireroro::SDAttachmentInfo& info : listed.value) {
    // A client that keys a file by its name saves the upload in place of its namesake: that id
    // names the new file once it is up.
    if (info.FileID == upload.Filename) continue;
    // Only ids are collected here. An empty prefix would match every name, so callers pass one
    // that belongs to the document.
    if (text::ToLower(info.Filename).starts_with(lower)) earlier.push_back(info.FileID);
  }
  // A failure returns here, before the loop that deletes.
  RETURN_IF_ERROR(client->UploadAttachment(upload));
  for (const std::string& file_id : earlier) {
    // One failed deletion does not stop the others.
    if (const Status deleted = client->DeleteAttachment(file_id); !deleted) {
      log::Warnf("Unable to delete earlier attachment %v: %v", file_id, deleted.error());
    }
  }
  return {};
}

Status uploadServiceOrderAttachment(PlannerEnv&, const PlannerStatePtr& state,
                                    std::string_view head_id, std::string data,
                                    std::string_view file_name, std::string_view content_type) {
  ASSIGN_OR_RETURN(const tradeclient::PlannerClient* client, TradeClient(*state));
  ASSIGN_OR_RETURN(const model::OrderNumBundle bundle,
                   client->OrderNumBundleByHeadID(head_id, std::nullopt));
  // An absent id and an empty one both mean that the order has no service order yet.
  if (!bundle.ServiceOrderID || bundle.ServiceOrderID->empty()) {
    return Errorf("mangler tjenesteordre");
  }
  RETURN_IF_ERROR(client->UploadAttachment(PlannerUpload(
      *state, *bundle.ServiceOrderID, std::string(file_name), std::move(data), content_type)));
  log::Debugf("Attachment %v uploaded OK", file_name);
  return {};
}

}  // namespace ovra::planner
