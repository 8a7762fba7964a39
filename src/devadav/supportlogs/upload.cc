/*
 * Uploads redacted copies of the host's log files under a ticket reference.
 * uploadSupportLogPathsWithContext leads: the originals are checked and read into memory, their
 * redacted texts are written to a private folder with a random name, and only the paths of those
 * copies go to the uploader. The folder is removed when that function returns, whether the upload
 * succeeded or not. The entry points turn the outcome into a success or failure text, and one of
 * them ties the upload to an operation id by which it can be cancelled.
 */
#include "devadav/supportlogs/upload.h"

#include <utility>
#include <vector>

#include "base/crypto/random.h"
#include "base/file/file.h"
#include "base/file/path.h"
#include "base/log/log.h"
#include "devadav/supportlogs/log_files.h"
#include "devadav/supportlogs/redaction.h"

namespace ovra::supportlogs {
namespace {

Error supportLogUploadError(std::string_view message, const Error& cause) {
  return Errorf("%s. %w", message, cause);
}

// Names a folder for the copies, and removes it when it goes.
class CopiesFolder {
 public:
  // Only chooses the name; sanitizedSupportLogCopies makes the folder. The random part keeps two
  // uploads at a time from sharing a folder that the first to finish would remove.
  explicit CopiesFolder(std::string_view working_dir)
      : path_(file::JoinPath(working_dir,
                             "ovragis-support-logs-" + crypto::RandomAlphanumeric(16))) {}
  // A second object with the same path would remove the folder while the first still needs it.
  CopiesFolder(const CopiesFolder&) = delete;
  CopiesFolder& operator=(const CopiesFolder&) = delete;
  ~CopiesFolder() {
    // A destructor has no way to answer an error, so a failed removal is only logged and does not
    // change the outcome of the upload.
    if (const Status removed = file::RemoveAll(path_); !removed) {
      log::Warnf("Unable to remove the redacted support logs: %v", removed.error());
    }
  }

  const std::string& path() const { return path_; }

 private:
  const std::string path_;
};

// Answers the paths of the copies.
Result<std::vector<std::string>> sanitizedSupportLogCopies(const CopiesFolder& folder,
                                                           std::vector<validatedSupportLog> logs) {
  RETURN_IF_ERROR(file::MakeDirs(folder.path(), file::Access::kOwnerOnly),
                  "create private support log directory");
  std::vector<std::string> paths;
  size_t total = 0;
  for (size_t position = 0; position < logs.size(); ++position) {
    const std::string redacted = Redact(std::move(logs[position].contents));
    // Checked again because redaction can lengthen a text: a value of one character becomes the
    // ten of "[REDACTED]".
    if (redacted.size() > kMaxFileBytes) {
      return Errorf("redacted support log %d exceeds the per-file size limit", position);
    }
    total += redacted.size();
    if (total > kMaxTotalBytes) return Errorf("redacted support logs exceed the total size limit");

    // The position keeps two logs of the same name from different folders apart, as in
    // "00-vozuvarora-support.log" and "01-vozuvarora-support.log".
    paths.push_back(
        file::JoinPath(folder.path(), Sprintf("%02d-%s", position, logs[position].name)));
    RETURN_IF_ERROR(file::WriteFile(paths.back(), redacted, file::Access::kOwnerOnly),
                    "write redacted support log %d", position);
  }
  return paths;
}

// The same text goes to the log and to the host, so a failure can be traced from either side.
results::StringResult supportLogUploadResult(Result<std::string> reference) {
  if (reference) return {.Success = *std::move(reference)};
  log::Warn(reference.error().text());
  return {.Failure = reference.error().text()};
}

}  // namespace

Result<std::string> uploadSupportLogPathsWithContext(const Context& ctx,
                                                     const appstate::Snapshot& app,
                                                     std::string_view ticket,
                                                     std::span<const std::string> paths) {
  // An upload that was cancelled before it began reads no file.
  RETURN_IF_ERROR(ctx.Err());
  // The uploader is reached through the sync databases, so without them there is nothing to send
  // with.
  if (app.SyncDbs() == nullptr) {
    return Errorf("Support log upload is unavailable before sync initialization");
  }
  auto logs = validatedSupportLogs(ticket, paths);
  if (!logs) return supportLogUploadError("Invalid support log upload", logs.error());

  // Has to outlive the upload below, which reads the copies from disk. Every return from here on
  // removes them.
  const CopiesFolder folder(app.env().WorkingDir);
  const auto copies = sanitizedSupportLogCopies(folder, *std::move(logs));
  if (!copies) return supportLogUploadError("Unable to prepare support logs", copies.error());

  auto reference = app.SyncDbs()->Uploads().UploadSelectedFilesToBucketWithoutClientID(
      ctx, Sprintf("%s-support-%s", app.config().AppName, ticket), app.config().Prod, *copies);
  if (!reference) return supportLogUploadError("Unable to upload support logs", reference.error());
  return reference;
}

// Runs with an empty context, so no operation id can cancel it.
results::StringResult UploadSupportLogs(const appstate::Snapshot& app, std::string_view ticket,
                                        const results::Strings& paths) {
  return supportLogUploadResult(uploadSupportLogPathsWithContext({}, app, ticket, paths.Values));
}

results::StringResult UploadSupportLogsWithOperationID(const appstate::Snapshot& app,
                                                       std::string_view operation_id,
                                                       std::string_view ticket,
                                                       const results::Strings& paths) {
  // Held in a local until the upload has returned, because the upload works with its context.
  // CancelSupportLogUpload refers to it by the same id.
  const auto operation = app.env().supportLogUploads.Begin(operation_id);
  return supportLogUploadResult(
      uploadSupportLogPathsWithContext(operation.context(), app, ticket, paths.Values));
}

void CancelSupportLogUpload(const appstate::Snapshot& app, std::string_view operation_id) {
  app.env().supportLogUploads.Cancel(operation_id);
}

}  // namespace ovra::supportlogs
