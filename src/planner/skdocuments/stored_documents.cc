/*
 * Names the stored documents of a job and fetches them from the job's attachments.
 * AttachmentKeyForCollection decides the name and OpenSkPdfForFeature looks for exactly that name,
 * so whatever stores a document has to use the same function. The languages of a work order come
 * from the organisation's report configuration alone.
 */
#include "planner/skdocuments/stored_documents.h"

#include "base/log/log.h"
#include "planner/jobrules/silviculture.h"
#include "sync/attachments/synced.h"

namespace ovra::planner {
namespace {

constexpr std::string_view kContractName = "skogeierkontrakt.pdf";

}  // namespace

std::string AttachmentKeyForCollection(const PlannerStatePtr& state, std::string_view collection) {
  if (collection.empty()) return std::string(kContractName);
  const std::string jobs = SkogkulturParentCollection(*state);
  if (!jobs.empty() && collection == jobs) return std::string(kContractName);
  return Sprintf("arbeidsinstruks-%s.pdf", collection);
}

ByteResult OpenSkPdfForFeature(const PlannerStatePtr& state, std::string_view global_id,
                               std::string_view collection) {
  log::Debugf("OpenSkPdfForFeature(globalID: %v, collection: %v)", global_id, collection);
  const std::string jobs = SkogkulturParentCollection(*state);
  // Without a job collection there is nowhere to look, which is a failure; a job that merely lacks
  // the document gives the empty result at the end.
  if (jobs.empty()) return internal::ByteFailure("Feature skogkultur not enabled");
  const std::string name = AttachmentKeyForCollection(state, collection);
  Result<model::Attachments> found =
      state->syncDbs
          ? syncattachments::ListAttachmentsAndSyncIfMissing(
                *state->syncDbs, state->orgConfig->sync().collections(), jobs, global_id, name)
          : Result<model::Attachments>(Errorf("SyncDbs not initialized"));
  if (!found) return NewByteResultErr(found.error(), "Feil ved lasting av PDF for %s", collection);
  // The listing takes a prefix; only the document of exactly this name counts.
  for (const auto& attachment : *found) {
    if (attachment->GetFilename() == name) return {.Bytes = attachment->GetData()};
  }
  return {};
}

Strings SkWorkOrderPdfLanguages(const PlannerStatePtr& state, std::string_view geom_col) {
  Strings languages;
  // An app feature that the organisation leaves out has the empty name, which no entry answers for.
  if (state->orgConfig && !geom_col.empty()) {
    for (const auto& report : state->orgConfig->reports()) {
      if (report.collection() != geom_col) continue;
      for (const std::string& language : report.languages()) languages.Add(language);
      // The first entry for the collection decides, even when it lists no languages; "norsk" then
      // applies, and a later entry for the same collection is not consulted.
      break;
    }
  }
  if (languages.Values.empty()) languages.Add("norsk");
  return languages;
}

}  // namespace ovra::planner
