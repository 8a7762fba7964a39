#include "planner/mapimages/mapimages.h"

#include <algorithm>
#include <vector>

#include "base/error/kinds.h"
#include "base/log/failure.h"
#include "base/log/log.h"
#include "base/text/encoding.h"
#include "map/geojpg/archive.h"
#include "model/messages/geometries.h"
#include "schema/wire/wire.h"
#include "sync/attachments/local.h"
#include "sync/attachments/synced.h"

namespace ovra::planner {
namespace {

Result<model::Attachments> Listed(const PlannerStatePtr& state, std::string_view collection,
                                  std::string_view owner_id, std::string_view prefix) {
  if (!state->syncDbs) return Errorf("SyncDbs not initialized");
  return syncattachments::ListAttachments(*state->syncDbs, collection, owner_id, prefix);
}

// The map images among `attachments`, each with its file name as its id. PDF files are passed
// over unless `file_name` asks for one; one that does not decode fails the lot.
Result<pb::PBGeoJpgs> Decoded(const model::Attachments& attachments, std::string_view owner_id,
                              std::string_view file_name) {
  pb::PBGeoJpgs images;
  for (const auto& attachment : attachments) {
    const std::string name = attachment->GetFilename();
    if (attachment->GetData().empty()) {
      log::Errorf("Attachment missing data %v", name);
      continue;
    }
    if (name.ends_with("pdf") && !file_name.ends_with("pdf")) continue;
    Result<pb::PBGeoJpg> image = wire::Decode<pb::PBGeoJpg>(attachment->GetData());
    if (!image) {
      log::Errorf("Unable to parse PBGeoJpg %v/%v: %v", owner_id, name, image.error());
      return image.error();
    }
    image->set_id(name);
    log::Debugf("Fant lagret vedlegg @(%v,%v), %d bytes", image->lon(), image->lat(),
                image->bytes().size());
    *images.add_values() = *std::move(image);
  }
  return images;
}

const orgconfig::ConfigSyncCollections& SyncCollections(const PlannerState& state) {
  static const orgconfig::ConfigSyncCollections kNone;
  return state.orgConfig != nullptr ? state.orgConfig->sync().collections() : kNone;
}

// The image type of a template entry: what follows the file name's last ".", else "jpg".
std::string ImageType(std::string_view file_name) {
  const size_t dot = file_name.rfind('.');
  return dot == std::string_view::npos ? "jpg" : std::string(file_name.substr(dot + 1));
}

}  // namespace

Strings MapImageAttachmentFileNames(const PlannerStatePtr& state, std::string_view collection,
                                    std::string_view owner_id) {
  Result<model::Attachments> attachments = Listed(state, collection, owner_id, "");
  if (!attachments) {
    return {.Failure = Sprintf("Klarte ikke laste vedlegg %s: %s", collection,
                               attachments.error().text())};
  }
  Strings names;
  for (const auto& attachment :
       model::Filter(*std::move(attachments), model::AttachmentsFilter::kWithoutExtension)) {
    names.Add(attachment->GetFilename());
  }
  return names;
}

Result<pb::PBGeoJpgs> MapImageAttachmentsForHeadID(const PlannerStatePtr& state,
                                                   std::string_view collection,
                                                   std::string_view owner_id,
                                                   std::string_view file_name) {
  ASSIGN_OR_RETURN(const model::Attachments attachments,
                   Listed(state, collection, owner_id, file_name));
  log::Debugf("Found a total of %d attachments %v", attachments.size(), file_name);
  return Decoded(attachments, owner_id, file_name);
}

Result<pb::PBGeoJpgs> MapImagesOfFeature(const PlannerStatePtr& state, std::string_view collection,
                                         std::string_view owner_id) {
  ASSIGN_OR_RETURN(model::Attachments attachments, Listed(state, collection, owner_id, ""));
  return Decoded(model::Filter(std::move(attachments), model::AttachmentsFilter::kWithoutExtension),
                 owner_id, "");
}

Result<pb::PBGeoJpgs> MapImagesNamed(const PlannerStatePtr& state, std::string_view collection,
                                     std::string_view owner_id, std::string_view file_name) {
  // The listing takes a prefix: a longer name that begins like this one is another image, which
  // is not even decoded.
  ASSIGN_OR_RETURN(model::Attachments attachments, Listed(state, collection, owner_id, file_name));
  std::erase_if(attachments,
                [&](const auto& attachment) { return attachment->GetFilename() != file_name; });
  return Decoded(attachments, owner_id, file_name);
}

Result<std::optional<Time>> GetAttachmentDateModified(const PlannerStatePtr& state,
                                                      std::string_view collection,
                                                      std::string_view owner_id,
                                                      std::string_view file_name) {
  ASSIGN_OR_RETURN(const model::Attachments attachments,
                   Listed(state, collection, owner_id, file_name));
  // The listing takes a prefix: a longer name that begins like this one is another file, whose
  // time is not this one's.
  const auto named = std::ranges::find_if(
      attachments, [&](const auto& attachment) { return attachment->GetFilename() == file_name; });
  if (named == attachments.end()) {
    log::Errorf("Failed to get modified date from %v", file_name);
    return std::nullopt;
  }
  return (*named)->GetModified();
}

ByteResult MapImageAttachment(const PlannerStatePtr& state, std::string_view collection,
                              std::string_view owner_id, std::string_view file_name) {
  // The image of exactly that name, when there is one: an image whose name only begins like it is
  // another, older or broken as it may be. A name that is no image's is read as a prefix.
  Result<pb::PBGeoJpgs> images = MapImagesNamed(state, collection, owner_id, file_name);
  if (images && images->values().empty()) {
    images = MapImageAttachmentsForHeadID(state, collection, owner_id, file_name);
  }
  if (!images) return NewByteResultErr(images.error(), "Klarte ikke laste bilde");
  if (images->values().empty()) return NewByteResultMsg("Ukjent bilde %s", file_name);
  if (images->values_size() > 1) {
    log::Errorf("%v have multiple geojpgs, should not happen", file_name);
  }
  Result<std::string> encoded = wire::Encode(images->values(0));
  if (!encoded) return NewByteResultMsg("Unable to serialize proto %v", encoded.error());
  return {.Bytes = *std::move(encoded)};
}

BoolResult RemoveMapImageAttachment(const PlannerStatePtr& state, std::string_view collection,
                                    std::string_view owner_id, std::string_view file_name) {
  if (!state->syncDbs) {
    return NewBoolResultErr(Errorf("SyncDbs not initialized"), "Klarte ikke slette %s", file_name);
  }
  return NewBoolResultErr(
      syncattachments::DeleteAttachmentLocallyAndFromBucketAsync(
          state->syncDbs, SyncCollections(*state), collection, owner_id, file_name),
      "Klarte ikke slette %s", file_name);
}

BoolResult PersistMapImageAttachment(const PlannerStatePtr& state, std::string_view collection,
                                     std::string_view owner_id, std::string image,
                                     std::string_view file_name) {
  log::Debugf("Persisting %d map image bytes for file %v globalID %v", image.size(), file_name,
              owner_id);
  const auto failed = [&](const Error& error) {
    // The error first and the name second, as this message has always been written.
    return NewBoolResultErr(error, "Unable to insert attachment %v: %v", error, file_name);
  };
  if (!wire::Decode<pb::PBGeoJpg>(image)) {
    return failed(NewLocalizedError(
        {.Norwegian = "Kartbildet kan ikke leses", .English = "The map image cannot be read"}));
  }
  if (!state->syncDbs) return failed(Errorf("SyncDbs not initialized"));
  const Result<pb::PBAttachmentSlim> stored = syncattachments::CreateAttachmentThenSync(
      *state->syncDbs, SyncCollections(*state), collection, owner_id, file_name, std::move(image));
  if (!stored) return failed(stored.error());
  return {.Success = true};
}

Result<std::vector<Value>> mapImageAttachmentHtmlForHeadId(const PlannerStatePtr& state,
                                                           std::string_view collection,
                                                           std::string_view owner_id) {
  ASSIGN_OR_RETURN(const model::Attachments attachments, Listed(state, collection, owner_id, ""));
  std::vector<Value> entries;
  for (const auto& attachment :
       model::Filter(attachments, model::AttachmentsFilter::kWithoutExtension)) {
    if (attachment->GetData().empty()) continue;
    const std::string name = attachment->GetFilename();
    Result<pb::PBGeoJpg> image = wire::Decode<pb::PBGeoJpg>(attachment->GetData());
    if (!image) return log::Failure(image.error(), "Feil ved utpakking av geojpg (reinstall app?)");
    // The comment is what the user typed, names and phone numbers perhaps.
    log::Debugf("HeadID %v col %v found map image %v with comment %v", owner_id, collection, name,
                "<redacted>");
    entries.emplace_back(ValueMap{
        {"image",
         Value("data:image/" + ImageType(name) + ";base64," + text::Base64Encode(image->bytes()))},
        {"comment", Value(image->comment())},
    });
  }
  if (entries.empty()) return Errorf("kartutsnitt/bilde må angis");
  return entries;
}

ByteResult ZippedGeoJpgArchive(const PlannerStatePtr& state, std::string_view owner_id,
                               std::string_view collection, std::string_view file_name,
                               std::string_view tag) {
  log::Debugf("GeoRefZipArchives_PBFiles(globalID: %v, collection: %v, filename: %v)", owner_id,
              collection, file_name);
  Result<pb::PBGeoJpgs> images = MapImagesNamed(state, collection, owner_id, file_name);
  if (!images) return NewByteResultErr(images.error(), "Lasting av kartvedlegg feilet");
  if (images->values().empty()) {
    return internal::ByteFailure(Sprintf("Fant ikke vedlegg med navn %s", file_name));
  }
  if (images->values_size() > 1) {
    log::Errorf("Multiple filenames found for %v %v: %v", owner_id, collection,
                images->values_size());
  }
  const pb::PBGeoJpg& image = images->values(0);
  if (!tag.empty() && !model::HasTag(image, tag)) return {};
  Result<std::string> zip = geojpg::GeoJpgZipArchive(image, file_name);
  if (!zip) return NewByteResultErr(zip.error(), "Klarte ikke opprette georeferert bilde");
  return {.Bytes = *std::move(zip)};
}

}  // namespace ovra::planner
