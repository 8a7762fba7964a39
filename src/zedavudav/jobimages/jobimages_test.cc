#include "zedavudav/jobimages/jobimages.h"

#include <gmock/gmock.h>

#include <chrono>
#include <map>

#include "base/image/codec.h"
#include "schema/wire/wire.h"
#include "sync/attachments/local.h"
#include "testing/app/app.h"
#include "testing/check/check.h"

namespace ovra::jobimages {
namespace {

using fixture::kJobs;
using ::testing::ElementsAre;

std::string Png(int width, int height) {
  return image::EncodePng(image::Image(width, height, {10, 120, 30, 255})).value();
}

int WidthOf(const std::string& bytes) { return image::Decode(bytes).value().width(); }

TEST(ResizeImage, ScalesToTheWidthAsJpeg) {
  const std::string scaled = resizeImage(Png(300, 100), 600);
  EXPECT_EQ(image::DetectFormat(scaled), image::Format::kJpeg);
  const image::Image decoded = image::Decode(scaled).value();
  EXPECT_EQ(decoded.width(), 600);
  EXPECT_EQ(decoded.height(), 200);
  // Unchanged: no width asked for, or no picture.
  const std::string png = Png(30, 10);
  EXPECT_EQ(resizeImage(png, 0), png);
  EXPECT_EQ(resizeImage("no picture", 100), "no picture");
}

class PhotoLoader : public ::testing::Test {
 protected:
  PhotoLoader() { app_.AddJob(); }

  void Store(const std::string& owner, const std::string& name, std::string data) {
    ASSERT_OK(syncattachments::CreateAttachment(*app_.snapshot().SyncDbs(), kJobs, owner, name,
                                                std::move(data)));
  }

  static std::string Photo(std::string comment, std::vector<std::string> tags) {
    pb::PBGeoJpg photo;
    photo.set_comment(std::move(comment));
    photo.set_bytes(Png(40, 20));
    for (std::string& tag : tags) photo.add_tags(std::move(tag));
    return wire::Encode(photo).value();
  }

  fixture::App app_;
};

TEST_F(PhotoLoader, TakesTheMeasuresPhotosAndBarePictures) {
  Store("job-1-endreport", "a", Photo("planting", {"UMPPlantingGeom"}));
  Store("job-1-endreport", "b", Photo("rydding", {"UMPUngskogpleieGeom"}));
  Store("job-1-endreport", "c", Photo("alle", {}));
  Store("job-1-endreport", "d.png", Png(80, 40));
  Store("job-1-billing", "e", Photo("faktura", {}));

  ASSERT_OK_AND_ASSIGN(auto photos,
                       getPBGeoJpgs(app_, kJobs, "UMPPlantingGeom", "job-1-endreport", 20));
  std::vector<std::string> comments;
  for (const pb::PBGeoJpg& photo : photos) {
    comments.push_back(photo.comment());
    EXPECT_EQ(WidthOf(photo.bytes()), 20) << photo.comment();
  }
  // A bare picture is named by its file and kept whatever the measure.
  EXPECT_THAT(comments, ElementsAre("planting", "alle", "d.png"));
  EXPECT_EQ(photos[2].id(), "job-1-endreport");
  EXPECT_EQ(image::DetectFormat(photos[2].bytes()), image::Format::kJpeg);

  ASSERT_OK_AND_ASSIGN(auto all, getPBGeoJpgs(app_, kJobs, "", "job-1-endreport", 0));
  EXPECT_EQ(all.size(), 4u);
  EXPECT_EQ(WidthOf(all[0].bytes()), 40);
}

TEST(OwnerIds, EachReportHasItsOwnSet) {
  svc::JobId job;
  job.set_globalid("job-7");
  EXPECT_EQ(OwnerId(job, svc::EndReport_), "job-7-endreport");
  EXPECT_EQ(OwnerId(job, svc::BillingReport_), "job-7-billing");
  EXPECT_EQ(OwnerId(job, svc::ForestWorkOrder_), "job-7");
  EXPECT_EQ(OwnerId(job, svc::None_), "job-7");
}

}  // namespace
}  // namespace ovra::jobimages

