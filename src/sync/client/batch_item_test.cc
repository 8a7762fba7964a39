/*
 * Takes a batch item from Prepare through Send to Apply, with a device's own database and the test
 * server. The steps are separate calls, so a test can change rows, the filter or the sync state
 * between them and see whether the answer is still accepted. Other tests look at the input, which
 * items share until something it is built from changes.
 */
#include "sync/client/batch_item.h"

#include "base/task/task.h"
#include "schema/wire/log_text.h"
#include "sync/client/client_test.h"
#include "sync/messages/exchange.h"
#include "sync/messages/filters.h"
#include "sync/server/errors.h"

namespace ovra::syncclient {
namespace {

class BatchItemTest : public ClientTest {
 protected:
  void SetUp() override { ASSERT_OK(device_.Create()); }

  std::unique_ptr<PreparedSyncBatchItem> Prepare() {
    return PrepareReadOnlySyncBatchItem(*device_.client, "r").value();
  }

  pb::PBSyncBatchItemOutput Send(const PreparedSyncBatchItem& item) {
    pb::PBSyncBatchInput batch;
    *batch.add_items() = item.Proto();
    return server_.NewClient()->PerformSyncBatch({}, batch).value().items(0);
  }
};

TEST_F(BatchItemTest, OnlyACollectionThatJustPullsGivesOne) {
  EXPECT_THAT(PrepareReadOnlySyncBatchItem(*device_.client, " r"), FailsWith("whitespace"));
  device_.Save("a", "x");
  EXPECT_EQ(Prepare(), nullptr);
  ASSERT_OK(device_->SyncOnce({}));
  EXPECT_NE(Prepare(), nullptr);
  // The sync above pushed the row, so null can now only come from pulling being off.
  ASSERT_OK(device_->MaintainPushPullDisabledFlags(false, true));
  EXPECT_EQ(Prepare(), nullptr);
}

TEST_F(BatchItemTest, ItsOwnAnswerIsAppliedOnceAndSparesASaveMadeMeanwhile) {
  Put("a", "theirs");
  Put("b", "theirs");
  const auto item = Prepare();
  const pb::PBSyncBatchItemOutput answer = Send(*item);
  // Saved after the server answered with its own "b". This change is still unpushed, so Apply has
  // to leave it, and ReceivedUpdates counts "a" alone.
  device_.Save("b", "mine");

  // Apply refuses these before it marks the item as consumed, so the good answer still works
  // below. It compares the identity first, which is why the last one, whose error is invalid too,
  // fails on that.
  pb::PBSyncBatchItemOutput bad = answer;
  bad.clear_output();
  EXPECT_THAT(item->Apply(bad), FailsWith("result is missing"));
  bad.mutable_error();
  EXPECT_THAT(item->Apply(bad), FailsWith("error is invalid"));
  bad.set_collection("Other");
  EXPECT_THAT(item->Apply(bad), FailsWith("identity does not match"));

  bool told = false;
  // Apply gives up its turn before it tells the callback, which can therefore change the filter
  // from within.
  device_.on_update = [&](auto&, auto&) { told = device_->PutSyncFilter({}).has_value(); };
  EXPECT_EQ(item->Apply(answer).value().ReceivedUpdates, 1);
  EXPECT_TRUE(told);
  EXPECT_EQ(device_.Rows(), (Notes{{"a", "theirs"}, {"b", "mine"}}));
  EXPECT_THAT(item->Apply(answer), FailsWith("already been consumed"));
}

TEST_F(BatchItemTest, TheServersErrorConsumesIt) {
  pb::PBSyncBatchItemError error;
  error.set_code(pb::PBSyncBatchItemError::UNAVAILABLE);
  error.set_retryable(true);
  server_.FailBatchItems(kStand, error);
  const auto item = Prepare();
  const auto applied = item->Apply(Send(*item));
  ASSERT_THAT(applied, FailsWith("sync batch item failed with code UNAVAILABLE"));
  EXPECT_TRUE(applied.error().As<syncserver::SyncBatchItemError>()->Retryable);
  // Even a retryable error uses the item up; another try takes a newly prepared one.
  EXPECT_THAT(item->Apply(Send(*item)), FailsWith("already been consumed"));
}

TEST_F(BatchItemTest, ItIsInItsWireFormAndKnowsWhatItAddsToARequest) {
  // Across the lengths at which a length takes another byte.
  for (const size_t note : {0, 100, 200, 20'000}) {
    ASSERT_OK(device_->PutSyncFilter(
        syncmessages::FilterOf(syncmessages::StringFilter("n", std::string(note, 'x')))));
    // With its tag and length, the short id takes 1 + 1 + 1 = 3 bytes and the long one 1 + 2 + 200
    // = 203, as a length above 127 needs a second byte.
    for (const std::string& id : {std::string("r"), std::string(200, 'r')}) {
      const auto item = PrepareReadOnlySyncBatchItem(*device_.client, id).value();
      ASSERT_NE(item, nullptr);
      EXPECT_TRUE(syncmessages::IsInWireForm(item->Input()));
      pb::PBSyncBatchInput batch;
      *batch.add_items() = item->Proto();
      EXPECT_EQ(item->WireSize(), batch.ByteSizeLong()) << note << " " << id.size();
    }
  }
}

TEST_F(BatchItemTest, ItsInputIsBuiltOnceAndAgainWhenWhatItIsBuiltFromChanges) {
  const auto as_built_now = [&](const PreparedSyncBatchItem& item) {
    // This input is built anew and is not in wire form yet, so it is converted before the texts
    // are compared.
    const OutgoingExchange now = device_->CreateSyncInput().value();
    return wire::LogText(item.Input()) == wire::LogText(syncmessages::CopyForWire(now.input));
  };
  const auto first = Prepare();
  EXPECT_TRUE(as_built_now(*first));
  // Compares addresses: `first` keeps its exchange alive, so an equal address means that the
  // second item shares it.
  EXPECT_EQ(&Prepare()->Input(), &first->Input());

  const std::function<void()> kChanges[] = {
      [&] { ASSERT_OK(device_->AddSyncStringFilter("job", "a")); },
      [&] {
        // Put gives the row job "a" by default, so it passes the filter that the change before
        // this one added.
        Put("a", "theirs");
        ASSERT_OK(device_->SyncOnce({}));
      },
      [&] { ASSERT_OK(device_->ResetServerDelimiter()); },
      [&] { ASSERT_OK(device_->db().SetClientId("c2", /*overwrite=*/true)); },
      [&] { device_->SendAllGlobalIdsToServer = true; },
      [&] { ASSERT_OK(device_->SetSyncByLocalGlobalIds(true)); },
  };
  for (int i = 0; const auto& change : kChanges) {
    const auto before = Prepare();
    change();
    const auto after = Prepare();
    ASSERT_NE(after, nullptr) << i;
    EXPECT_NE(wire::LogText(after->Input()), wire::LogText(before->Input())) << i;
    EXPECT_TRUE(as_built_now(*after)) << i++;
  }
}

TEST_F(BatchItemTest, ThreadsShareTheKeptInputWhileItsFilterChanges) {
  task::Group threads;
  for (int i = 0; i < 3; ++i) {
    threads.Spawn([&] {
      for (int round = 0; round < 40; ++round) {
        ASSERT_OK_AND_ASSIGN(const auto item, PrepareReadOnlySyncBatchItem(*device_.client, "r"));
        ASSERT_NE(item, nullptr);
        pb::PBSyncBatchInput batch;
        *batch.add_items() = item->Proto();
        // Both sizes come from one item, whose input stays the same when the filter changes in
        // between.
        EXPECT_EQ(item->WireSize(), batch.ByteSizeLong());
      }
    });
  }
  threads.Spawn([&] {
    for (int i = 0; i < 20; ++i) ASSERT_OK(device_->AddSyncStringFilter("job", Sprint(i)));
  });
  threads.Wait();
  const OutgoingExchange now = device_->CreateSyncInput().value();
  // A kept input that missed the last filter change would differ here.
  EXPECT_EQ(wire::LogText(Prepare()->Input()), wire::LogText(syncmessages::CopyForWire(now.input)));
}

TEST_F(BatchItemTest, AnOvertakenAnswerIsNotStored) {
  const std::function<bool()> kOvertakers[] = {
      [&] { return device_->AddSyncStringFilter("job", "a").has_value(); },
      [&] { return device_->ResetServerDelimiter().has_value(); },
      [&] { return device_->SyncOnce({}).has_value(); },
  };
  for (const auto& overtake : kOvertakers) {
    Put("a", "stale");
    const auto item = Prepare();
    const pb::PBSyncBatchItemOutput answer = Send(*item);
    Put("a", "fresh");
    ASSERT_TRUE(overtake());
    EXPECT_THAT(item->Apply(answer), FailsWith(kBatchItemOvertaken.text));
    // Where no exchange has brought the row, the map gives an empty text for it, which passes as
    // well.
    EXPECT_NE(device_.Rows()["a"], "stale");
  }

  // Nor does it wait for an exchange that is under way.
  const auto item = Prepare();
  const pb::PBSyncBatchItemOutput answer = Send(*item);
  // The action runs inside the exchange that SyncOnce waits for, so an Apply that waited for its
  // turn would never return.
  InFlight([&](auto&) { EXPECT_THAT(item->Apply(answer), FailsWith(kBatchItemOvertaken.text)); });
  ASSERT_OK(device_->SyncOnce({}));
}

}  // namespace
}  // namespace ovra::syncclient
