/*
 * Finds a job's work instruction, adds and deletes its files, and syncs the files of the activated
 * jobs. The instruction's name is rendered from a template in the action, first with the current
 * language and then without one. Adding and deleting check their arguments before they ask for the
 * sync databases, and each action chooses whether its sync is waited for. The sync of all jobs
 * also edits the list of signed instructions, so that a new file calls for a new signature.
 */
#include "devadav/attachments/attachments.h"

#include <utility>

#include "base/crypto/random.h"
#include "base/error/kinds.h"
#include "base/language/language.h"
#include "base/log/log.h"
#include "base/mustache/mustache.h"
#include "base/value/json_util.h"
#include "devadav/state/job_lists.h"
#include "sync/attachments/synced.h"

namespace ovra::appattachments {
namespace {

// Such a language's documents have nothing added to their names.
bool IsBaseLanguage(std::string_view code) { return code.empty() || code == "no"; }

// The file name is a mustache template over the action's own members and "language". For example
// "{{subCollection}}{{language}}.pdf" with UMPPlantingGeom gives "UMPPlantingGeom-en.pdf" for "en"
// and "UMPPlantingGeom.pdf" for "no" or an empty code.
Result<std::string> InstructionName(const appdoc::AttachmentSyncAction& action,
                                    std::string_view language_code) {
  if (action.Filename.empty()) return Errorf("missing instruction filename");
  ASSIGN_OR_RETURN(ValueMap members, StructToMap(action));
  // The hyphen belongs to the suffix, so a template needs none of its own before {{language}}.
  const std::string suffix = IsBaseLanguage(language_code) ? "" : Sprintf("-%s", language_code);
  const Value contexts[] = {Value(std::move(members)), Value(ValueMap{{"language", suffix}})};
  return mustache::Render(action.Filename, std::span(contexts));
}

}  // namespace

Result<store::AttachmentPtr> DownloadAttachment(const appstate::Snapshot& app,
                                                const appdoc::AttachmentSyncAction& action) {
  const std::string code = language::Current();
  Result<store::AttachmentPtr> found = downloadAttachmentWithLanguage(app, action, code);
  // For a base language the second try would ask for the very same name. For others any failure
  // leads to it, not just a missing file, and the caller then gets the second try's error.
  if (found || IsBaseLanguage(code)) return found;
  log::Debugf("Download with language failed, retrying without language: %v", found.error());
  return downloadAttachmentWithLanguage(app, action, "");
}

Result<store::AttachmentPtr> downloadAttachmentWithLanguage(
    const appstate::Snapshot& app, const appdoc::AttachmentSyncAction& action,
    std::string_view language_code) {
  ASSIGN_OR_RETURN(const std::string name, InstructionName(action, language_code));
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, app.RequireSyncDbs());
  ASSIGN_OR_RETURN(const model::Attachments files,
                   syncattachments::ListAttachmentsAndSyncIfMissing(
                       *dbs, app.login().SyncConfig, action.Collection, action.GlobalID, name));
  // A file without data counts as missing, so the caller gets the message for the user instead of
  // an empty document.
  if (!files.empty() && !files.front()->GetData().empty()) return files.front();
  JSONDump(action, "empty pdf");
  return emptyPdfErr();
}

// Every language but English gets the Norwegian text.
Error emptyPdfErr() {
  return NewEmptyResult(language::IsEnglish()
                            ? "The assignment is missing a work instruction. Please contact the "
                              "silviculture manager and check that the risk assessment has been "
                              "completed."
                            : "Oppdraget mangler arbeidsinstruks. Ta kontakt med skogkulturleder "
                              "og sjekk at aktsomhetsvurdering er utført.");
}

Status addAttachment(const appstate::Snapshot& app, const appdoc::AddAttachmentAction& action,
                     std::string data) {
  log::Debugf("Adding attachment %v data len %v", action, data.size());
  // An empty SubCollection or FileType would give a name such as "/ID.jpg" or
  // "UMPPlantingGeom/ID.".
  if (data.empty() || action.SubCollection.empty() || action.GlobalID.empty() ||
      action.FileType.empty()) {
    return NewEmptyResult("Invalid attachment");
  }
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, app.RequireSyncDbs());
  const auto& configs = app.login().SyncConfig;
  // The sub-collection is part of the file's name, as in "UMPPlantingGeom/ID.jpg", and
  // deleteAttachment expects it there. The random id keeps two pictures of one job apart.
  const std::string name =
      Sprintf("%s/%s.%s", action.SubCollection, crypto::NewUuid(), action.FileType);
  if (action.SyncUpload) {
    RETURN_IF_ERROR(syncattachments::CreateAttachmentThenSync(
        *dbs, configs, action.Collection, action.GlobalID, name, std::move(data)));
  } else {
    // Takes the pointer itself, not a reference to the databases, because this function's own
    // pointer ends when it returns.
    RETURN_IF_ERROR(syncattachments::CreateAttachmentThenSyncAsync(
        dbs, configs, action.Collection, action.GlobalID, name, std::move(data)));
  }
  return {};
}

Status deleteAttachment(const appstate::Snapshot& app,
                        const appdoc::DeleteAttachmentAction& action) {
  // FileName must already hold the sub-collection, as nothing is put before it here.
  if (action.SubCollection.empty() || action.GlobalID.empty() || action.FileName.empty()) {
    return NewEmptyResult("Invalid argument");
  }
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, app.RequireSyncDbs());
  const auto& configs = app.login().SyncConfig;
  const Status deleted =
      action.SyncDelete ? syncattachments::DeleteAttachmentLocallyAndFromBucket(
                              *dbs, configs, action.Collection, action.GlobalID, action.FileName)
                        : syncattachments::DeleteAttachmentLocallyAndFromBucketAsync(
                              dbs, configs, action.Collection, action.GlobalID, action.FileName);
  if (!deleted) {
    log::Warnf("Unable to sync attachments for %v/%v: %v", action.Collection, action.GlobalID,
               deleted.error());
  }
  return deleted;
}

Status syncAllAttachments(const appstate::Snapshot& app) {
  // Without databases there is nothing to sync, which is a success here; the other functions fail
  // in that case.
  if (app.SyncDbs() == nullptr) return {};
  ASSIGN_OR_RETURN(const auto jobs, appstate::ReadJobList(app.store(), appstate::kActivatedJobs));
  // A job that fails at every start, its collection gone, would otherwise keep the jobs after it
  // from their new files for good: each is tried, and the first failure is answered.
  Status first_failure;
  for (const appdoc::CacheAction& job : jobs) {
    const Result<store::SyncResult> synced = syncattachments::SyncAttachments(
        *app.SyncDbs(), app.login().SyncConfig, job.Collection, job.GlobalID);
    if (!synced) {
      // A Status is true while it holds no error, so this keeps the first failure and drops later
      // ones.
      if (first_failure) first_failure = synced.error();
      continue;
    }
    // Only received files matter: without a download the instruction that was signed is unchanged
    // and its signature stands.
    if (synced->NumDownloads == 0) continue;
    log::Debugf("Removing signedInstruction from cache: %v", job);
    // Once the job is off this list it no longer counts as signed.
    const Status removed = app.env().jobLists.removeFromCache(
        app.store(), {.Name = appstate::kSignedInstructions, .RemoveFromCache = job});
    if (!removed && first_failure) first_failure = removed;
  }
  return first_failure;
}

}  // namespace ovra::appattachments
