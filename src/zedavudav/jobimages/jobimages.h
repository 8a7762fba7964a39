// The stored documents and photos of a silviculture job as the admin pages show them: its work
// order and forest-owner contract, the languages of a work order, and the geo-tagged photos of its
// end report and billing report (listed, added, removed, copied from one report to the other,
// exported as a geo-referenced zip). Also the photo loader that the reports use.
//
// Photos are attachments of an id derived from the job's: globalId + "-endreport" for the end
// report, + "-billing" for the billing report, the job's own for the other targets. Each holds a
// PBGeoJpg whose Tags name the measure collections it belongs to (none: all of the job's).
//
// Any thread may call these. Uploads and deletions in the bucket run in the background.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "devadav/state/snapshot.h"
#include "planner/planner/state.h"
#include "schema/messages/messages.h"

namespace ovra::jobimages {

// Larger images are refused, with a localized error.
inline constexpr size_t kMaxImageBytes = size_t{20} << 20;

std::string OwnerId(const svc::JobId& job, svc::ImageType target);

Result<svc::GetAttachmentResponse> GetWorkOrder(const appstate::Snapshot& app,
                                                const svc::JobId& job);
svc::GetWorkOrderLanguagesResponse GetWorkOrderLanguages(const planner::PlannerStatePtr& planner,
                                                         const svc::JobId& job);
Result<svc::GetAttachmentResponse> GetContract(const planner::PlannerStatePtr& planner,
                                               const svc::JobId& job);

Result<svc::GetImagesResponse> GetImageList(const appstate::Snapshot& app,
                                            const planner::PlannerStatePtr& planner,
                                            const svc::GetImageListRequest& request);
Result<svc::EmptyResponse> SaveImage(const appstate::Snapshot& app,
                                     const svc::SaveImageRequest& request);
svc::EmptyResponse RemoveImage(const appstate::Snapshot& app, const svc::ImageRequest& request);
Result<svc::EmptyResponse> CopyImage(const appstate::Snapshot& app,
                                     const planner::PlannerStatePtr& planner,
                                     const svc::CopyImageRequest& request);
Result<svc::GetAttachmentResponse> ExportGeoZip(const planner::PlannerStatePtr& planner,
                                                const svc::ImageRequest& request);

// The owner's photos in the collection that belong to the measure collection `tag` (all, when it
// is empty), scaled to `max_width` (0: as they are). An attachment that holds a bare picture
// rather than a PBGeoJpg is taken whatever its tags, with its file name as comment.
Result<std::vector<pb::PBGeoJpg>> getPBGeoJpgs(const appstate::Snapshot& app,
                                               std::string_view collection, std::string_view tag,
                                               std::string_view owner_id, int max_width);

// As a JPEG of quality 75 exactly `width` pixels wide, the height in proportion; the bytes as they
// are for a width of 0 or a picture that cannot be read or written.
std::string resizeImage(std::string bytes, int width);

}  // namespace ovra::jobimages
