/*
 * Keeps attachments and zip archives as objects in one bucket. Operations open a Client on the
 * shared Service and put a time limit on the caller's context. Attachment methods join the global
 * id and the file name with a slash, and the listings take the two apart again. A deletion is
 * first a metadata stamp, which FlagDeleted writes and DeletionTime reads back for List. Archives
 * are zipped to a temporary file, streamed from there into the bucket, and then removed from the
 * disk.
 */
#include "services/cloudstorage/bucket.h"

#include <algorithm>

#include "base/file/file.h"
#include "base/file/path.h"
#include "base/file/stream.h"
#include "base/http/url.h"
#include "base/log/failure.h"
#include "base/log/log.h"
#include "base/task/sleep.h"
#include "base/text/lists.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "services/cloudstorage/support_archive.h"

namespace ovra::cloudstorage {
namespace {

constexpr Duration kListTimeout = 60s;
constexpr Duration kListAllTimeout = 600s;
constexpr Duration kDeleteTimeout = 60s;
constexpr Duration kAttachmentTimeout = 3600s;
constexpr Duration kLocalFileTimeout = 300s;

constexpr int kListAttempts = 3;
constexpr int64_t kProgressStep = 64 << 10;

// More than a database row can hold.
constexpr int64_t kMaxAttachmentBytes = 1 << 30;

constexpr char kDeletedKey[] = "deleted";

// Checks nothing, because List needs the bare folder: "job" with an empty file name gives "job/".
std::string ObjectName(std::string_view global_id, std::string_view filename) {
  return text::Concat({global_id, "/", filename});
}

// For the methods that address one attachment. An empty part would give a name such as "/felt.jpg"
// or "job/", which List could not return as a file of a feature.
Result<std::string> AttachmentName(std::string_view global_id, std::string_view filename) {
  if (global_id.empty() || filename.empty()) return Errorf("globalID or filename missing");
  return ObjectName(global_id, filename);
}

// Fills in only what each caller has at hand. List and ListAll add the content type, List adds the
// deletion time, and Download adds the data.
BucketObject NewObject(std::string_view global_id, std::string_view filename,
                       const ObjectAttrs& attrs) {
  BucketObject object;
  object.GlobalID = global_id;
  object.Filename = filename;
  object.Created = attrs.Created;
  object.Updated = attrs.Updated;
  return object;
}

// A deletion time in the attributes themselves wins over the stamp. Without either, the result is
// the zero time, which callers read as "not deleted".
Time DeletionTime(const ObjectAttrs& attrs) {
  const auto stamp = attrs.Metadata.find(kDeletedKey);
  if (!oqtime::IsZero(attrs.Deleted) || stamp == attrs.Metadata.end()) return attrs.Deleted;
  const Result<int64_t> milliseconds = text::ParseInt(stamp->second);
  if (!milliseconds) {
    log::Errorf("Unable to parse attachment delete stamp value %v: %v", stamp->second,
                milliseconds.error());
  }
  // A stamp that cannot be parsed counts as 0, and 0 means not deleted, so a bad stamp leaves the
  // file visible and does not fail the whole listing.
  if (milliseconds.value_or(0) == 0) return oqtime::kZeroTime;
  const Time deleted = oqtime::FromUnixMilli(*milliseconds);
  log::Debugf("Server file listing %v is deleted on server attr at %v", attrs.Name, deleted);
  return deleted;
}

// The failure as it would read with the object's shown name in place of its stored one: the
// upload's address holds the name in its query, and the storage's answer may quote it. The failure
// stays its cause, by which its kind is told.
Error Showing(const Error& failure, const bucket::ObjectName& object_name) {
  if (object_name.stored == object_name.shown) return failure;
  // The escaped form can differ from the plain one, so each needs a pass of its own.
  std::string text = text::ReplaceAll(failure.text(), http::QueryEscape(object_name.stored),
                                      http::QueryEscape(object_name.shown));
  text = text::ReplaceAll(text, object_name.stored, object_name.shown);
  return Error(std::move(text), {failure});
}

// The temporary archive of an upload, which goes with this object.
class TempArchive {
 public:
  // Only the last part of the object's name is used, so the archive lies directly in temp_dir:
  // "a/b.zip" becomes "b.zip" there.
  TempArchive(std::string_view temp_dir, std::string_view object_name)
      : path_(file::JoinPath(temp_dir, file::SafeFileName(file::BaseName(object_name)))) {}
  // A copy would remove the file when it went away, while the first object still needed it.
  TempArchive(const TempArchive&) = delete;
  TempArchive& operator=(const TempArchive&) = delete;

