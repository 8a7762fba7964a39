#include "devadav/attachments/attachments.h"

#include <gmock/gmock.h>

#include "base/error/kinds.h"
#include "base/language/language.h"
#include "devadav/attachments/connected_features.h"
#include "testing/app/app.h"
#include "testing/check/check.h"
#include "testing/check/eventually.h"

namespace ovra::appattachments {
namespace {

using fixture::kJobId;
using fixture::kJobs;
using fixture::kStands;
using testing::ElementsAre;

class AttachmentsTest : public testing::Test {
 protected:
  AttachmentsTest() { app_.AddJob(); }

  fixture::App app_;
  // Refers into app_, which must therefore be declared before it.
  standin::CloudStorage& storage_ = app_.servers().storage();
  const std::string bucket_ = "umraravadaded-test";
};

TEST_F(AttachmentsTest, TheInstructionIsInTheUsersLanguageWhereThereIsOne) {
  const appdoc::AttachmentSyncAction action = {.Collection = kJobs,
                                               .SubCollection = kStands,
                                               .GlobalID = kJobId,
                                               .Filename = "{{subCollection}}{{language}}.pdf"};
  // The bucket is still empty, and the message is Norwegian until the language is changed below.
  const auto missing = DownloadAttachment(app_, action);
  ASSERT_THAT(missing, FailsWith("Oppdraget mangler arbeidsinstruks."));
  EXPECT_NE(missing.error().As<EmptyResult>(), nullptr);
  language::SetCurrent("en");
  EXPECT_THAT(DownloadAttachment(app_, action), FailsWith("missing a work instruction"));

  storage_.Put(bucket_, "job-1/UMPPlantingGeom.pdf", "norsk");
  // The language is now "en", but only the Norwegian file exists: the first try for
  // "UMPPlantingGeom-en.pdf" fails and the second finds this one.
  EXPECT_EQ(DownloadAttachment(app_, action).value()->GetData(), "norsk");
  storage_.Put(bucket_, "job-1/UMPPlantingGeom-en.pdf", "english");
  // The English file is asked for first, so it wins although the Norwegian one has been fetched
  // already.
  EXPECT_EQ(DownloadAttachment(app_, action).value()->GetData(), "english");
  // An empty action has no template to render, so both tries fail before any file is looked for.
  EXPECT_THAT(DownloadAttachment(app_, {}), FailsWith("missing instruction filename"));
}

TEST_F(AttachmentsTest, APictureIsAddedAndDeleted) {
  const appdoc::AddAttachmentAction add = {.Collection = kJobs,
                                           .SubCollection = kStands,
                                           .GlobalID = kJobId,
                                           .FileType = "jpg",
                                           .SyncUpload = true};
  EXPECT_THAT(addAttachment(app_, add, ""), FailsWith("Invalid attachment"));
  ASSERT_OK(addAttachment(app_, add, "picture"));
  const std::vector<std::string> names = storage_.Names(bucket_);
  // A UUID's text is 36 characters long. The single name also shows that the refused call above
  // stored nothing.
  ASSERT_THAT(names, ElementsAre(testing::MatchesRegex(R"(job-1/UMPPlantingGeom/.{36}\.jpg)")));

  appdoc::DeleteAttachmentAction remove = {
      .Collection = kJobs, .SubCollection = kStands, .GlobalID = kJobId, .SyncDelete = true};
  // FileName is not set yet, and the other members alone do not name a file.
  EXPECT_THAT(deleteAttachment(app_, remove), FailsWith("Invalid argument"));
  // The bucket's name starts with the job's id, but the action wants the name within the job:
  // "job-1/UMPPlantingGeom/ID.jpg" becomes "UMPPlantingGeom/ID.jpg".
  remove.FileName = names[0].substr(names[0].find('/') + 1);
  ASSERT_OK(deleteAttachment(app_, remove));
  // Deleting marks the object in its metadata; the object itself is still there to be asked.
  EXPECT_TRUE(storage_.Metadata(bucket_, names[0]).contains("deleted"));
}

TEST_F(AttachmentsTest, AJobWithANewFileMustBeSignedAgain) {
  // Both jobs are activated and signed, so the only difference between them is the file that job-1
  // gets next.
  for (const char* list : {appstate::kActivatedJobs, appstate::kSignedInstructions}) {
    for (const char* id : {"job-1", "job-2"}) {
      ASSERT_OK(app_.env().jobLists.addCacheAction(app_.store(), list,
                                                   {.Collection = kJobs, .GlobalID = id}));
    }
  }
  storage_.Put(bucket_, "job-1/instruks.pdf", "new");
  ASSERT_OK(syncAllAttachments(app_));
  // Nothing was downloaded for job-2, so its signature stays.
  EXPECT_THAT(appstate::ReadJobList(app_.store(), appstate::kSignedInstructions).value(),
              ElementsAre(testing::Field(&appdoc::CacheAction::GlobalID, "job-2")));
}

// A job whose files cannot be synced, at every start (its company's collection is no longer here),
// does not keep the jobs after it from theirs, nor their signatures from being asked for again.
TEST_F(AttachmentsTest, AJobWhoseFilesCannotBeSyncedHoldsUpNoOtherJob) {
  // Added before the good job, so that stopping at the first failure would leave that job
  // unsynced.
  ASSERT_OK(app_.env().jobLists.addCacheAction(
      app_.store(), appstate::kActivatedJobs, {.Collection = "XXRAravadaded", .GlobalID = "gone"}));
  for (const char* list : {appstate::kActivatedJobs, appstate::kSignedInstructions}) {
    ASSERT_OK(app_.env().jobLists.addCacheAction(app_.store(), list,
                                                 {.Collection = kJobs, .GlobalID = kJobId}));
  }
  storage_.Put(bucket_, "job-1/instruks.pdf", "new");
  // The failure is still answered after the other job is done, and it names the collection.
  EXPECT_THAT(syncAllAttachments(app_), FailsWith("XXRAravadaded"));
  EXPECT_THAT(appstate::ReadJobList(app_.store(), appstate::kSignedInstructions).value(),
              testing::IsEmpty());
}

TEST_F(AttachmentsTest, AConnectedOrdersFeaturesBecomeChildrenOfTheJobOnThisDeviceOnly) {
  // Both orders name "comment" as the field in which a track holds its order's id. Only order-1 is
  // connected.
  app_.Put(kJobs, kJobId, {{"_connectedFeatures", R"({"orders": [
      {"globalId": "order-1", "connected": true, "companyPrefix": "UM", "fieldName": "comment"},
      {"globalId": "order-2", "connected": false, "companyPrefix": "UM", "fieldName": "comment"}]})"}});
  // The fourth collection, UMRegistreringerFlater, is left closed on purpose, to make the first
  // call below fail.
  for (const char* name : {"UMSporlogg", "UMRegistreringerPunkt", "UMRegistreringerLinjer"}) {
    app_.Open(name);
  }
  app_.servers().sync().Put("UMSporlogg", "track-1", {{"comment", "order-1"}});
  app_.servers().sync().Put("UMSporlogg", "track-2", {{"comment", "order-2"}});

  const appdoc::PrepOfflineAction action = {.Collection = kJobs, .GlobalID = kJobId};
  EXPECT_THAT(downloadConnectedFeatures(app_, action), FailsWith("UMRegistreringerFlater"));
  // The missing collection does not undo or prevent what was fetched from the others.
  EXPECT_EQ(app_.Stored("UMSporlogg", "track-1", "_parentGlobalId"), Value(kJobId));
  // Track-2 belongs to the unconnected order and was never fetched, so it has no value here.
  EXPECT_EQ(app_.Stored("UMSporlogg", "track-2", "comment"), Value());
  // The parent id is written into the received rows while they are taken in, so it must not count
  // as a local edit waiting to be sent.
  EXPECT_FALSE(app_.Open("UMSporlogg")->HasPendingLocalChanges().value());

  app_.Open("UMRegistreringerFlater");
  // With all four collections open the same call succeeds, also for rows that are here from the
  // first one.
  EXPECT_OK(downloadConnectedFeatures(app_, action));
  // An unknown job and a collection that holds no jobs are no errors: there is just nothing to
  // fetch.
  EXPECT_OK(downloadConnectedFeatures(app_, {.Collection = kJobs, .GlobalID = "unknown"}));
  EXPECT_OK(downloadConnectedFeatures(app_, {.Collection = "UMOther", .GlobalID = kJobId}));
}

// An order that names no order, or no field to find its features by, would match every feature
// whose field is empty: such an order is not fetched.
TEST_F(AttachmentsTest, AnOrderWithoutIdOrFieldConnectsNothing) {
  // The first order lacks its id and the second its field name, so each half of the check is tried
  // alone.
  app_.Put(kJobs, kJobId, {{"_connectedFeatures", R"({"orders": [
      {"connected": true, "companyPrefix": "UM", "fieldName": "comment"},
      {"globalId": "order-1", "connected": true, "companyPrefix": "UM"}]})"}});
  for (const char* name : {"UMSporlogg", "UMRegistreringerPunkt", "UMRegistreringerLinjer",
                           "UMRegistreringerFlater"}) {
    app_.Open(name);
  }
  // A track without a comment is just what a filter for an empty value would match.
  app_.servers().sync().Put("UMSporlogg", "track-1");
  const appdoc::PrepOfflineAction action = {.Collection = kJobs, .GlobalID = kJobId};
  EXPECT_OK(downloadConnectedFeatures(app_, action));
  EXPECT_EQ(app_.Stored("UMSporlogg", "track-1", "_parentGlobalId"), Value());
}

// An order of a company that has no collections on this device fails at every prep: the orders
// after it are still fetched.
TEST_F(AttachmentsTest, AnOrderThatCannotBeFetchedHoldsUpNoOtherOrder) {
  // The order of company XX comes first and has no collection here, so the loop must go on past it
  // to reach order-1.
  app_.Put(kJobs, kJobId, {{"_connectedFeatures", R"({"orders": [
      {"globalId": "order-x", "connected": true, "companyPrefix": "XX", "fieldName": "comment"},
      {"globalId": "order-1", "connected": true, "companyPrefix": "UM", "fieldName": "comment"}]})"}});
  for (const char* name : {"UMSporlogg", "UMRegistreringerPunkt", "UMRegistreringerLinjer",
                           "UMRegistreringerFlater"}) {
    app_.Open(name);
  }
  app_.servers().sync().Put("UMSporlogg", "track-1", {{"comment", "order-1"}});
  // Each XX collection fails in turn; the answer names the first one tried.
  EXPECT_THAT(downloadConnectedFeatures(app_, {.Collection = kJobs, .GlobalID = kJobId}),
              FailsWith("XXSporlogg"));
  EXPECT_EQ(app_.Stored("UMSporlogg", "track-1", "_parentGlobalId"), Value(kJobId));
}

}  // namespace
}  // namespace ovra::appattachments

