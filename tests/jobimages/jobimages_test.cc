// A job's photos, work order and contract through the C entry points: photos saved to a report,
// listed by report and measure, copied, removed and exported; stored documents read back.
#include <gmock/gmock.h>

#include "base/archive/zip.h"
#include "base/image/codec.h"
#include "org/companies/registry.h"
#include "testing/check/check.h"
#include "testing/check/eventually.h"
#include "testing/jobs_app/jobs_app.h"
#include "tests/jobs/jobs_host.h"

namespace ovra::fixture {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using ::testing::UnorderedElementsAre;

constexpr char kPlantings[] = "UMPPlantingGeom";

// Names job-1 with the planting measure unless told otherwise. The measure matters, because photos
// and documents are kept apart by it.
svc::JobId Job(std::string sub = kPlantings) {
  svc::JobId job;
  job.set_globalid("job-1");
  job.set_collection(kJobs);
  job.set_subcollection(std::move(sub));
  return job;
}

// A real JPEG of 8 by 6 pixels with a position. At 0.5 per pixel it covers 4 by 3 units on the
// ground. The y increment is negative because pixel rows run downwards while northings grow
// upwards.
pb::PBGeoJpg Photo(std::string comment) {
  pb::PBGeoJpg photo;
  photo.set_bytes(image::EncodeJpeg(image::Image(8, 6, {200, 40, 40, 255})).value());
  photo.set_comment(std::move(comment));
  photo.set_xpixelincrement(0.5);
  photo.set_ypixelincrement(-0.5);
  photo.set_xtopleft(300'000);
  photo.set_ytopleft(6'700'100);
  return photo;
}

// The file name given here becomes the photo's id in later lists. The target chooses the report
// whose set receives the photo.
Result<svc::EmptyResponse> Save(Host& host, const std::string& name, pb::PBGeoJpg photo,
                                svc::ImageType target, svc::JobId job = Job()) {
  svc::SaveImageRequest request;
  *request.mutable_image() = std::move(photo);
  *request.mutable_jobid() = std::move(job);
  request.set_filename(name);
  request.set_target(target);
  return host.Call<svc::EmptyResponse>("SaveImage", request);
}

// Lists by report and by the measure in the job id, so a photo saved for another measure or report
// does not appear.
Result<svc::GetImagesResponse> List(Host& host, svc::ImageType target, svc::JobId job = Job()) {
  svc::GetImageListRequest request;
  *request.mutable_jobid() = std::move(job);
  request.set_target(target);
  return host.Call<svc::GetImagesResponse>("GetImageList", request);
}

// Picks out one photo by name. Export and removal take the same request, so both use this.
svc::ImageRequest Named(const std::string& name, svc::ImageType target) {
  svc::ImageRequest request;
  *request.mutable_jobid() = Job();
  request.set_filename(name);
  request.set_target(target);
  return request;
}

// The tests tell photos apart by comment, because a copy keeps its comment but gets a new id.
std::vector<std::string> Comments(const svc::GetImagesResponse& images) {
  std::vector<std::string> comments;
  for (const svc::GeoImage& image : images.images()) comments.push_back(image.pbgeojpg().comment());
  return comments;
}

class JobImagesTest : public JobsHostTest {
 protected:
  // The storage is asked for before Run, and the call matters for its effect alone, as the result
  // is dropped.
  JobImagesTest() { std::ignore = servers_.storage(); }
};

// Runs one photo through its whole life. A second one, for the clearing measure, is there to show
// that listing and copying leave it out.
TEST_F(JobImagesTest, PhotosAreSavedListedCopiedRemovedAndZipped) {
  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheJobs(host));

    ASSERT_OK_AND_ASSIGN(auto saved, Save(host, "foto1", Photo("Plantefelt"), svc::EndReport_));
    EXPECT_TRUE(saved.success());
    ASSERT_OK(Save(host, "foto2", Photo("Rydding"), svc::EndReport_, Job("UMPUngskogpleieGeom")));

    // Only the photo of this measure, and only in the end report's set.
    ASSERT_OK_AND_ASSIGN(const auto listed, List(host, svc::EndReport_));
    ASSERT_THAT(Comments(listed), ElementsAre("Plantefelt"));
    const pb::PBGeoJpg& photo = listed.images(0).pbgeojpg();
    EXPECT_EQ(photo.id(), "foto1");
    EXPECT_THAT(photo.tags(), ElementsAre(kPlantings));
    // The bound is a moment in November 2023, so a date that was left at zero or never set would
    // fail.
    EXPECT_GT(listed.images(0).modifieddateasepochseconds(), 1'700'000'000);
    ASSERT_OK_AND_ASSIGN(const auto clearing,
                         List(host, svc::EndReport_, Job("UMPUngskogpleieGeom")));
    EXPECT_THAT(Comments(clearing), ElementsAre("Rydding"));
    ASSERT_OK_AND_ASSIGN(const auto billing, List(host, svc::BillingReport_));
    EXPECT_THAT(billing.images(), IsEmpty());

    // A copy gets a new id, which is its file name; the photo stays where it was.
    svc::CopyImageRequest copy;
    *copy.mutable_jobid() = Job();
    // The request names no photo: what it copies is the set of this measure in the end report.
    // Hence foto1 arrives in the billing report and the clearing photo foto2 does not.
    copy.set_fromtarget(svc::EndReport_);
    copy.set_totarget(svc::BillingReport_);
    ASSERT_OK_AND_ASSIGN(const auto copied, host.Call<svc::EmptyResponse>("CopyImage", copy));
    EXPECT_TRUE(copied.success());
    ASSERT_OK_AND_ASSIGN(const auto copies, List(host, svc::BillingReport_));
    ASSERT_THAT(Comments(copies), ElementsAre("Plantefelt"));
    // 36 characters is the length of a UUID in text form, so the copy cannot have kept the id
    // "foto1".
    EXPECT_THAT(copies.images(0).pbgeojpg().id(), SizeIs(36));
    ASSERT_OK_AND_ASSIGN(const auto originals, List(host, svc::EndReport_));
    EXPECT_THAT(Comments(originals), ElementsAre("Plantefelt"));

    // The zip has the picture, its world file and its projection.
    ASSERT_OK_AND_ASSIGN(const auto zip, host.Call<svc::GetAttachmentResponse>(
                                             "ExportGeoZip", Named("foto1", svc::EndReport_)));
    EXPECT_EQ(zip.filename(), "foto1");
    ASSERT_OK_AND_ASSIGN(const auto entries, archive::ReadZip(zip.data()));
    // The count is asserted first, since the lines below index the entries directly.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "foto1.jpg");
    // The picture goes into the zip byte for byte, without being encoded again. The photo is a
    // reference into the first list, which is still alive here.
    EXPECT_EQ(entries[0].content, photo.bytes());
    EXPECT_EQ(entries[1].name, "foto1.jgw");
    // The lines of a world file have a fixed order: x step, two rotations, y step, then x and y of
    // the upper left. The values 0.5, -0.5 and 300000 are those set in Photo.
    EXPECT_THAT(entries[1].content, HasSubstr("0.500000\n0.0\n0.0\n-0.500000\n300000.000000\n"));
    EXPECT_EQ(entries[2].name, "foto1.prj");
    EXPECT_THAT(entries[2].content, HasSubstr("UTM"));
    EXPECT_THAT(ErrorOf(host.Call<svc::GetAttachmentResponse>("ExportGeoZip",
                                                              Named("ukjent", svc::EndReport_))),
                HasSubstr("Fant ikke vedlegg med navn ukjent"));

    ASSERT_OK_AND_ASSIGN(const auto removed, host.Call<svc::EmptyResponse>(
                                                 "RemoveImage", Named("foto1", svc::EndReport_)));
    EXPECT_TRUE(removed.success());
    ASSERT_OK_AND_ASSIGN(const auto left, List(host, svc::EndReport_));
    EXPECT_THAT(left.images(), IsEmpty());
    // The copy in the billing report outlives the photo it was made from, so the two are stored
    // separately.
    ASSERT_OK_AND_ASSIGN(const auto kept, List(host, svc::BillingReport_));
    EXPECT_THAT(Comments(kept), ElementsAre("Plantefelt"));
  }));
}

