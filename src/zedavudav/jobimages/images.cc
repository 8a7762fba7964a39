// The photos of a job's end report and billing report.
#include <algorithm>

#include "base/crypto/random.h"
#include "base/error/kinds.h"
#include "base/image/codec.h"
#include "base/log/log.h"
#include "planner/mapimages/mapimages.h"
#include "schema/json/message_json.h"
#include "schema/wire/wire.h"
#include "sync/attachments/local.h"
#include "sync/attachments/synced.h"
#include "zedavudav/answers/answers.h"
#include "zedavudav/jobimages/jobimages.h"

namespace ovra::jobimages {
namespace {

// A job id without its global id names no job: its photos would go to an owner that every such
// request shares ("-endreport", "-billing"), and be listed and copied for the next of them.
template <class Request>
Status RequireJob(const Request& request) {
  // An unset job id and one with an empty global id get the same error. Callers run this before
  // OwnerId, which would build an owner from the empty id without complaint.
  if (!request.has_jobid() || request.jobid().globalid().empty()) return Errorf("missing jobId");
  return {};
}

// Compares whole tags, so a tag that merely begins with the wanted name does not match.
bool HasTag(const pb::PBGeoJpg& image, std::string_view tag) {
  return std::ranges::find(image.tags(), tag) != image.tags().end();
}

Error TooLarge() {
  return NewLocalizedError({"Fila er for stor (over 20 MB)", "The file is too large (over 20 MB)"});
}

// The photo of that name. Older versions stored a photo as the bare picture: that is listed as it
// is, as the reports take it, and so is not lost from the list with every other photo of the job.
// Whatever else does not decode fails the list.
Result<pb::PBGeoJpgs> PhotosNamed(const syncdbs::SyncDbs& dbs,
                                  const planner::PlannerStatePtr& planner,
                                  const std::string& collection, const std::string& owner,
                                  const std::string& name) {
  // The decoding lookup comes first, and an empty success is returned as it is. Only its failure
  // leads to the raw attachments below.
  Result<pb::PBGeoJpgs> images = planner::MapImagesNamed(planner, collection, owner, name);
  if (images) return images;
  const Result<model::Attachments> files =
      syncattachments::ListAttachments(dbs, collection, owner, name);
  // If the raw files cannot be listed either, the first error is the one reported.
  if (!files) return images;
  for (const auto& file : *files) {
    if (file->GetFilename() != name) continue;
    // Neither a PBGeoJpg nor a known picture format: leaving the loop returns the decoding error
    // from above.
    if (image::DetectFormat(file->GetData()) == image::Format::kUnknown) break;
    log::Warnf("GetImageList: %v holds a bare picture", name);
    pb::PBGeoJpgs bare;
    pb::PBGeoJpg& photo = *bare.add_values();
    // The file name serves as id. No tags are set, so the measure filter in GetImageList lets the
    // photo through.
    photo.set_id(name);
    photo.set_bytes(file->GetData());
    return bare;
  }
  return images;
}

}  // namespace

// Saving, listing, removing and exporting all find their photos through this mapping, so a changed
// suffix would cut off the photos already stored. Global id "job-7" gives "job-7-endreport",
// "job-7-billing", or plain "job-7" for the other targets.
std::string OwnerId(const svc::JobId& job, svc::ImageType target) {
  switch (target) {
    case svc::EndReport_:
      return job.globalid() + "-endreport";
    case svc::BillingReport_:
      return job.globalid() + "-billing";
    default:
      return job.globalid();
  }
}

Result<svc::GetImagesResponse> GetImageList(const appstate::Snapshot& app,
                                            const planner::PlannerStatePtr& planner,
                                            const svc::GetImageListRequest& request) {
  JSONDump(request, "GetImageList");
  RETURN_IF_ERROR(RequireJob(request));
  const svc::JobId& job = request.jobid();
  const std::string owner = OwnerId(job, request.target());
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, app.RequireSyncDbs());
  // The sync comes before the names are read, so that what it brings in can be listed. If it
  // fails, the whole request fails.
  RETURN_IF_ERROR(
      syncattachments::SyncAttachments(*dbs, app.login().SyncConfig, job.collection(), owner));