namespace ovra::jobimages {
namespace {

// Untagged photos, from devices that did not tag them, belong to every measure of the job.
TEST_F(PhotoLoader, TheListHasTheMeasuresPhotosAndTheUntagged) {
  std::ignore = app_.servers().storage();
  auto planner = std::make_shared<planner::PlannerState>();
  planner->syncDbs = app_.snapshot().RequireSyncDbs().value();
  Store("job-1-billing", "a", Photo("planting", {"UMPPlantingGeom"}));
  Store("job-1-billing", "b", Photo("rydding", {"UMPUngskogpleieGeom"}));
  Store("job-1-billing", "c", Photo("alle", {}));
  Store("job-1-billing", "d.pdf", "%PDF");

  svc::GetImageListRequest request;
  request.mutable_jobid()->set_globalid("job-1");
  request.mutable_jobid()->set_collection(kJobs);
  request.mutable_jobid()->set_subcollection("UMPPlantingGeom");
  request.set_target(svc::BillingReport_);
  ASSERT_OK_AND_ASSIGN(const svc::GetImagesResponse listed, GetImageList(app_, planner, request));
  std::vector<std::string> ids;
  for (const svc::GeoImage& image : listed.images()) {
    ids.push_back(image.pbgeojpg().id());
    EXPECT_GT(image.modifieddateasepochseconds(), 0);
  }
  EXPECT_THAT(ids, ElementsAre("a", "c"));

  request.clear_jobid();
  EXPECT_THAT(GetImageList(app_, planner, request), FailsWith("missing jobId"));
}

// A photo's name may begin another's; each entry of the list is the photo of its own name, with
// its own time, so that neither hides the other nor is removed or copied in its place.
TEST_F(PhotoLoader, EachListedPhotoIsTheOneOfItsName) {
  std::ignore = app_.servers().storage();
  auto planner = std::make_shared<planner::PlannerState>();
  planner->syncDbs = app_.snapshot().RequireSyncDbs().value();
  svc::GetImageListRequest request;
  request.mutable_jobid()->set_globalid("job-1");
  request.mutable_jobid()->set_collection(kJobs);
  request.mutable_jobid()->set_subcollection("UMPPlantingGeom");
  request.set_target(svc::EndReport_);

  // Photos added on two days, each listed when it is added.
  Store("job-1-endreport", "bilde12", Photo("eldre", {}));
  ASSERT_OK(GetImageList(app_, planner, request));
  app_.clock().Advance(std::chrono::hours(24));
  Store("job-1-endreport", "bilde1", Photo("nyere", {}));

  ASSERT_OK_AND_ASSIGN(const svc::GetImagesResponse listed, GetImageList(app_, planner, request));
  std::map<std::string, std::pair<std::string, int64_t>> photos;
  for (const svc::GeoImage& image : listed.images()) {
    photos[image.pbgeojpg().id()] = {image.pbgeojpg().comment(),
                                     image.modifieddateasepochseconds()};
  }
  ASSERT_EQ(photos.size(), 2u) << listed.images_size() << " entries";
  EXPECT_EQ(photos["bilde12"].first, "eldre");
  EXPECT_EQ(photos["bilde1"].first, "nyere");
  EXPECT_EQ(photos["bilde1"].second - photos["bilde12"].second, 24 * 3600);
}

// A photo saved while no measure was chosen has no measure to be tagged with: it stays untagged,
// and so belongs to every measure of the job, rather than to a measure named "".
TEST_F(PhotoLoader, APhotoSavedWithoutAMeasureBelongsToEveryMeasure) {
  std::ignore = app_.servers().storage();
  auto planner = std::make_shared<planner::PlannerState>();
  planner->syncDbs = app_.snapshot().RequireSyncDbs().value();
  svc::SaveImageRequest save;
  save.mutable_jobid()->set_globalid("job-1");
  save.mutable_jobid()->set_collection(kJobs);
  save.set_target(svc::EndReport_);
  save.set_filename("bilde");
  save.mutable_image()->set_comment("uten tiltak");
  ASSERT_OK_AND_ASSIGN(const svc::EmptyResponse saved, SaveImage(app_, save));
  EXPECT_TRUE(saved.success());

  svc::GetImageListRequest list;
  *list.mutable_jobid() = save.jobid();
  list.mutable_jobid()->set_subcollection("UMPPlantingGeom");
  list.set_target(svc::EndReport_);
  ASSERT_OK_AND_ASSIGN(const svc::GetImagesResponse listed, GetImageList(app_, planner, list));
  ASSERT_EQ(listed.images_size(), 1);
  EXPECT_THAT(listed.images(0).pbgeojpg().tags(), ::testing::IsEmpty());
  ASSERT_OK_AND_ASSIGN(const auto photos,
                       getPBGeoJpgs(app_, kJobs, "UMPPlantingGeom", "job-1-endreport", 0));
  EXPECT_EQ(photos.size(), 1u);
}

// Older versions stored a photo as the bare picture. Such a photo is listed with the others,
// as the reports show it, rather than failing the list and hiding every photo of the job.
TEST_F(PhotoLoader, APhotoStoredAsABarePictureIsListedWithTheOthers) {
  std::ignore = app_.servers().storage();
  auto planner = std::make_shared<planner::PlannerState>();
  planner->syncDbs = app_.snapshot().RequireSyncDbs().value();
  Store("job-1-billing", "ny", Photo("planting", {"UMPPlantingGeom"}));
  const std::string bare = Png(40, 20);
  Store("job-1-billing", "gammel", bare);

  svc::GetImageListRequest request;
  request.mutable_jobid()->set_globalid("job-1");
  request.mutable_jobid()->set_collection(kJobs);
  request.mutable_jobid()->set_subcollection("UMPPlantingGeom");
  request.set_target(svc::BillingReport_);
  ASSERT_OK_AND_ASSIGN(const svc::GetImagesResponse listed, GetImageList(app_, planner, request));
  std::map<std::string, std::string> photos;
  for (const svc::GeoImage& image : listed.images()) {
    photos[image.pbgeojpg().id()] = image.pbgeojpg().bytes();
  }
  ASSERT_EQ(photos.size(), 2u);
  EXPECT_EQ(photos["gammel"], bare);

  // What is neither a photo nor a picture still fails the list, as it did.
  Store("job-1-billing", "ødelagt", "\xff\xff\xff");
  EXPECT_FALSE(GetImageList(app_, planner, request));
}

// A photo that cannot be copied fails the copy, once the others have been copied: the user is
// not told that the report has photos that it lacks.
TEST_F(PhotoLoader, ACopyThatFailsForOnePhotoIsNoSuccess) {
  std::ignore = app_.servers().storage();
  auto planner = std::make_shared<planner::PlannerState>();
  planner->syncDbs = app_.snapshot().RequireSyncDbs().value();
  Store("job-1-endreport", "liten", Photo("liten", {}));
  // Stored by another device, beyond what a save takes.
  pb::PBGeoJpg large;
  large.set_bytes(std::string(kMaxImageBytes + 1, 'x'));
  Store("job-1-endreport", "stor", wire::Encode(large).value());

  svc::CopyImageRequest copy;
  copy.mutable_jobid()->set_globalid("job-1");
  copy.mutable_jobid()->set_collection(kJobs);
  copy.mutable_jobid()->set_subcollection("UMPPlantingGeom");
  copy.set_fromtarget(svc::EndReport_);
  copy.set_totarget(svc::BillingReport_);
  EXPECT_THAT(CopyImage(app_, planner, copy), FailsWith("1 of 2 photos could not be copied"));
  ASSERT_OK_AND_ASSIGN(const auto copied,
                       getPBGeoJpgs(app_, kJobs, "UMPPlantingGeom", "job-1-billing", 0));
  ASSERT_EQ(copied.size(), 1u);
  EXPECT_EQ(copied[0].comment(), "liten");
}

}  // namespace
}  // namespace ovra::jobimages

