// The job's stored work order and contract, and the languages of its work orders.
#include "base/error/kinds.h"
#include "devadav/attachments/attachments.h"
#include "org/orgconfig/sync_collections.h"
#include "planner/skdocuments/stored_documents.h"
#include "schema/json/message_json.h"
#include "zedavudav/jobimages/jobimages.h"

namespace ovra::jobimages {

// Downloads the job's PDF attachment and sorts the result into three answers: the document,
// emptyresult, or an error.
Result<svc::GetAttachmentResponse> GetWorkOrder(const appstate::Snapshot& app,
                                                const svc::JobId& job) {
  JSONDump(job, "GetAttachment");
  svc::GetAttachmentResponse response;
  // The placeholders in the file name go to the download as they stand; nothing here fills them
  // in. The name sent back is the one that the found attachment carries.
  Result<store::AttachmentPtr> found = appattachments::DownloadAttachment(
      app, {.Collection = job.collection(),
            .SubCollection = job.subcollection(),
            .GlobalID = job.globalid(),
            .Filename = "arbeidsinstruks-{{subCollection}}{{language}}.pdf"});
  if (!found) {
    // Only an EmptyResult error means that there is no work order, which is a normal answer. Other
    // errors go back to the caller, so that a failed download does not look like a missing
    // document.
    if (found.error().As<EmptyResult>() == nullptr) return found.error();
    response.set_emptyresult(true);
    return response;
  }
  if ((*found)->GetData().empty()) {
    response.set_emptyresult(true);
    return response;
  }
  response.set_data((*found)->GetData());
  response.set_filename((*found)->GetFilename());
  return response;
}

svc::GetWorkOrderLanguagesResponse GetWorkOrderLanguages(const planner::PlannerStatePtr& planner,
                                                         const svc::JobId& job) {
  JSONDump(job, "GetWorkOrderLanguages");
  svc::GetWorkOrderLanguagesResponse response;
  for (const std::string& language :
       planner::SkWorkOrderPdfLanguages(planner, job.subcollection()).Values) {
    response.add_language(language);
  }
  return response;
}

Result<svc::GetAttachmentResponse> GetContract(const planner::PlannerStatePtr& planner,
                                               const svc::JobId& job) {
  const planner::ByteResult stored =
      planner::OpenSkPdfForFeature(planner, job.globalid(), job.collection());
  // The planner reports failure as text, so this test comes before Bytes is used: a failed read
  // would otherwise pass for an empty contract.
  if (!stored.Failure.empty()) return Error(stored.Failure);
  svc::GetAttachmentResponse response;
  response.set_filename(planner::AttachmentKeyForCollection(planner, job.collection()));
  response.set_data(stored.Bytes);
  // Unlike GetWorkOrder, an empty contract still carries its file name.
  response.set_emptyresult(stored.Bytes.empty());
  return response;
}

}  // namespace ovra::jobimages