  const planner::Strings names =
      planner::MapImageAttachmentFileNames(planner, job.collection(), owner);
  if (!names.Failure.empty()) return Error(names.Failure);
  svc::GetImagesResponse response;
  for (const std::string& name : names.Values) {
    // By its whole name: one that begins another's (bilde1, bilde12) must not show the other.
    ASSIGN_OR_RETURN(pb::PBGeoJpgs images,
                     PhotosNamed(*dbs, planner, job.collection(), owner, name));
    // A name without a photo costs only its own entry, whereas an error from PhotosNamed ends the
    // whole list.
    if (images.values().empty()) {
      log::Errorf("GetImageList: Empty image for %v", name);
      continue;
    }
    pb::PBGeoJpg& image = *images.mutable_values(0);
    // For the measure UMPPlantingGeom, a photo tagged only UMPUngskogpleieGeom is passed over,
    // while one tagged with both, or with nothing, is listed.
    if (!image.tags().empty() && !HasTag(image, job.subcollection())) continue;
    Result<std::optional<Time>> modified =
        planner::GetAttachmentDateModified(planner, job.collection(), owner, name);
    // Two cases end here: the lookup failed, or it worked and found no attachment. The log tells
    // them apart, and the photo is left out because an entry needs its time.
    if (!modified || !*modified) {
      log::Errorf("GetImageList: Failed to get modified date from %v %v", name,
                  modified ? "no attachment" : modified.error().text());
      continue;
    }
    // The photo is moved out of images below, so the tests that read it have to come before this
    // point.
    svc::GeoImage& listed = *response.add_images();
    *listed.mutable_pbgeojpg() = std::move(image);
    listed.set_modifieddateasepochseconds(oqtime::ToUnix(**modified));
  }
  return response;
}

Result<svc::EmptyResponse> SaveImage(const appstate::Snapshot& app,
                                     const svc::SaveImageRequest& request) {
  RETURN_IF_ERROR(RequireJob(request));
  const svc::JobId& job = request.jobid();
  pb::PBGeoJpg image = request.image();
  // Without a measure the photo stays untagged, and so belongs to all of the job's measures.
  if (!job.subcollection().empty() && !HasTag(image, job.subcollection())) {
    image.add_tags(job.subcollection());
  }
  ASSIGN_OR_RETURN(std::string bytes, wire::Encode(image));
  // The limit applies to the encoded message, with tags and other fields, not to the picture
  // alone. Exactly 20,971,520 bytes still pass; one more is refused before anything is stored.
  if (bytes.size() > kMaxImageBytes) return TooLarge();
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, app.RequireSyncDbs());
  RETURN_IF_ERROR(syncattachments::CreateAttachmentThenSyncAsync(
      dbs, app.login().SyncConfig, job.collection(), OwnerId(job, request.target()),
      request.filename(), std::move(bytes)));
  return answers::Success();
}

svc::EmptyResponse RemoveImage(const appstate::Snapshot& app, const svc::ImageRequest& request) {
  // The lambda gives the error macros a Status to return, which the function itself cannot do as
  // it returns a plain response. Every failure inside thus ends in the one alert below.
  const Status removed = [&]() -> Status {
    RETURN_IF_ERROR(RequireJob(request));
    const svc::JobId& job = request.jobid();
    ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, app.RequireSyncDbs());
    return syncattachments::DeleteAttachmentLocallyAndFromBucketAsync(
        dbs, app.login().SyncConfig, job.collection(), OwnerId(job, request.target()),
        request.filename());
  }();
  if (!removed) return answers::Alert(app, removed.error());
  return answers::Success();
}

// Works through GetImageList and SaveImage, so their rules hold for copies too: only the measure's
// photos and the untagged ones are taken, the size limit applies, and an untagged photo is tagged
// with the request's measure when it has one.
Result<svc::EmptyResponse> CopyImage(const appstate::Snapshot& app,
                                     const planner::PlannerStatePtr& planner,
                                     const svc::CopyImageRequest& request) {
  RETURN_IF_ERROR(RequireJob(request));
  svc::GetImageListRequest list;
  *list.mutable_jobid() = request.jobid();
  list.set_target(request.fromtarget());
  ASSIGN_OR_RETURN(svc::GetImagesResponse images, GetImageList(app, planner, list));
  int failed = 0;
  for (svc::GeoImage& listed : *images.mutable_images()) {
    svc::SaveImageRequest save;
    // A fresh name for file and id keeps a copy from replacing a photo of the same name in the
    // target. It also means that copying twice gives two sets.
    const std::string name = crypto::NewUuid();
    *save.mutable_image() = std::move(*listed.mutable_pbgeojpg());
    save.mutable_image()->set_id(name);
    *save.mutable_jobid() = request.jobid();
    save.set_filename(name);
    save.set_target(request.totarget());
    // A failed save is counted and the loop goes on, so one bad photo does not hold back those
    // after it.
    Result<svc::EmptyResponse> saved = SaveImage(app, save);
    if (!saved) {
      log::Errorf("failed to copy images: %v", saved.error());
      ++failed;
    } else if (!saved->success()) {
      log::Errorf("failed to copy images");
      ++failed;
    }
  }
  // The others are copied; the user is told that the report lacks some.
  if (failed > 0) {
    // The loop moved contents out of the list's entries but removed none, so images_size() is
    // still the number of photos tried. One refused photo of two gives "1 of 2".
    return NewLocalizedErrf("%v av %v bilder kunne ikke kopieres",
                            "%v of %v photos could not be copied", failed, images.images_size());
  }
  return answers::Success();
}