// Photos of any size were taken; over 20 MiB one is refused, in the user's language.
TEST_F(JobImagesTest, AnOversizedPhotoIsRefused) {
  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheJobs(host));
    pb::PBGeoJpg huge = Photo("stor");
    // One byte more than 20,971,520. The content is not a JPEG either, but the message shows that
    // the size is what the refusal is about.
    huge.set_bytes(std::string((20 << 20) + 1, 'x'));
    EXPECT_EQ(ErrorOf(Save(host, "stor", huge, svc::EndReport_)), "Fila er for stor (over 20 MB)");
    // The refused photo must not leave an entry behind.
    EXPECT_THAT(List(host, svc::EndReport_).value().images(), IsEmpty());
    // An empty request is answered with a plain error about the missing job.
    svc::SaveImageRequest without_job;
    EXPECT_EQ(ErrorOf(host.Call<svc::EmptyResponse>("SaveImage", without_job)), "missing jobId");
  }));
}

TEST_F(JobImagesTest, StoredWorkOrderAndContract) {
  // The first report entry of a measure collection gives its work order's languages; an entry
  // without any, or none, gives "norsk".
  servers_.config().Put(
      "planner-" + companies::ConfigFileForOrgNum(kOwnerOrgNum) + "-beta.json",
      R"({"name": "Planlegging", "sync": {"orgPrefix": ")" +
          companies::PrefixForOrgNum(kOwnerOrgNum) +
          R"("}, "reports": [)"
          R"({"collection": "UMPPlantingGeom", "languages": ["norsk", "engelsk"]},)"
          R"({"collection": "UMPPlantingGeom", "languages": ["tysk"]},)"
          R"({"collection": "UMPUngskogpleieGeom", "languages": []}]})");
  // The documents are stored midway through the run, so the same calls can be checked first
  // without and then with them.
  Answer("store the documents", [this] {
    const std::string bucket = "umraravadaded-test";
    servers_.storage().Put(bucket, "job-1/arbeidsinstruks-UMPPlantingGeom.pdf",
                           "%PDF arbeidsordre");
    servers_.storage().Put(bucket, "job-1/skogeierkontrakt.pdf", "%PDF kontrakt");
    return std::string("stored");
  });
  EXPECT_TRUE(Run([&](Host& host) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheJobs(host));
    // A document that does not exist is not a failure: the call succeeds and marks its result as
    // empty.
    ASSERT_OK_AND_ASSIGN(const auto none,
                         host.Call<svc::GetAttachmentResponse>("GetWorkOrder", Job()));
    EXPECT_TRUE(none.emptyresult());
    ASSERT_OK_AND_ASSIGN(const auto no_contract,
                         host.Call<svc::GetAttachmentResponse>("GetContract", Job()));
    EXPECT_TRUE(no_contract.emptyresult());
    // The contract's file name is filled in even when there is no contract to return.
    EXPECT_EQ(no_contract.filename(), "skogeierkontrakt.pdf");

    host.Ask("store the documents");
    ASSERT_OK_AND_ASSIGN(const auto order,
                         host.Call<svc::GetAttachmentResponse>("GetWorkOrder", Job()));
    EXPECT_FALSE(order.emptyresult());
    EXPECT_EQ(order.data(), "%PDF arbeidsordre");
    EXPECT_EQ(order.filename(), "arbeidsinstruks-UMPPlantingGeom.pdf");
    ASSERT_OK_AND_ASSIGN(const auto contract,
                         host.Call<svc::GetAttachmentResponse>("GetContract", Job()));
    EXPECT_EQ(contract.data(), "%PDF kontrakt");
    EXPECT_EQ(contract.filename(), "skogeierkontrakt.pdf");
    svc::JobId of_measure = Job();
    // With a measure collection in place of the job collection, GetContract returns that measure's
    // work order. The kind of id decides which document is meant.
    of_measure.set_collection(kPlantings);
    ASSERT_OK_AND_ASSIGN(const auto measure,
                         host.Call<svc::GetAttachmentResponse>("GetContract", of_measure));
    EXPECT_EQ(measure.filename(), "arbeidsinstruks-UMPPlantingGeom.pdf");
    EXPECT_EQ(measure.data(), "%PDF arbeidsordre");

    ASSERT_OK_AND_ASSIGN(const auto languages, host.Call<svc::GetWorkOrderLanguagesResponse>(
                                                   "GetWorkOrderLanguages", Job()));
    // Two entries exist for this collection. The languages of the first are returned, and "tysk"
    // from the second is not added.
    EXPECT_THAT(languages.language(), ElementsAre("norsk", "engelsk"));
    // The first of these has an entry with an empty list, the second has no entry at all. Both
    // fall back to the default.
    for (const char* other : {"UMPUngskogpleieGeom", "UMPMarkberedningGeom"}) {
      ASSERT_OK_AND_ASSIGN(const auto only, host.Call<svc::GetWorkOrderLanguagesResponse>(
                                                "GetWorkOrderLanguages", Job(other)));
      EXPECT_THAT(only.language(), ElementsAre("norsk")) << other;
    }
  }));
}

