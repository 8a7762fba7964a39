/*
 * Runs the map-image calls, and the signature and attachment calls beside them, against a fixture
 * planner that holds one job. Most tests plant attachments straight in the sync layer, so that
 * PDFs and broken bytes can lie beside good images, and read them back through the calls under
 * test. The name kart1 also begins kart10 and kart12, which tells an exact match from a prefix
 * match. The test that removes an image must wait for the background work before its fixture goes
 * away.
 */
#include "planner/mapimages/mapimages.h"

#include <gmock/gmock.h>

#include "base/archive/zip.h"
#include "planner/mapimages/signature.h"
#include "schema/wire/wire.h"
#include "sync/attachments/local.h"
#include "testing/check/check.h"
#include "testing/check/eventually.h"
#include "testing/check/log_capture.h"
#include "testing/planner/planner.h"

namespace ovra::planner {
namespace {

using fixture::kJobId;
using fixture::kJobs;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// An encoded map image with fixed geometry, so that tests can compare whole outputs. The id is
// left unset: an id seen in a result was filled in by the reader from the file name.
std::string Image(std::string_view comment, std::vector<std::string> tags = {}) {
  pb::PBGeoJpg image;
  for (std::string& tag : tags) image.add_tags(std::move(tag));
  image.set_xpixelincrement(0.5);
  image.set_ypixelincrement(-0.5);
  image.set_xtopleft(100);
  image.set_ytopleft(200);
  image.set_bytes("\xff\xd8jpeg");
  image.set_comment(std::string(comment));
  image.set_lat(60.5);
  image.set_lon(10.25);
  return wire::Encode(image).value();
}

class MapImagesTest : public ::testing::Test {
 protected:
  MapImagesTest() { app_.Put(kJobs, kJobId); }

  // Goes past PersistMapImageAttachment and its check of the bytes, which is how a test gets an
  // undecodable attachment stored. Attachments are listed in the order they were attached here, so
  // the order of calls matters to tests about the first match.
  void Attach(std::string_view name, std::string data) {
    ASSERT_OK(
        syncattachments::CreateAttachment(app_.app().dbs(), kJobs, kJobId, name, std::move(data)));
  }

  // A removal ends in the background, holding the collections and through them the fixture's
  // servers and clock, so the fixture must outlive it.
  void AwaitBackgroundWork(long baseline) {
    // The count falls back once the background task lets go of its reference. The baseline must
    // therefore be read before the work starts; read later, it would include that reference and
    // the wait would end too soon.
    EXPECT_TRUE(Eventually([&] { return app_.state()->syncDbs.use_count() <= baseline; }));
  }