  ~TempArchive() {
    // A destructor cannot return the failure, so it is only logged. The file may not exist, as
    // when zipping failed before creating it, and that is no reason for a warning.
    if (const Status removed = file::RemoveIfExists(path_); !removed) {
      log::Warnf("Failed to remove temp zip file: %v", removed.error());
    }
  }

  const std::string& path() const { return path_; }

 private:
  const std::string path_;
};

}  // namespace

std::string Bucket::String() const { return "gs://" + name_; }

// The limit runs on the service's clock, the same one that times the waits between list attempts.
// A caller that makes several requests with one result shares the time among them.
CancelContext Bucket::Limit(const Context& ctx, Duration timeout) const {
  return ctx.WithTimeout(timeout, service_->clock());
}

// Sets its limit anew on each call, so a retry gets the full timeout and not what the last attempt
// left over.
Result<std::vector<ObjectAttrs>> Bucket::ListOnce(const Context& ctx, std::string_view prefix,
                                                  Duration timeout) const {
  ASSIGN_OR_RETURN(const Client client, Client::Open(*service_));
  ASSIGN_OR_RETURN(auto listed, client.List(Limit(ctx, timeout), name_, prefix),
                   "bucket(%q).Objects", name_);
  return listed;
}

// Tries again only after errors that IsRetryableError accepts. The wait grows with the attempt:
// 500 ms after the first, 1 s after the second. A third such failure is returned wrapped, with the
// number of attempts.
Result<std::vector<ObjectAttrs>> Bucket::ListWithRetries(const Context& ctx,
                                                         std::string_view prefix) const {
  for (int attempt = 1;; ++attempt) {
    // Checked before each attempt, so that a caller who has given up causes no further request.
    RETURN_IF_ERROR(ctx.Err());
    Result<std::vector<ObjectAttrs>> listed = ListOnce(ctx, prefix, kListTimeout);
    // Success and lasting errors both leave here unchanged, so a caller can still tell the kind of
    // the error.
    if (listed || !IsRetryableError(listed.error())) return listed;

    const Duration wait = attempt * 500ms;
    log::Debugf("Retryable error on List attempt %d: %v, retrying in %v", attempt, listed.error(),
                wait);
    RETURN_IF_ERROR(task::Sleep(ctx, wait, service_->clock()));
    if (attempt == kListAttempts) {
      return Errorf("failed after %d attempts, last error: %w", attempt, listed.error());
    }
  }
}

Result<std::vector<BucketObject>> Bucket::List(const Context& ctx, std::string_view global_id,
                                               std::string_view prefix) const {
  // With the slash, an id does not get the objects of the ids that begin with it.
  const std::string folder = ObjectName(global_id, "");
  ASSIGN_OR_RETURN(const auto listed, ListWithRetries(ctx, ObjectName(global_id, prefix)));
  std::vector<BucketObject> objects;
  for (const ObjectAttrs& attrs : listed) {
    // Only the folder is cut off, not the prefix asked for: with id "job" and prefix "fe",
    // "job/felt.jpg" gives "felt.jpg". An object named just "job/" leaves nothing and is skipped.
    const std::string_view filename = text::TrimPrefix(attrs.Name, folder);
    if (filename.empty()) {
      log::Debugf("Found an empty filename %v in %v", attrs.Name, name_);
      continue;
    }
    BucketObject& object = objects.emplace_back(NewObject(global_id, filename, attrs));
    object.ContentType = attrs.ContentType;
    // Flagged objects stay in the result with this time set. A caller that wants only live files
    // must filter them out, as LatestObject does.
    object.Deleted = DeletionTime(attrs);
  }
  return objects;
}

Result<std::vector<BucketObject>> Bucket::ListAll(const Context& ctx) const {
  ASSIGN_OR_RETURN(const auto listed, ListOnce(ctx, "", kListAllTimeout));
  std::vector<BucketObject> objects;
  for (const ObjectAttrs& attrs : listed) {
    // Cuts at the first slash, so "job/a/b.jpg" is file "a/b.jpg" of "job". A name with no slash,
    // or with nothing after it, belongs to no feature.
    const text::CutResult name = text::Cut(attrs.Name, "/");
    if (name.after.empty()) {
      log::Debugf("Skipping object %v without globalID prefix in %v", attrs.Name, name_);
      continue;
    }
    objects.emplace_back(NewObject(name.before, name.after, attrs)).ContentType = attrs.ContentType;
  }
  return objects;
}

Result<model::Attachments> Bucket::SlimAttachmentsForGlobalID(
    const Context& ctx, std::string_view global_id, std::span<const std::string> filenames) {
  ASSIGN_OR_RETURN(auto objects, List(ctx, global_id));
  model::Attachments attachments;
  for (BucketObject& object : objects) {
    // An empty list of names means every file, not none.
    if (filenames.empty() || text::ContainsString(filenames, object.Filename)) {
      attachments.push_back(std::make_shared<BucketObject>(std::move(object)));
    }
  }
  return attachments;
}

Result<store::AttachmentPtr> Bucket::Download(const Context& ctx, std::string_view global_id,
                                              std::string_view filename) {
  ASSIGN_OR_RETURN(const std::string name, AttachmentName(global_id, filename));
  ASSIGN_OR_RETURN(const Client client, Client::Open(*service_));
  // One limit covers both requests, so reading the data gets what is left of the hour after the
  // attributes.
  const CancelContext limited = Limit(ctx, kAttachmentTimeout);

  const Result<ObjectAttrs> attrs = client.Attrs(limited, {name_, name});
  // Must come before the general error check below, which would turn a missing object into a
  // failure. Callers therefore have to tell null from an error.
  if (!attrs && attrs.error().Is(kObjectNotExist)) {
    log::Warnf("%v/%v does not exist on server", global_id, filename);
    return nullptr;
  }
  RETURN_IF_ERROR(attrs);
  if (attrs->Name.empty()) {
    return Errorf("unable to download %v %v, object missing attributes", global_id, filename);
  }
  auto object = std::make_shared<BucketObject>(NewObject(global_id, filename, *attrs));
  ASSIGN_OR_RETURN(object->Data, client.Read(limited, {name_, name},
                                             {.max_response_bytes = kMaxAttachmentBytes}));
  return object;
}

Result<std::optional<BucketObject>> Bucket::LatestObject(const Context& ctx,
                                                         std::string_view global_id,
                                                         std::string_view prefix) const {
  ASSIGN_OR_RETURN(auto objects, List(ctx, global_id, prefix));
  // A deleted object stays only to tell other devices of the deletion.
  std::erase_if(objects,
                [](const BucketObject& object) { return !oqtime::IsZero(object.Deleted); });
  // With nothing left, max_element would return the end, which must not be dereferenced. This also
  // covers a feature whose files are all flagged.
  if (objects.empty()) return std::nullopt;
  return *std::ranges::max_element(objects, {}, &BucketObject::Created);
}

Result<store::AttachmentPtr> Bucket::DownloadLatest(const Context& ctx, std::string_view global_id,
                                                    std::string_view prefix) {
  ASSIGN_OR_RETURN(const auto latest, LatestObject(ctx, global_id, prefix));
  if (!latest) return nullptr;
  // The listing holds no data, so the object is fetched by name in a second step. If it has gone
  // in the meantime, Download gives null, just as when nothing matched.
  return Download(ctx, latest->GlobalID, latest->Filename);
}

Result<std::optional<Time>> Bucket::LatestCreated(const Context& ctx, std::string_view global_id,
                                                  std::string_view prefix) {
  ASSIGN_OR_RETURN(const auto latest, LatestObject(ctx, global_id, prefix));
  if (!latest) return std::nullopt;
  return latest->Created;
}

Status Bucket::FlagDeleted(const Context& ctx, std::string_view global_id,
                           std::string_view filename) {
  ASSIGN_OR_RETURN(const std::string name, AttachmentName(global_id, filename));
  ASSIGN_OR_RETURN(const Client client, Client::Open(*service_));
  const CancelContext limited = Limit(ctx, kAttachmentTimeout);

  // The update below needs the metageneration, so the attributes have to be read first. Unlike in
  // Download, a missing object is an error here.
  ASSIGN_OR_RETURN(const ObjectAttrs attrs, client.Attrs(limited, {name_, name}), "object.Attrs");
  // Milliseconds since the epoch as decimal text, the form DeletionTime parses. The object's data
  // stays where it is.
  const std::string stamp = std::to_string(oqtime::EpochMs(service_->clock()));
  RETURN_IF_ERROR(
      client.SetMetadata(limited, {name_, name}, attrs.Metageneration, kDeletedKey, stamp),
      "delete(%q).Update", filename);
  return {};
}

Status Bucket::DeletePermanently(const Context& ctx, std::string_view global_id,
                                 std::string_view filename) {
  ASSIGN_OR_RETURN(const Client client, Client::Open(*service_));
  // Does not use AttachmentName, which refuses an empty file name. Here "job" alone names the
  // object "job", and with "a.jpg" it is "job/a.jpg".
  const std::string name =
      filename.empty() ? std::string(global_id) : ObjectName(global_id, filename);
  log::Debugf("Deleting attachments from %v/%v permanently", name_, name);
  return client.Delete(Limit(ctx, kDeleteTimeout), {name_, name});
}

// The times are those of the upload's own answer. Asking again could give the times of another
// device's later upload, which this device would then never fetch.
Result<store::AttachmentPtr> Bucket::WriteAttachment(const Context& ctx, std::string_view global_id,
                                                     std::string_view filename,
                                                     std::string_view data,
                                                     http::TransferOptions transfer) const {
  ASSIGN_OR_RETURN(const std::string name, AttachmentName(global_id, filename));
  ASSIGN_OR_RETURN(const Client client, Client::Open(*service_));
  const CancelContext limited = Limit(ctx, kAttachmentTimeout);
  ASSIGN_OR_RETURN(const ObjectAttrs attrs,
                   client.Write(limited, {name_, name}, data, std::move(transfer)));
  return std::make_shared<BucketObject>(NewObject(global_id, filename, attrs));
}

Result<store::AttachmentPtr> Bucket::Upload(const Context& ctx, std::string_view global_id,
                                            std::string_view filename, std::string_view data) {
  ASSIGN_OR_RETURN(auto stored, WriteAttachment(ctx, global_id, filename, data, {}));
  log::Debugf("Wrote %v bytes to %v in %v, reading attrs", data.size(),
              ObjectName(global_id, filename), name_);
  return stored;
}

Result<store::AttachmentPtr> Bucket::UploadWithProgress(
    const Context& ctx, std::string_view global_id, std::string_view filename,
    std::string_view data, const std::function<void(double)>& on_progress) {
  // The last position reported, kept between calls of the lambda. It only grows, so a position
  // that falls back is not reported twice.
  int64_t reported = 0;
  const auto report_whole_steps = [&](int64_t sent, int64_t total) {
    // Catches up step by step when one call covers several. With 150000 bytes in all, the reports
    // come at 65536, 131072 and 150000, even if the first call already says 150000. An empty
    // upload never enters the loop, so there is no division by zero.
    while (reported < total && sent >= std::min(reported + kProgressStep, total)) {
      reported = std::min(reported + kProgressStep, total);
      const double fraction = static_cast<double>(reported) / static_cast<double>(total);
      if (on_progress) on_progress(fraction);
      log::Debugf("Uploaded %d / %d bytes (%.2f%%)", reported, total, fraction * 100);
    }
  };
  ASSIGN_OR_RETURN(auto stored, WriteAttachment(ctx, global_id, filename, data,
                                                {.on_upload_progress = report_whole_steps}));
  log::Debugf("Upload complete: %v bytes to %v in %v", data.size(), ObjectName(global_id, filename),
              name_);
  return stored;
}

Status Bucket::UploadLocalFile(const Context& ctx, const bucket::ObjectName& object_name,
                               std::string_view path) {
  ASSIGN_OR_RETURN(const Client client, Client::Open(*service_));
  // Opened only to find an unreadable file before any upload starts and to return the file's own
  // error. The reader is closed after this if statement, and Write gets the path.
  if (const Result<file::Reader> readable = file::Reader::Open(path); !readable) {
    log::Warnf("Unable to open %v: %v", path, readable.error());
    return readable.error();
  }
  const Result<ObjectAttrs> stored =
      client.Write(Limit(ctx, kLocalFileTimeout), {name_, object_name.stored}, "",
                   {.upload_file = std::string(path)});
  if (!stored) {
    const Error& error = stored.error();
    // Tells an answer from the storage, a refusal or a missing bucket, from other failures. It
    // changes only the message, and the error is returned either way.
    const bool refused = error.As<Refusal>() != nullptr || error.Is(kBucketNotExist);
    return log::Failure(Showing(error, object_name), refused
                                                         ? "Unable to close client bucket"
                                                         : "Unable to copy local file into bucket");
  }
  log::Infof("Uploaded %v to %v in bucket %v", path, object_name.shown, name_);
  return {};
}

Result<std::string> Bucket::UploadArchive(const Context& ctx, const bucket::ObjectName& object_name,
                                          std::string_view path) {
  RETURN_IF_ERROR(UploadLocalFile(ctx, object_name, path), "failed to upload");
  // The address holds the stored name, since that is where the object lies. Log lines and failures
  // use the shown name instead.
  return Sprintf("gs://%s/%s", name_, object_name.stored);
}

Result<std::string> Bucket::ZipAndUploadDirectory(const Context& ctx, std::string_view source_dir,
                                                  std::string_view temp_dir,
                                                  const bucket::ObjectName& object_name,
                                                  const bucket::FileFilter& leave_out) {
  // Made before zipping, so that a half-written archive is removed when ZipDirectory fails. It
  // lives until the upload has returned, because the upload reads the file from disk.
  const TempArchive archive(temp_dir, object_name.shown);
  RETURN_IF_ERROR(ZipDirectory(ctx, source_dir, archive.path(), leave_out),
                  "failed to zip directory");
  return UploadArchive(ctx, object_name, archive.path());
}

Result<std::string> Bucket::ZipAndUploadFiles(const Context& ctx,
                                              std::span<const std::string> paths,
                                              std::string_view temp_dir,
                                              const bucket::ObjectName& object_name) {
  // As for a directory, this must outlive the upload. Only the archive is removed, not the files
  // in `paths`.
  const TempArchive archive(temp_dir, object_name.shown);
  RETURN_IF_ERROR(ZipFiles(ctx, paths, archive.path()), "failed to zip files");
  return UploadArchive(ctx, object_name, archive.path());
}

}  // namespace ovra::cloudstorage
