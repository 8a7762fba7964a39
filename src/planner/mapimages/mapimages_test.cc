#include "planner/mapimages/mapimages.h"

#include <gmock/gmock.h>

#include "schema/wire/wire.h"
#include "sync/attachments/local.h"
#include "testing/check/check.h"
#include "testing/planner/planner.h"

namespace ovra::planner {
namespace {

using fixture::kJobId;
using fixture::kJobs;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::string Image(std::string_view comment) {
  pb::PBGeoJpg image;
  image.set_bytes("\xff\xd8jpeg");
  image.set_comment(std::string(comment));
  image.set_lat(60.5);
  image.set_lon(10.25);
  return wire::Encode(image).value();
}

class MapImagesTest : public ::testing::Test {
 protected:
  MapImagesTest() { app_.Put(kJobs, kJobId); }

  void Attach(std::string_view name, std::string data) {
    ASSERT_OK(
        syncattachments::CreateAttachment(app_.app().dbs(), kJobs, kJobId, name, std::move(data)));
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
  EXPECT_EQ(all.values_size(), 2);

  // Anything else that does not decode spoils the whole list.
  Attach("notes.txt", "\x0a\xff\xff\xff\xff\x0f random bytes");
  EXPECT_FALSE(MapImageAttachmentsForHeadID(app_.state(), kJobs, kJobId, ""));
  EXPECT_OK(MapImageAttachmentsForHeadID(app_.state(), kJobs, kJobId, "kart"));
}

TEST_F(MapImagesTest, TheModifiedTimeOfTheFirstMatch) {
  Attach("kart1", Image("Nord"));
  ASSERT_OK_AND_ASSIGN(const std::optional<Time> modified,
                       GetAttachmentDateModified(app_.state(), kJobs, kJobId, "kart1"));
  ASSERT_TRUE(modified);
  EXPECT_EQ(*modified, app_.app().clock().Now());
  ASSERT_OK_AND_ASSIGN(const std::optional<Time> none,
                       GetAttachmentDateModified(app_.state(), kJobs, kJobId, "kart9"));
  EXPECT_FALSE(none);
}

}  // namespace
}  // namespace ovra::planner