namespace ovra::appattachments {
namespace {

TEST_F(AttachmentsTest, ANewAttachmentIsNamedByItsTypeAndUploaded) {
  ASSERT_OK_AND_ASSIGN(
      const std::string json,
      CreateAttachment_PBAttachmentSlim(app_, kJobs, kJobId, "rapport.pdf", "pdf", "%PDF"));
  // The type is added even though the name already ends in it.
  EXPECT_THAT(json, testing::HasSubstr(R"("filename":"rapport.pdf.pdf")"));
  EXPECT_THAT(json, testing::HasSubstr(R"("globalID":"job-1")"));
  // The upload runs in the background, so the bucket has to be polled before its names are
  // compared.
  EXPECT_TRUE(Eventually([&] { return storage_.Names(bucket_).size() == 1; }));
  EXPECT_THAT(storage_.Names(bucket_), ElementsAre("job-1/rapport.pdf.pdf"));
  EXPECT_THAT(CreateAttachment_PBAttachmentSlim(app_, kJobs, kJobId, "tom", "pdf", ""),
              FailsWith("missing data"));

  // Reading needs the full stored name, with the type added.
  ASSERT_OK_AND_ASSIGN(const pb::PBAttachment read,
                       GetAttachment_PBAttachment(app_, kJobs, kJobId, "rapport.pdf.pdf"));
  EXPECT_EQ(read.data(), "%PDF");
  // An empty parent id and an unknown file name must both give an error, not an empty attachment.
  EXPECT_FALSE(GetAttachment_PBAttachment(app_, kJobs, "", "rapport.pdf.pdf"));
  EXPECT_FALSE(GetAttachment_PBAttachment(app_, kJobs, kJobId, "other.pdf"));
}

}  // namespace
}  // namespace ovra::appattachments