TEST_F(JobImagesTest, OddRequestsGetAnAnswer) {
  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheJobs(host));
    // A fixed seed makes the bytes the same on every run. It is not reset between operations, so
    // they get different bytes.
    uint32_t seed = 99;
    for (std::string_view operation :
         {"GetWorkOrder", "GetWorkOrderLanguages", "GetContract", "GetImageList", "SaveImage",
          "RemoveImage", "CopyImage", "ExportGeoZip", "GetExportReportsTable",
          "GetExportReportsFile", "GetExportReportsPeriodOptions"}) {
      for (int round = 0; round < 20; ++round) {
        // Lengths grow by three from 1 to 58 bytes over the 20 rounds.
        std::string bytes(1 + round * 3, '\0');
        for (char& c : bytes) {
          // A linear congruential generator whose unsigned product wraps at 32 bits. Its low bits
          // repeat quickly, so the byte is taken from bit 16 upwards: seed 99 becomes
          // 1,873,839,200 and gives the byte 176.
          seed = seed * 1103515245 + 12345;
          c = static_cast<char>(seed >> 16);
        }
        std::ignore = host.CallBytes(operation, bytes);
      }
    }
    // Replies to the odd requests are ignored. This ordinary call proves that the app is still
    // running and the user still logged in.
    EXPECT_TRUE(host.Call<svc::EmptyResponse>("IsLoggedIn")->success());
  }));
}

}  // namespace
}  // namespace ovra::fixture
