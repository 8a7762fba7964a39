/*
 * Picks the bucket, the temporary folder and the object name for a support archive, and leaves
 * packing and sending to the upload target. Folder uploads go through a single flight, so callers
 * at the same time share one archive. Both calls for selected files meet in UploadFiles, where a
 * permit makes them take turns; folder uploads don't wait for it. The filter for secrets belongs
 * to the folder upload, which gathers its files itself. Archive names take their time from the
 * injected clock, in the device's location.
 */
#include "sync/registry/support_uploads.h"

#include <algorithm>
#include <utility>

#include "base/crypto/random.h"
#include "base/file/environment.h"
#include "base/file/path.h"
#include "base/oqtime/device_location.h"
#include "base/oqtime/layout.h"
#include "base/secrets/secret_store.h"
#include "base/settings/settings.h"
#include "base/text/oqstring.h"
#include "base/text/unicode.h"

namespace ovra::syncdbs {
namespace {

// The proxy's store holds the login token, and the upload queue kept across a logout the field
// boxes' passwords. A name that merely contains one of these is a journal, a copy or a file that is
// still being written.
constexpr std::string_view kSecretNames[] = {"cache.db", secrets::kKeyFileName, "credential",
                                             "upload_queue_3"};
// Compared with the end of the name only: "tls.pem" matches ".pem", while "pem.txt" doesn't.
constexpr std::string_view kSecretExtensions[] = {".key", ".pem", ".p12", ".pfx"};

// These files can have any name, so the settings and the environment are asked on each call. Only
// base names are compared, with case, so a file of the same name in a subfolder matches too.
bool IsConfiguredSecret(std::string_view name) {
  const std::string configured[] = {GetSettings().Storage.CredentialsFile.value(),
                                    file::GetEnv(kSettingsFileVariable)};
  return std::ranges::any_of(configured,
                             [&](const std::string& path) { return file::BaseName(path) == name; });
}

// Looks at the base name and not at the folders above it. "test/Cache.DB-wal" becomes
// "cache.db-wal", which contains "cache.db", and is left out.
bool HoldsSecrets(std::string_view path) {
  const std::string name = file::BaseName(path);
  // Must come before the lists: "ABCredentials.sync.db" contains "credential" and would otherwise
  // be missing from the archive.
  if (name.contains(".sync.db")) return false;  // Whatever the collection is called.
  const std::string lower = text::ToLowerAscii(name);
  return std::ranges::any_of(kSecretNames, [&](auto part) { return lower.contains(part); }) ||
         std::ranges::any_of(kSecretExtensions, [&](auto end) { return lower.ends_with(end); }) ||
         IsConfiguredSecret(name);
}

std::string_view BucketName(bool prod) { return prod ? "oqsession" : "oqsession-test"; }

// Beside the working folder, so that no archive is packed into another.
Result<std::string> ArchiveFolder(std::string_view working_dir) {
  if (working_dir.empty()) return Errorf("workingDir not set");
  // Cleaned first, since a trailing slash could make DirName answer the working folder itself:
  // "/data/dbs/" becomes "/data/dbs", and then "/data".
  return file::DirName(file::CleanPath(working_dir));
}

}  // namespace

// The clock is kept by reference and must outlive this object.
SupportUploads::SupportUploads(std::shared_ptr<bucket::SessionUploadTargetProvider> targets,
                               std::string working_dir, std::string client_id, const Clock& clock)
    : targets_(std::move(targets)),
      working_dir_(std::move(working_dir)),
      client_id_(std::move(client_id)),
      clock_(clock) {}

Result<std::string> SupportUploads::UploadSyncDbsToBucket(std::string_view prefix, bool prod) {
  // The key is the same for every prefix and bucket, so a caller who joins gets the address of the
  // archive already under way. The upload runs with an empty context, as no single caller's
  // deadline should end what others share.
  return folder_upload_.Do("upload-syncdbs", [&]() -> Result<std::string> {
    ASSIGN_OR_RETURN(const std::string temp_dir, ArchiveFolder(working_dir_));
    return targets_->SessionUploadTarget(BucketName(prod))
        ->ZipAndUploadDirectory({}, working_dir_, temp_dir, ObjectName(prefix, Naming::kByClientId),
                                HoldsSecrets);
  });
}

Result<std::string> SupportUploads::UploadSelectedFilesToBucket(
    std::string_view prefix, bool prod, std::span<const std::string> paths) {
  return UploadFiles({}, prefix, Naming::kByClientId, prod, paths);
}

// The caller's context limits both the wait for a turn and the upload.
Result<std::string> SupportUploads::UploadSelectedFilesToBucketWithoutClientID(
    const Context& ctx, std::string_view prefix, bool prod, std::span<const std::string> paths) {
  return UploadFiles(ctx, prefix, Naming::kByUuid, prod, paths);
}

Result<std::string> SupportUploads::UploadFiles(const Context& ctx, std::string_view prefix,
                                                Naming naming, bool prod,
                                                std::span<const std::string> paths) {
  // The permit lasts until the return, so it covers packing as well as sending. If the context
  // ends during the wait, nothing has been packed.
  ASSIGN_OR_RETURN(const task::Semaphore::Permit turn, selected_files_gate_.Acquire(ctx));
  ASSIGN_OR_RETURN(const std::string temp_dir, ArchiveFolder(working_dir_));
  return targets_->SessionUploadTarget(BucketName(prod))
      ->ZipAndUploadFiles(ctx, paths, temp_dir, ObjectName(prefix, naming));
}

// Support finds an archive by the whole client id, but the log shows it as every line does.
bucket::ObjectName SupportUploads::ObjectName(std::string_view prefix, Naming naming) const {
  // Read once, so that the month and the stamp agree even when a month ends in between: 23:59:59
  // on 31 January gives "2026-01" and "20260131-235959".
  const Time now = clock_.Now();
  const std::string month = oqtime::Format(now, "2006-01", oqtime::DeviceLocation());
  const std::string stamp = oqtime::Format(now, "20060102-150405", oqtime::DeviceLocation());
  if (naming == Naming::kByUuid) {
    std::string name = Sprintf("%s/%s-%s-%s.zip", month, prefix, stamp, crypto::NewUuid());
    return {.stored = name, .shown = name};
  }
  const auto named = [&](std::string_view client_id) {
    return Sprintf("%s/%s-%s-%s.zip", month, prefix, client_id, stamp);
  };
  // The client id "4791234567_ab12_stg" is shown as "*_ab12_stg"; the rest of the two names is
  // equal.
  return {.stored = named(client_id_), .shown = named(text::ClientIdForLog(client_id_))};
}

}  // namespace ovra::syncdbs