Result<svc::GetAttachmentResponse> ExportGeoZip(const planner::PlannerStatePtr& planner,
                                                const svc::ImageRequest& request) {
  RETURN_IF_ERROR(RequireJob(request));
  const svc::JobId& job = request.jobid();
  const planner::ByteResult zip = planner::ZippedGeoJpgArchive(
      planner, OwnerId(job, request.target()), job.collection(), request.filename(), "");
  if (!zip.Failure.empty()) return Error(zip.Failure);
  svc::GetAttachmentResponse response;
  response.set_data(zip.Bytes);
  response.set_filename(request.filename());
  return response;
}

// Unlike GetImageList, this runs no sync of its own and takes the finished owner id rather than a
// job and target. It reads each attachment once and decodes it here.
Result<std::vector<pb::PBGeoJpg>> getPBGeoJpgs(const appstate::Snapshot& app,
                                               std::string_view collection, std::string_view tag,
                                               std::string_view owner_id, int max_width) {
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, app.RequireSyncDbs());
  ASSIGN_OR_RETURN(const model::Attachments attachments,
                   syncattachments::ListAttachments(*dbs, collection, owner_id));
  std::vector<pb::PBGeoJpg> images;
  for (const auto& attachment : attachments) {
    const std::string& data = attachment->GetData();
    // In the protobuf encoding, zero bytes are a valid message with no field set, so an empty
    // attachment has to be caught before decoding or it could become a photo without a picture.
    if (data.empty()) {
      log::Warnf("Found empty attachment: %v", attachment->GetFilename());
      continue;
    }
    Result<pb::PBGeoJpg> image = wire::Decode<pb::PBGeoJpg>(data);
    if (image) {
      // An empty tag switches the filter off, so tagged photos of every measure are taken.
      if (!tag.empty() && !image->tags().empty() && !HasTag(*image, tag)) continue;
      image->set_bytes(resizeImage(std::move(*image->mutable_bytes()), max_width));
      images.push_back(*std::move(image));
      continue;
    }
    log::Warnf("Unable to unmarshal attachment %v: %v, trying png directly",
               attachment->GetFilename(), image.error());
    // Whatever does not decode is taken as a picture, without a format check. The id is the
    // attachment's global id, which is the owner's, so several bare pictures of one owner share
    // it; the comment tells them apart.
    pb::PBGeoJpg raw;
    raw.set_id(attachment->GetGlobalID());
    raw.set_comment(attachment->GetFilename());
    raw.set_bytes(resizeImage(data, max_width));
    images.push_back(std::move(raw));
  }
  return images;
}

// Every failure returns the original bytes, so callers get something to show and need no error
// path, but they cannot count on the format or the width of the result.
std::string resizeImage(std::string bytes, int width) {
  // Zero skips decoding altogether, so a PNG stays a PNG.
  if (width == 0) return bytes;
  Result<image::Image> decoded = image::Decode(bytes);
  if (!decoded) {
    log::Warnf("Unable to resize image: %v", decoded.error());
    return bytes;
  }
  // Also scales up: a 300 by 100 picture at width 600 becomes 600 by 200.
  Result<image::Image> scaled = image::ResizeToWidth(*decoded, width);
  if (!scaled) {
    log::Warnf("Unable to resize image: %v", scaled.error());
    return bytes;
  }
  Result<std::string> encoded = image::EncodeJpeg(*scaled, 75);
  if (!encoded) {
    log::Warnf("Unable to encode resized jpg: %v", encoded.error());
    return bytes;
  }
  return *std::move(encoded);
}

}  // namespace ovra::jobimages
