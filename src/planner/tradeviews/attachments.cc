/*
 * Resolves a head id to its order numbers through OrderBundle, then asks the trade client about
 * the files of those orders. Listing merges the files of up to three orders into one
 * AttachmentInfos, while adding uses only the service order and downloading only the contractor
 * order. Deleting needs just the file id and skips the bundle. The functions keep nothing between
 * calls; the head id for a download is read from the env instead of coming from the caller.
 */
#include "planner/tradeviews/attachments.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "base/error/kinds.h"
#include "base/http/sniff.h"
#include "base/value/json.h"
#include "planner/tradeviews/bundle.h"
#include "rireroro/tradeclient/planner_client.h"

namespace ovra::tradeviews {

bool AttachmentInfos::Contains(std::string_view file_id) const {
  return std::ranges::any_of(
      entries_, [&](const AttachmentInfo& entry) { return entry.Info.FileID == file_id; });
}

// The check runs against entries_ as it grows, so a file repeated within one list is dropped as
// well as one seen in an earlier call. The flag of a later duplicate is ignored, which makes the
// order of calls significant.
void AttachmentInfos::Add(const rireroro::SDAttachmentInfos& files, bool can_delete) {
  for (const rireroro::SDAttachmentInfo& file : files) {
    if (!Contains(file.FileID)) entries_.push_back({.Info = file, .CanDelete = can_delete});
  }
}

planner::ByteResult ContractorOrderAttachmentList(PlannerEnv&, const PlannerStatePtr& state,
                                                  std::string_view head_id) {
  // OrderBundle fails when there is no trade client, so the use of sdClient further down needs no
  // check of its own.
  const Result<model::OrderNumBundle> bundle = OrderBundle(state, head_id);
  if (!bundle) {
    // An EmptyResult, as for a blank head id, means there is no order to list and gets the empty
    // answer. Other errors reach the user as a failure.
    if (bundle.error().As<EmptyResult>() != nullptr) return planner::NewEmptyByteErrJSON();
    return planner::NewByteResultErr(bundle.error(), "Klarte ikke laste vedleggsliste");
  }
  // The service order's files may be deleted here, the contractor orders' not.
  const std::pair<const std::optional<std::string>*, bool> owners[] = {
      {&bundle->ServiceOrderID, true},
      {&bundle->ContractorOrderID, false},
      {&bundle->ForwarderOrderID, false},
  };
  AttachmentInfos list;
  // The service order must come first: a file attached to both it and the contractor order is then
  // entered once with CanDelete true. With the owners reversed, the same file would be listed as
  // not deletable.
  for (const auto& [id, can_delete] : owners) {
    // id points to an optional: *id tells whether the bundle has that order, and **id is its
    // number.
    if (!*id) continue;
    const Result<tradeclient::WithBody<rireroro::SDAttachmentInfos>> files =
        state->sdClient->AttachmentsForContractorOrderID(**id, tradeclient::DefaultReqParms());
    if (!files) {
      // One order that can't be read fails the whole call, and files already collected are dropped
      // instead of being shown as a complete list.
      return planner::NewByteResultErr(files.error(), "Klarte ikke laste vedleggslisteinfo");
    }
    list.Add(files->value, can_delete);
  }
  return planner::NewByteResult(ToJson(list.entries()));
}

Status AddContractorOrderAttachment(PlannerEnv&, const PlannerStatePtr& state,
                                    std::string_view head_id, std::string_view filename,
                                    std::string_view message, std::string_view mime_type,
                                    std::string data) {
  ASSIGN_OR_RETURN(const model::OrderNumBundle bundle, OrderBundle(state, head_id));
  return state->sdClient->UploadAttachment({.Filename = std::string(filename),
                                            .Data = std::move(data),
                                            .Message = std::string(message),
                                            .OrderID = bundle.ServiceOrderID.value_or(""),
                                            .CreatedByName = state->clientId,
                                            .MimeType = std::string(mime_type)});
}

ContractorOrderAttachment DownloadContractorOrderAttachment(PlannerEnv& env,
                                                            const PlannerStatePtr& state,
                                                            std::string_view file_id) {
  // Taken into a local string, so the rest of the call works with one head id.
  const std::string head_id = *env.currentHeadId().Lock();
  const Result<model::OrderNumBundle> bundle = OrderBundle(state, head_id);
  if (!bundle) return {.Failure = "Klarte ikke hente ID: " + bundle.error().text()};
  // Not const, unlike the bundle, so that the file's bytes and name can be moved into the answer.
  Result<rireroro::SDAttachmentDownload> file = state->sdClient->DownloadAttachment(
      bundle->ContractorOrderID.value_or(""), file_id, std::nullopt);
  if (!file) return {.Failure = "Klarte ikke laste ned vedlegg: " + file.error().text()};
  // The type that the trade system gives is not to be trusted; the bytes tell.
  std::string type = http::SniffContentType(file->Data);
  // Data is moved only here, after the sniffing above has read it.
  return {.Data = std::move(file->Data),
          .Filename = std::move(file->Filename),
          .ContentType = std::move(type)};
}

planner::BoolResult DeleteContractorOrderAttachment(PlannerEnv&, const PlannerStatePtr& state,
                                                    std::string_view file_id) {
  // No bundle lookup comes before this call, so a missing client has to be caught here.
  const Status deleted =
      state->sdClient ? state->sdClient->DeleteAttachment(file_id) : Errorf("no trade client");
  if (!deleted) return {.Failure = deleted.error().text()};
  return {.Success = true};
}

}  // namespace ovra::tradeviews