namespace ovra::jobimages {
namespace {

// A job id without its global id names no job. Its photos would go to an owner that every such
// request shares ("-endreport"), or to "" that never syncs, and be listed for the next of them.
TEST_F(PhotoLoader, AJobIdWithoutItsGlobalIdIsRefused) {
  std::ignore = app_.servers().storage();
  auto planner = std::make_shared<planner::PlannerState>();
  planner->syncDbs = app_.snapshot().RequireSyncDbs().value();
  svc::JobId no_id;
  no_id.set_collection(kJobs);
  no_id.set_subcollection("UMPPlantingGeom");

  for (const svc::ImageType target : {svc::EndReport_, svc::None_}) {
    SCOPED_TRACE(target);
    svc::SaveImageRequest save;
    *save.mutable_jobid() = no_id;
    save.set_target(target);
    save.set_filename("bilde");
    save.mutable_image()->set_bytes(Png(4, 4));
    EXPECT_THAT(SaveImage(app_, save), FailsWith("missing jobId"));
    const std::string owner = OwnerId(no_id, target);
    ASSERT_OK_AND_ASSIGN(const auto stored, syncattachments::ListAttachments(
                                                *app_.snapshot().SyncDbs(), kJobs, owner));
    EXPECT_THAT(stored, ::testing::IsEmpty());

    svc::GetImageListRequest list;
    *list.mutable_jobid() = no_id;
    list.set_target(target);
    EXPECT_THAT(GetImageList(app_, planner, list), FailsWith("missing jobId"));
    svc::CopyImageRequest copy;
    *copy.mutable_jobid() = no_id;
    copy.set_fromtarget(target);
    copy.set_totarget(svc::BillingReport_);
    EXPECT_THAT(CopyImage(app_, planner, copy), FailsWith("missing jobId"));
    svc::ImageRequest named;
    *named.mutable_jobid() = no_id;
    named.set_target(target);
    named.set_filename("bilde");
    EXPECT_THAT(ExportGeoZip(planner, named), FailsWith("missing jobId"));
    const svc::EmptyResponse removed = RemoveImage(app_, named);
    EXPECT_FALSE(removed.success());
    EXPECT_EQ(removed.alert().message(), "missing jobId");
  }
}

}  // namespace
}  // namespace ovra::jobimages