  fixture::PlannerApp app_;
};

TEST_F(MapImagesTest, NamesWithoutAnExtensionAreTheImages) {
  Attach("kart1", Image("Nord"));
  Attach("skogeierkontrakt.pdf", "%PDF-1.4");
  Attach("kart2", Image(""));
  const Strings names = MapImageAttachmentFileNames(app_.state(), kJobs, kJobId);
  EXPECT_EQ(names.Failure, "");
  EXPECT_THAT(names.Values, ElementsAre("kart1", "kart2"));

  // An owner without attachments is an empty list, not a failure; a collection that is not known
  // is a failure that names it.
  const Strings none = MapImageAttachmentFileNames(app_.state(), kJobs, "job-404");
  EXPECT_EQ(none.Failure, "");
  EXPECT_THAT(none.Values, IsEmpty());
  const Strings unknown = MapImageAttachmentFileNames(app_.state(), "UMUnknown", kJobId);
  EXPECT_THAT(unknown.Failure, ::testing::StartsWith("Klarte ikke laste vedlegg UMUnknown: "));
}

TEST_F(MapImagesTest, ImagesAreReadByPrefixAndNamedByTheirFile) {
  Attach("kart1", Image("Nord"));
  Attach("kart12", Image("Sør"));
  Attach("skogeierkontrakt.pdf", "%PDF-1.4");
  ASSERT_OK_AND_ASSIGN(const pb::PBGeoJpgs one,
                       MapImageAttachmentsForHeadID(app_.state(), kJobs, kJobId, "kart1"));
  ASSERT_EQ(one.values_size(), 2);  // The name is a prefix.
  EXPECT_EQ(one.values(0).id(), "kart1");
  EXPECT_EQ(one.values(0).comment(), "Nord");
  EXPECT_EQ(one.values(1).id(), "kart12");
  EXPECT_EQ(one.values(0).bytes(), "\xff\xd8jpeg");

  // All of them, the contract passed over.
  ASSERT_OK_AND_ASSIGN(const pb::PBGeoJpgs all,
                       MapImageAttachmentsForHeadID(app_.state(), kJobs, kJobId, ""));
  // With an empty name the PDF would be selected too, and its bytes are no map image, so a count
  // of 2 shows that it was skipped before decoding.
  EXPECT_EQ(all.values_size(), 2);

  // Anything else that does not decode spoils the whole list.
  Attach("notes.txt", "\x0a\xff\xff\xff\xff\x0f random bytes");
  // Only PDFs are passed over, so the text file is decoded and fails the call. The prefix "kart"
  // does not select it, and the same feature still reads well.
  EXPECT_FALSE(MapImageAttachmentsForHeadID(app_.state(), kJobs, kJobId, ""));
  EXPECT_OK(MapImageAttachmentsForHeadID(app_.state(), kJobs, kJobId, "kart"));
}

TEST_F(MapImagesTest, TheModifiedTimeOfTheFirstMatch) {
  Attach("kart1", Image("Nord"));
  ASSERT_OK_AND_ASSIGN(const std::optional<Time> modified,
                       GetAttachmentDateModified(app_.state(), kJobs, kJobId, "kart1"));
  ASSERT_TRUE(modified);
  // Compared for equality, which needs a clock that stands still between the attaching and this
  // line.
  EXPECT_EQ(*modified, app_.app().clock().Now());
  ASSERT_OK_AND_ASSIGN(const std::optional<Time> none,
                       GetAttachmentDateModified(app_.state(), kJobs, kJobId, "kart9"));
  // Two levels: the call succeeds, and the optional inside is empty. A missing attachment must not
  // look like an error.
  EXPECT_FALSE(none);
}

TEST_F(MapImagesTest, AnImageIsZippedWithItsWorldAndProjectionFiles) {
  Attach("kart12", Image("Lengre navn"));  // Older, and its name begins with the other's.
  Attach("kart1", Image("Nord", {"UMPPlantingGeom"}));
  // Broken, and its name begins with the one asked for: it does not spoil that one.
  Attach("kart10", "\x0a\xff\xff\xff\xff\x0f random bytes");
  ASSERT_OK_AND_ASSIGN(const pb::PBGeoJpgs named,
                       MapImagesNamed(app_.state(), kJobs, kJobId, "kart1"));
  ASSERT_EQ(named.values_size(), 1);
  EXPECT_EQ(named.values(0).comment(), "Nord");
  // The owner id comes before the collection here, the reverse of the other calls. Both are string
  // views, so swapped arguments would still compile.
  const ByteResult zip = ZippedGeoJpgArchive(app_.state(), kJobId, kJobs, "kart1", "");
  ASSERT_EQ(zip.Failure, "");
  ASSERT_OK_AND_ASSIGN(const auto entries, archive::ReadZip(zip.Bytes));
  // Gathered by name so that the order of the entries in the archive does not matter. A missing
  // entry reads as an empty string and fails the comparison below.
  std::map<std::string, std::string> files;
  for (const archive::ZipEntry& entry : entries) files[entry.name] = entry.content;
  EXPECT_EQ(files["kart1.jpg"], "\xff\xd8jpeg");
  // Pixel width, two rotation terms, pixel height, then the top left corner. The height is
  // negative because rows run downwards while y grows upwards: 10 rows down is y = 200 - 10 * 0.5
  // = 195.
  EXPECT_EQ(files["kart1.jgw"], "0.500000\n0.0\n0.0\n-0.500000\n100.000000\n200.000000\n");
  EXPECT_THAT(files["kart1.prj"], ::testing::HasSubstr("UTM"));

  EXPECT_EQ(ZippedGeoJpgArchive(app_.state(), kJobId, kJobs, "kart1", "UMPPlantingGeom").Failure,
            "");
  const ByteResult untagged = ZippedGeoJpgArchive(app_.state(), kJobId, kJobs, "kart1", "Annet");
  // Both parts are empty, so a caller that looks at Failure alone would take this for an archive.
  EXPECT_EQ(untagged.Bytes, "");
  EXPECT_EQ(untagged.Failure, "");
  EXPECT_EQ(ZippedGeoJpgArchive(app_.state(), kJobId, kJobs, "kart9", "").Failure,
            "Fant ikke vedlegg med navn kart9");
  Attach("kart2", "\x0a\xff\xff\xff\xff\x0f random bytes");
  // Asked for by its exact name, the broken image does fail, with another text than that of a name
  // not found.
  EXPECT_THAT(ZippedGeoJpgArchive(app_.state(), kJobId, kJobs, "kart2", "").Failure,
              ::testing::StartsWith("Lasting av kartvedlegg feilet. "));
}

TEST_F(MapImagesTest, TheSignatureIsKeptUntilReplaced) {
  const ByteResult none = GetSignature(app_.env(), app_.state());
  EXPECT_EQ(none.Bytes, "");
  EXPECT_EQ(none.Failure, "");
  const std::string png = "\x89PNG\r\n\x1a\n\0\0signature";
  EXPECT_TRUE(SetSignature(app_.env(), app_.state(), png).Success);
  EXPECT_EQ(GetSignature(app_.env(), app_.state()).Bytes, png);
  EXPECT_TRUE(SetSignature(app_.env(), app_.state(), "\x89PNG two").Success);
  // The second write replaces the whole value; nothing of the first remains.
  EXPECT_EQ(GetSignature(app_.env(), app_.state()).Bytes, "\x89PNG two");
}

TEST_F(MapImagesTest, AttachmentsAreReadAndAddedByName) {
  const ByteResult created = CreateAttachment_PBAttachmentSlim(
      app_.env(), app_.state(), kJobs, kJobId, "rapport", "pdf", "%PDF-1.4 bytes");
  ASSERT_EQ(created.Failure, "");
  // The name and the type are joined with a dot. The answer to a creation is JSON, while the read
  // below gives an encoded message.
  EXPECT_THAT(created.Bytes, ::testing::HasSubstr("\"filename\":\"rapport.pdf\""));
  const ByteResult read =
      GetAttachment_PBAttachment(app_.env(), app_.state(), kJobs, kJobId, "rapport.pdf");
  ASSERT_EQ(read.Failure, "");
  ASSERT_OK_AND_ASSIGN(const auto attachment, wire::Decode<pb::PBAttachment>(read.Bytes));
  EXPECT_EQ(attachment.data(), "%PDF-1.4 bytes");
  EXPECT_EQ(attachment.filename(), "rapport.pdf");
  // The full file name is needed here: unlike a map image, "rapport" does not find "rapport.pdf"
  // by prefix.
  EXPECT_NE(GetAttachment_PBAttachment(app_.env(), app_.state(), kJobs, kJobId, "rapport").Failure,
            "");
}

TEST_F(MapImagesTest, ImagesAreStoredReadOneByOneAndRemoved) {
  app_.app().servers().storage();
  // Read before anything is stored or removed, as the level that AwaitBackgroundWork waits for.
  const long idle = app_.state()->syncDbs.use_count();
  ASSERT_EQ(PersistMapImageAttachment(app_.state(), kJobs, kJobId, Image("Nord"), "kart1").Failure,
            "");
  ASSERT_TRUE(
      PersistMapImageAttachment(app_.state(), kJobs, kJobId, Image("Sør"), "kart12").Success);

  const ByteResult one = MapImageAttachment(app_.state(), kJobs, kJobId, "kart12");
  ASSERT_EQ(one.Failure, "");
  ASSERT_OK_AND_ASSIGN(const pb::PBGeoJpg read, wire::Decode<pb::PBGeoJpg>(one.Bytes));
  EXPECT_EQ(read.comment(), "Sør");
  EXPECT_EQ(read.id(), "kart12");
  // A name that begins two images gives the first.
  ASSERT_OK_AND_ASSIGN(
      const pb::PBGeoJpg first,
      wire::Decode<pb::PBGeoJpg>(MapImageAttachment(app_.state(), kJobs, kJobId, "kart1").Bytes));
  EXPECT_EQ(first.id(), "kart1");
  EXPECT_EQ(MapImageAttachment(app_.state(), kJobs, kJobId, "kart9").Failure, "Ukjent bilde kart9");

  // Random bytes are refused, and nothing is stored that would spoil the listing.
  const BoolResult refused = PersistMapImageAttachment(
      app_.state(), kJobs, kJobId, "\x0a\xff\xff\xff\xff\x0f random bytes", "kart2");
  EXPECT_FALSE(refused.Success);
  EXPECT_EQ(refused.Failure,
            "Unable to insert attachment The map image cannot be read: kart2. The map image cannot "
            "be read");
  // Listing names decodes nothing, so it shows only that kart2 was not stored; the read of all
  // images after it shows that the rest still decode.
  EXPECT_THAT(MapImageAttachmentFileNames(app_.state(), kJobs, kJobId).Values,
              ElementsAre("kart1", "kart12"));
  EXPECT_OK(MapImageAttachmentsForHeadID(app_.state(), kJobs, kJobId, ""));

  EXPECT_TRUE(RemoveMapImageAttachment(app_.state(), kJobs, kJobId, "kart1").Success);
  // The name is gone as soon as the call returns, although the removal from the bucket may still
  // be running.
  EXPECT_THAT(MapImageAttachmentFileNames(app_.state(), kJobs, kJobId).Values,
              ElementsAre("kart12"));
  AwaitBackgroundWork(idle);
}

// The name is also a prefix: an older image whose name begins with it, or one that does not decode,
// is not the image asked for.
TEST_F(MapImagesTest, OneImageIsTheOneOfExactlyThatName) {
  Attach("kart12", Image("Lengre navn"));
  // Serves both halves of the test: it must be ignored when kart1 is asked for, and must fail the
  // prefix read of "kart", which selects it.
  Attach("kart10", "\x0a\xff\xff\xff\xff\x0f random bytes");
  Attach("kart1", Image("Nord"));
  const ByteResult one = MapImageAttachment(app_.state(), kJobs, kJobId, "kart1");
  ASSERT_EQ(one.Failure, "");
  ASSERT_OK_AND_ASSIGN(const pb::PBGeoJpg read, wire::Decode<pb::PBGeoJpg>(one.Bytes));
  EXPECT_EQ(read.id(), "kart1");
  EXPECT_EQ(read.comment(), "Nord");
  // A name that is no image's still reads by prefix.
  EXPECT_THAT(MapImageAttachment(app_.state(), kJobs, kJobId, "kart").Failure,
              ::testing::StartsWith("Klarte ikke laste bilde. "));
}

TEST_F(MapImagesTest, TemplateEntriesHoldTheImagesAsDataUrls) {
  // Must come before the first attachment, since it is the absence of images that gives this
  // failure.
  EXPECT_THAT(mapImageAttachmentHtmlForHeadId(app_.state(), kJobs, kJobId),
              FailsWith("kartutsnitt/bilde må angis"));
  Attach("kart1", Image("Nord"));
  Attach("skogeierkontrakt.pdf", "%PDF-1.4");
  ASSERT_OK_AND_ASSIGN(const std::vector<Value> entries,
                       mapImageAttachmentHtmlForHeadId(app_.state(), kJobs, kJobId));
  ASSERT_EQ(entries.size(), 1u);
  // The six image bytes become eight base64 characters, so there is no padding at the end.
  EXPECT_EQ(entries[0].AsMap().at("image").AsText(), "data:image/jpg;base64,/9hqcGVn");
  EXPECT_EQ(entries[0].AsMap().at("comment").AsText(), "Nord");

  Attach("kart2", "\x0a\xff\xff\xff\xff\x0f random bytes");
  EXPECT_THAT(mapImageAttachmentHtmlForHeadId(app_.state(), kJobs, kJobId),
              FailsWith("Feil ved utpakking av geojpg (reinstall app?): "));
}

TEST_F(MapImagesTest, TheTypedCommentStaysOutOfTheLog) {
  Attach("kart1", Image("Ring Ola Nordmann 91234567"));
  // Starts after the attaching, so that it holds what the template call logs.
  const fixture::LogCapture log;
  ASSERT_OK_AND_ASSIGN(const std::vector<Value> entries,
                       mapImageAttachmentHtmlForHeadId(app_.state(), kJobs, kJobId));
  // The comment must reach the template, or its absence from the log would prove nothing. The log
  // line expected next likewise shows that the capture works and that a comment was noticed.
  EXPECT_EQ(entries.at(0).AsMap().at("comment").AsText(), "Ring Ola Nordmann 91234567");
  EXPECT_TRUE(log.Holds("found map image kart1 with comment")) << log.Text();
  EXPECT_FALSE(log.Holds("Nordmann")) << log.Text();
}

}  // namespace
}  // namespace ovra::planner
