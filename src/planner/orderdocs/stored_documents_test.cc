/*
 * Stores documents on one order and reads them back through latestDocumentBytes and
 * whenDocumentUploaded. The single test goes through its stages in order, and each builds on the
 * one before: nothing stored, two documents with different prefixes, a bucket that is down, and
 * finally no databases. The last two stages break the set-up for good, so new checks of working
 * storage belong before them.
 */
#include "planner/orderdocs/stored_documents.h"

#include <gmock/gmock.h>

#include "base/oqtime/device_location.h"
#include "base/oqtime/layout.h"
#include "sync/attachments/synced.h"
#include "testing/check/check.h"
#include "testing/planner/orders.h"
#include "testing/planner/planner.h"

namespace ovra::planner {
namespace {

using fixture::kOrders;

class StoredDocumentsTest : public ::testing::Test {
 protected:
  // The orders collection is given a bucket, and the feature "head-1" is put there for the
  // attachments to belong to.
  StoredDocumentsTest() {
    fixture::UseOrders(app_);
    app_.app().servers().storage();
    app_.Update([](PlannerState& state) {
      auto config = std::make_shared<pb::Config>(*state.orgConfig);
      for (pb::ConfigSyncCollection& collection : *config->mutable_sync()->mutable_collections()) {
        if (collection.name() == kOrders) collection.set_attachmentsbucket("ordre-vedlegg");
      }
      state.orgConfig = std::move(config);
    });
    app_.Put(kOrders, "head-1");
  }

  void Store(std::string_view name, std::string bytes) {
    // Held in a local because the call gets references into the state's databases and
    // configuration.
    const PlannerStatePtr state = app_.state();
    ASSERT_OK(syncattachments::CreateAttachmentThenSync(*state->syncDbs,
                                                        state->orgConfig->sync().collections(),
                                                        kOrders, "head-1", name, std::move(bytes)));
  }

  fixture::PlannerApp app_;
};

TEST_F(StoredDocumentsTest, TheNewestDocumentOfThePrefixCounts) {
  ASSERT_OK_AND_ASSIGN(const auto none,
                       latestDocumentBytes(app_.env(), app_.state(), "head-1", "veisoknad.pdf"));
  EXPECT_EQ(none, std::nullopt);
  // A document that does not exist is not a failure for either function.
  EXPECT_EQ(whenDocumentUploaded(app_.env(), app_.state(), "head-1", "veisoknad.pdf").Success, "");

  Store("veisoknad.pdf", "%PDF first");
  // Times are shown to the minute, so a step of 90 seconds gives the two uploads different texts.
  app_.app().clock().Advance(90s);
  Store("vernskog.pdf", "%PDF notice");
  // The other document is newer by now, so this fails if the prefix is ignored.
  ASSERT_OK_AND_ASSIGN(const auto road,
                       latestDocumentBytes(app_.env(), app_.state(), "head-1", "veisoknad.pdf"));
  EXPECT_EQ(road, "%PDF first");
  ASSERT_OK_AND_ASSIGN(const auto notice,
                       latestDocumentBytes(app_.env(), app_.state(), "head-1", "vernskog.pdf"));
  EXPECT_EQ(notice, "%PDF notice");
  // The clock has not been advanced since this document was stored, so its upload time is the
  // present one.
  EXPECT_EQ(whenDocumentUploaded(app_.env(), app_.state(), "head-1", "vernskog.pdf").Success,
            oqtime::Format(app_.app().clock().Now(), "02.01.2006 15:04", oqtime::DeviceLocation()));

  // A bucket that cannot be read gives no time and no failure.
  app_.app().servers().storage().server().SetDown(true);
  const StringResult down =
      whenDocumentUploaded(app_.env(), app_.state(), "head-1", "vernskog.pdf");
  EXPECT_EQ(down.Success, "");
  EXPECT_EQ(down.Failure, "");
  // Reading the bytes does report the failure that the upload time hides.
  EXPECT_FALSE(latestDocumentBytes(app_.env(), app_.state(), "head-1", "vernskog.pdf"));

  // The bucket is still down here, but the missing databases are reported first, with their own
  // message.
  app_.Update([](PlannerState& state) { state.syncDbs = nullptr; });
  EXPECT_THAT(latestDocumentBytes(app_.env(), app_.state(), "head-1", "vernskog.pdf"),
              FailsWith("planner: syncDbs not wired (SetSyncDbs not called)"));
  EXPECT_EQ(whenDocumentUploaded(app_.env(), app_.state(), "head-1", "vernskog.pdf").Success, "");
}

}  // namespace
}  // namespace ovra::planner
