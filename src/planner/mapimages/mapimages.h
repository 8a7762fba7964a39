// Map images: geo-referenced JPEG cut-outs of the map (a PBGeoJpg each) kept as attachments of the
// job or order they belong to. A map image's file name holds no "."; that tells them from the
// feature's documents. Here: listing them, reading, storing and removing them, their modification
// time, their entries for templates, and one as a zip archive for a desktop GIS. A file name given
// selects the attachments whose names begin with it. Any thread may call these.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/oqtime/time.h"
#include "base/value/value.h"
#include "planner/planner/env.h"
#include "planner/planner/results.h"
#include "schema/messages/messages.h"

namespace ovra::planner {

// The file names of the feature's map images, in listing order.
Strings MapImageAttachmentFileNames(const PlannerStatePtr& state, std::string_view collection,
                                    std::string_view owner_id);

// The images of the attachments named by `file_name` (all when empty), each with its file name as
// its id; PDF attachments are passed over unless a PDF is asked for. One that does not decode
// fails the whole call.
Result<pb::PBGeoJpgs> MapImageAttachmentsForHeadID(const PlannerStatePtr& state,
                                                   std::string_view collection,
                                                   std::string_view owner_id,
                                                   std::string_view file_name);

// The feature's map images only, those whose names hold no ".", each with its file name as its
// id: a photo or document kept beside them is left alone. One that does not decode fails the call.
Result<pb::PBGeoJpgs> MapImagesOfFeature(const PlannerStatePtr& state, std::string_view collection,
                                         std::string_view owner_id);

// As MapImageAttachmentsForHeadID, of the attachments named exactly `file_name`: a name that
// begins another's (kart1, kart12) reads only its own, and the other is not even decoded.
Result<pb::PBGeoJpgs> MapImagesNamed(const PlannerStatePtr& state, std::string_view collection,
                                     std::string_view owner_id, std::string_view file_name);

// Of the attachment named exactly `file_name`; none, logged, when there is no such attachment.
Result<std::optional<Time>> GetAttachmentDateModified(const PlannerStatePtr& state,
                                                      std::string_view collection,
                                                      std::string_view owner_id,
                                                      std::string_view file_name);

// The image of exactly that name, else the one whose name begins with it (the first, logged, when
// it begins several), encoded.
// Fails with "Klarte ikke laste bilde. ERROR", or "Ukjent bilde NAME" when none matches.
ByteResult MapImageAttachment(const PlannerStatePtr& state, std::string_view collection,
                              std::string_view owner_id, std::string_view file_name);

// Flags the attachment deleted and removes it here and from the bucket in the background. Fails
// with "Klarte ikke slette NAME. ERROR" when it cannot be flagged.
BoolResult RemoveMapImageAttachment(const PlannerStatePtr& state, std::string_view collection,
                                    std::string_view owner_id, std::string_view file_name);

// Stores an encoded PBGeoJpg as the attachment `file_name` and waits for its sync with the
// bucket. Bytes that are no map image are refused before anything is stored, for one such
// attachment would spoil every listing of the feature's images.
BoolResult PersistMapImageAttachment(const PlannerStatePtr& state, std::string_view collection,
                                     std::string_view owner_id, std::string image,
                                     std::string_view file_name);

// The feature's map images for a template: each a map of "image", a data URL of the JPEG, and
// "comment". Fails with "kartutsnitt/bilde må angis" when there is none.
Result<std::vector<Value>> mapImageAttachmentHtmlForHeadId(const PlannerStatePtr& state,
                                                           std::string_view collection,
                                                           std::string_view owner_id);

// A zip of the image of exactly that name with its world and projection files. A tag that the image
// lacks gives an empty result without failure; an empty tag filters nothing.
ByteResult ZippedGeoJpgArchive(const PlannerStatePtr& state, std::string_view owner_id,
                               std::string_view collection, std::string_view file_name,
                               std::string_view tag);

}  // namespace ovra::planner
