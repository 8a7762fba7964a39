/*
 * Runs exchanges between a device's database and a test server, then checks what both hold and
 * what the caller was told. A test usually calls Start, changes rows on either side, runs SyncOnce
 * or TriggerSync, and compares the device's rows, the server's rows, the summary and what the
 * callback heard. A function given to InFlight sees one answer before the device stores it, so it
 * can spoil that answer or change local rows while the exchange is open. The tests of concurrent
 * calls hold a request at the server instead, and fix the order of events by waiting for the
 * callers to arrive.
 */
#include <algorithm>
#include <atomic>

#include "base/task/future.h"
#include "base/value/json.h"
#include "store/features/outline_keys.h"
#include "sync/client/client_test.h"
#include "sync/messages/filters.h"

namespace ovra::syncclient {
namespace {

using standin::Fault;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

class ExchangeTest : public ClientTest {
 protected:
  // With the default of 0, several changes go out in one exchange; a test about pages or leftover
  // changes passes a small size. The size has to be in the setup before the database is created
  // from it.
  void Start(uint32_t batch_size = 0) {
    device_.setup.BatchSize = batch_size;
    ASSERT_OK(device_.Create());
  }

  // Saves a change and starts `sync` on a thread of its own; the server holds that sync until
  // ReleaseStalled.
  template <typename Sync>
  auto SyncHeldAtTheServer(Sync sync) {
    Start();
    // Inputs() is counted at the end of some tests, so the record has to begin empty here.
    server_.server().ClearRequests();
    // Set before the sync starts, and for one request only: the first exchange is held, and those
    // that follow it pass.
    server_.server().Inject(Fault::Stall().Once());
    device_.Save("a", "1");
    auto held = task::Async(std::move(sync));
    // Once the request is at the server, the exchange has already read what to push. A change
    // saved after this returns is therefore surely not in it.
    server_.server().AwaitStalled();
    return held;
  }
};

// With pages of two, the four local rows need two exchanges to go out. The server's pages bring r1
// with the delete of r2, then l1 and l2, then l3 and l4, which makes three. The device's own rows
// come back to it, so 1 + 4 = 5 updates are received, yet only 4 are sent: a received row does not
// count as a local change.
TEST_F(ExchangeTest, PushesAndPullsInPagesAndNeverSendsBackWhatItReceived) {
  Start(2);
  for (const std::string id : {"l1", "l2", "l3", "l4"}) device_.Save(id, "local");
  Put("r1", "remote");
  server_.Delete(kStand, "r2");
  std::vector<TextList> heard;
  // Puts the deletes behind the updates of the same call, marked with a hyphen, so that one list
  // shows what a single exchange brought.
  device_.on_update = [&](const TextList& updated, const TextList& deleted) {
    heard.push_back(updated);
    for (const std::string& id : deleted) heard.back().push_back("-" + id);
  };
  EXPECT_FALSE(device_->InSyncWithServer("l1").value());

  ASSERT_OK_AND_ASSIGN(const SyncClientSummary summary, device_->TriggerSync({}));
  EXPECT_EQ(summary.String(), "ABStand sent 4 updates, received 5 updates, received 1 deletes");
  EXPECT_EQ(summary.Iterations, 3);
  EXPECT_THAT(heard, ElementsAre(ElementsAre("r1", "-r2"), ElementsAre("l1", "l2"),
                                 ElementsAre("l3", "l4")));
  EXPECT_EQ(device_.Rows(), ServerRows());
  EXPECT_TRUE(device_->InSyncWithServer("l1").value());
  EXPECT_FALSE(device_->HasPendingLocalChanges().value());

  // An exchange with nothing to send or receive still reaches the server, but Announce stays
  // silent when no row and no delete was stored, so the count of calls remains 3.
  ASSERT_OK_AND_ASSIGN(const SyncClientSummary idle, device_->SyncOnce({}));
  EXPECT_TRUE(idle.ServerCallSucceeded);
  EXPECT_FALSE(idle.IsInteresting());
  EXPECT_EQ(heard.size(), 3);
}

// Covers the ways through ToItem: bytes that cannot be parsed, a shape that parses but has no
// stored kind, single parts that are wrapped into multi-part kinds, and a row with no geometry at
// all.
TEST_F(ExchangeTest, ReadsSinglePartShapesAndSkipsRowsThatCannotBeRead) {
  using namespace geometry;
  Start();
  // The last point repeats the first, which closes the ring for the polygon; the same points serve
  // as the line and the multipoint.
  const Ring ring = {{0, 0}, {100, 0}, {100, 100}, {0, 0}};
  Put("garbled", "garbled");
  server_.Put(kStand, "points", {{"note", "points"}}, MultiPoint{.points = ring});
  server_.Put(kStand, "area", {{"note", "area"}}, Polygon{.rings = {ring}});
  server_.Put(kStand, "line", {{"note", "line"}}, LineString{.points = ring});
  Put("plain", "plain");
  InFlight([](pb::PBSyncOutput& output) {
    for (pb::PBSlimFeature& feature : *output.mutable_features()) {
      // WKB opens with a byte for the byte order and four for the type, so a single byte cannot be
      // parsed.
      if (feature.geometry().globalid() == "garbled") feature.mutable_geometry()->set_geom("\x01");
    }
  });

  ASSERT_OK(device_->TriggerSync({}));
  // The unreadable rows are missing while "plain", put after them, is there: skipping a row does
  // not stop the rows that follow.
  EXPECT_EQ(device_.Rows(), (Notes{{"area", "area"}, {"line", "line"}, {"plain", "plain"}}));
  std::map<std::string, std::string> kinds;
  for (const model::DBFeature& row : device_->db().GetLatestFeatures({}).value()) {
    const Geometry* geom = row.Geometry.Geometry();
    kinds[row.Geometry.GlobalId] = geom ? geom->TypeName() : "none";
  }
  EXPECT_EQ(kinds, (std::map<std::string, std::string>{
                       {"area", "MultiPolygon"}, {"line", "MultiLineString"}, {"plain", "none"}}));
  EXPECT_THAT(log_.Text(), HasSubstr("Skipping received row garbled: unable to unmarshal"));
  EXPECT_THAT(log_.Text(), HasSubstr("Skipping received row points: unable to unmarshal its "
                                     "geometry: unsupported geometry type MultiPoint"));
  // A skipped row does not make the exchange fail, so the client state was still updated and the
  // next exchange can go on from there.
  ASSERT_OK_AND_ASSIGN(const SyncClientSummary again, device_->SyncOnce({}));
  EXPECT_TRUE(again.ServerCallSucceeded);
}

// The limit on grid keys is applied differently by origin: a row from the server is stored with
// its keys cut short, while a local save is refused and its caller told why.
TEST_F(ExchangeTest, AnOutlineTooLargeForItsGridKeysIsStoredWhenPulledAndRefusedWhenSaved) {
  using namespace geometry;
  Start();
  // Four rows of cells 30,000 km long, 5 km apart.
  LineString rows;
  for (const double y : {0, 5000, 10000, 15000}) {
    // Turns every second row around, so that the line runs to and fro like a snake. The size is 0,
    // 2, 4 and 6 at the four rows, and the remainders 0, 2, 0, 2 make the second and fourth run
    // back to x = 0. At 1 km a cell the rows cross about 4 * 30,000 = 120,000 cells, more than the
    // 100,000 allowed.
    const bool back = rows.points.size() % 4 != 0;
    rows.points.push_back({back ? 30e6 : 0, y});
    rows.points.push_back({back ? 0 : 30e6, y});
  }
  const Geometry huge = MultiLineString{.lines = {rows}};
  server_.Put(kStand, "huge", {{"note", "theirs"}}, huge);

  ASSERT_OK(device_->SyncOnce({}));
  EXPECT_EQ(device_.Rows(), (Notes{{"huge", "theirs"}}));
  EXPECT_EQ(device_->db().GetCacheKeyRows()->size(), store::kMaxCacheKeysPerGeometry);
  EXPECT_THAT(log_.Text(), HasSubstr("Storing huge with the first 100000 of its grid keys"));

  const pb::PBValues values =
      fixture::ValuesOf(*device_->db().GetTheCollection().value(), {{"_globalId", "mine"}});
  EXPECT_THAT(device_->db().InsertOrUpdateGeometry({}, "mine", values, &huge, "c1"),
              FailsWith("The geometry is too large to store: its outline may cross at most "
                        "100000 map cells of 1 km"));
  // The refusal leaves nothing behind: no row "mine" was stored.
  EXPECT_EQ(device_.Rows(), (Notes{{"huge", "theirs"}}));
}

// The id of a row is the one beside its geometry. Its values may lack the _globalId field, and
// neither the announcement nor the later push may depend on finding it there.
TEST_F(ExchangeTest, ARowWhoseValuesLackItsGlobalIdIsAnnouncedByItAndItsChangePushed) {
  Start();
  Put("theirs", "old");
  std::vector<TextList> heard;
  device_.on_update = [&](const TextList& updated, const TextList&) { heard.push_back(updated); };
  const int32_t global_id_field =
      device_->db().GetTheCollection().value()->IdForAttributeName("_globalId").value();
  // Takes the field out of the values while the answer is on its way, and leaves the id in the
  // geometry part as it was.
  InFlight([&](pb::PBSyncOutput& output) {
    for (pb::PBSlimFeature& feature : *output.mutable_features()) {
      auto& values = *feature.mutable_values()->mutable_values();
      values.erase(std::remove_if(values.begin(), values.end(),
                                  [&](const pb::PBValue& value) {
                                    return value.fieldid() == global_id_field;
                                  }),
                   values.end());
    }
  });
  EXPECT_THAT(device_->SyncOnce({}).value().Updates, ElementsAre("theirs"));
  EXPECT_THAT(heard, ElementsAre(ElementsAre("theirs")));

  ASSERT_OK(device_->db().SetValueForKey("theirs", "note", Value("mine")));
  // A local row can lack the field too: these values hold only the note, and the id is passed
  // separately.
  const pb::PBValues bare =
      fixture::ValuesOf(*device_->db().GetTheCollection().value(), {{"note", "mine"}});
  ASSERT_OK(device_->db().InsertOrUpdateGeometry({}, "bare", bare, nullptr, "c1"));
  EXPECT_EQ(device_->SyncOnce({}).value().SentUpdates, 2);
  EXPECT_EQ(ServerRows(), (Notes{{"bare", "mine"}, {"theirs", "mine"}}));
  // The id arrives at the server as an attribute although the saved values did not hold it.
  EXPECT_EQ(server_.Attribute(kStand, "bare", "_globalId").AsText(), "bare");
}

// The changes are made in the order a, delete d1, b, delete d2. The delete of d2 comes after the
// last saved row and is not in the first exchange, so it remains pending until the second.
TEST_F(ExchangeTest, DeletesTravelInOrderWithTheRows) {
  for (const std::string id : {"d1", "d2"}) Put(id, "old");
  Start();
  device_.Save("a", "1");
  device_.Delete("d1");
  device_.Save("b", "1");
  device_.Delete("d2");

  ASSERT_OK(device_->SyncOnce({}));
  EXPECT_THAT(LastInput().deletes(), ElementsAre("d1"));
  EXPECT_TRUE(device_->HasPendingLocalChanges().value());
  device_->SendAllGlobalIdsToServer = true;
  ASSERT_OK(device_->SyncOnce({}));
  EXPECT_THAT(LastInput().deletes(), ElementsAre("d2"));
  // The list names the rows that the device still holds, so the two deleted ids are not in it.
  EXPECT_THAT(LastInput().allclientglobalids(), UnorderedElementsAre("a", "b"));
  EXPECT_FALSE(device_->HasPendingLocalChanges().value());
}

// One row is far below the batch size of 5, so a full batch cannot be what asks for another round.
// The delete after that row has to set MoreToSend by itself, or TriggerSync would stop after one
// exchange with d1 still pending.
TEST_F(ExchangeTest, ASyncEndsOnlyWhenTheDeletesAfterTheLastRowAreSentToo) {
  Put("d1", "old");
  Start(5);
  device_.Save("a", "1");
  device_.Delete("d1");

  ASSERT_OK_AND_ASSIGN(const SyncClientSummary summary, device_->TriggerSync({}));
  EXPECT_EQ(summary.SentUpdates, 1);
  EXPECT_EQ(summary.SentDeletes, 1);
  EXPECT_FALSE(summary.MoreToSend);
  EXPECT_FALSE(device_->HasPendingLocalChanges().value());
  EXPECT_THAT(server_.Deletes(kStand), ElementsAre("d1"));
}

// Three local changes are made after the input was read and before the answer is stored: an edit,
// a delete, and a save of a row whose delete was just sent. The answer knows only the older state
// and must not undo them.
TEST_F(ExchangeTest, AnAnswerLeavesChangesMadeInFlightAlone) {
  Put("recreated", "old");
  Start();
  device_.Save("edited", "first");
  device_.Save("deleted", "first");
  device_.Delete("recreated");
  device_.Save("last", "first");
  InFlight([&](auto&) {
    device_.Save("edited", "second");
    device_.Delete("deleted");
    device_.Save("recreated", "second");
  });

  const Notes expected = {{"edited", "second"}, {"recreated", "second"}, {"last", "first"}};
  ASSERT_OK(device_->SyncOnce({}));
  EXPECT_EQ(device_.Rows(), expected);
  // The changes made in flight were not part of the first input, so it takes a second exchange to
  // bring them to the server.
  ASSERT_OK(device_->SyncOnce({}));
  EXPECT_EQ(ServerRows(), expected);
}

// The answer brings three rows and two deletes. "edited" and "recreated" are spared because of
// local saves, and "garbled" cannot be read, which leaves one row and one delete for the summary,
// its list of updates and the callback alike.
TEST_F(ExchangeTest, OnlyWhatIsStoredIsCountedListedAndAnnounced) {
  for (const std::string id : {"edited", "recreated", "dropped"}) Put(id, "old");
  Start();
  Put("edited", "theirs");
  Put("garbled", "theirs");
  Put("plain", "theirs");
  server_.Delete(kStand, "recreated");
  server_.Delete(kStand, "dropped");
  std::vector<std::pair<TextList, TextList>> heard;
  device_.on_update = [&](const TextList& updated, const TextList& deleted) {
    heard.emplace_back(updated, deleted);
  };
  InFlight([&](pb::PBSyncOutput& output) {
    device_.Save("edited", "mine");
    device_.Save("recreated", "mine");
    for (pb::PBSlimFeature& feature : *output.mutable_features()) {
      if (feature.geometry().globalid() == "garbled") feature.mutable_geometry()->set_geom("\x01");
    }
  });

  ASSERT_OK_AND_ASSIGN(const SyncClientSummary summary, device_->SyncOnce({}));
  EXPECT_EQ(summary.String(), "ABStand received 1 updates, received 1 deletes");
  EXPECT_THAT(summary.Updates, ElementsAre("plain"));
  EXPECT_THAT(heard, ElementsAre(std::pair(TextList{"plain"}, TextList{"dropped"})));
  EXPECT_EQ(device_.Rows(),
            (Notes{{"edited", "mine"}, {"recreated", "mine"}, {"plain", "theirs"}}));
}

// With a batch of 1 the first exchange sends only a, and the change to b is left behind. That
// change was made before the exchange, not during it, and still has to be spared when the answer
// brings the server's b.
TEST_F(ExchangeTest, AnAnswerLeavesChangesBeyondTheBatchAlone) {
  Start(1);
  Put("b", "theirs");
  device_.Save("a", "mine");
  device_.Save("b", "mine");
  ASSERT_OK(device_->TriggerSync({}));
  EXPECT_EQ(ServerRows(), (Notes{{"a", "mine"}, {"b", "mine"}}));
}

TEST_F(ExchangeTest, SavesAndDeletesThatRaceWithExchangesAllArrive) {
  Start();
  const auto editing = task::Async([&] {
    for (int i = 0; i < 150; ++i) {
      device_.Save(Sprintf("kept%d", i), "x");
      device_.Delete(Sprintf("gone%d", i));
    }
    return true;
  });
  // The order of the two checks matters. Once the editing is known to be over, all its changes are
  // in the database, so a pending check made after that misses none; made before, it could miss a
  // change saved between the two.
  while (!editing.Ready() || device_->HasPendingLocalChanges().value()) {
    EXPECT_OK(device_->SyncOnce({}));
  }
  EXPECT_EQ(ServerRows().size(), 150);
  EXPECT_EQ(server_.Deletes(kStand).size(), 150);
}

// The place reached in the push was recorded an hour ahead, for a row that is then dropped. The
// change to b has to be ordered after that place although neither the rows nor the clock shows it
// any longer; otherwise it would count as already sent.
TEST_F(ExchangeTest, AChangeIsPushedAfterRowsWereDroppedAndTheClockWentBack) {
  Start();
  device_.clock.Advance(1h);
  device_.Save("a", "1");
  ASSERT_OK(device_->SyncOnce({}));
  ASSERT_OK(device_->DeleteRowsMatchingFilterNoSync(syncmessages::StringFilter("_globalId", "a")));

  device_.clock.Set(FakeClock::kDefaultStart);
  ASSERT_OK(device_.Reopen());
  device_.Save("b", "1");
  EXPECT_EQ(device_->SyncOnce({}).value().SentUpdates, 1);
}

// The third received row loses its id, so saving fails there. The two rows before it remain,
// because StoreAnswer commits what was stored before a failure, but updateClientState is not
// reached and neither delimiter moves.
TEST_F(ExchangeTest, ABadRowKeepsTheEarlierOnesAndBothDelimiters) {
  Start();
  for (const std::string id : {"r1", "r2", "r3"}) Put(id, "x");
  device_.Save("mine", "x");
  device_.on_update = [](auto&, auto&) { ADD_FAILURE() << "told of a failed exchange"; };

  InFlight([](auto& output) { output.mutable_features(2)->mutable_geometry()->clear_globalid(); });
  EXPECT_THAT(device_->SyncOnce({}), FailsWith("Unable to insert or update geometry"));
  EXPECT_EQ(device_.Rows(), (Notes{{"mine", "x"}, {"r1", "x"}, {"r2", "x"}}));

  device_.on_update = nullptr;
  // With both delimiters unmoved, the whole exchange is repeated: "mine" is sent again, and r1,
  // r2, r3 and "mine" come back, which makes 4.
  EXPECT_EQ(device_->SyncOnce({}).value().String(), "ABStand sent 1 updates, received 4 updates");
}

// A server that keeps claiming to have more would have TriggerSync repeat without end;
// CheckProgress turns that into an error.
TEST_F(ExchangeTest, AServerThatMakesNoProgressIsAFailure) {
  Start();
  server_.OnExchange([](auto&, pb::PBSyncOutput& output) { output.set_moreresults(true); });
  device_.Save("a", "1");
  EXPECT_THAT(device_->TriggerSync({}), FailsWith("makes no progress"));
  // CheckProgress comes before the client state is written, so an exchange before the failing one
  // must have recorded the push of a.
  EXPECT_FALSE(device_->HasPendingLocalChanges().value());
}

TEST_F(ExchangeTest, TheLayerDocumentIsStoredWhenItHasChanged) {
  Start();
  const model::CollectionPtr first = device_->db().CachedCollection();
  ASSERT_OK(device_->SyncOnce({}));
  // Comparing the pointers shows that the cached record was not replaced, which a comparison of
  // its contents could not.
  EXPECT_EQ(device_->db().CachedCollection(), first);

  // A document cut off after its first brace fails the exchange. The one after it stores the
  // server's new layer as usual.
  InFlight([](auto& output) { output.set_infojson("{"); });
  EXPECT_THAT(device_->SyncOnce({}), FailsWith("Unable to unmarshal info JSON"));
  server_.SetLayer(kStand, fixture::LayerWith({{"note"}, {"height"}}));
  ASSERT_OK(device_->SyncOnce({}));
  EXPECT_NE(device_->db().CachedCollection()->FieldForName("height"), nullptr);
}

TEST_F(ExchangeTest, TheSameLayerDocumentAgainCostsNothingUntilTheRecordIsReplaced) {
  Start();
  ASSERT_OK(device_->SyncOnce({}));
  const model::CollectionPtr first = device_->db().CachedCollection();
  const int64_t change_clock = device_->db().GetHighestGeometryID();
  bool sent_again = false;
  // Shows that the server did send the document again. Without this check, the unchanged record
  // could also mean that there was nothing to store.
  InFlight([&](const pb::PBSyncOutput& output) { sent_again = !output.infojson().empty(); });
  ASSERT_OK(device_->SyncOnce({}));
  EXPECT_TRUE(sent_again);
  EXPECT_EQ(device_->db().CachedCollection(), first);
  // A change id drawn would make the next exchange look for unsent changes again.
  EXPECT_EQ(device_->db().GetHighestGeometryID(), change_clock);

  // Replaces the record by one that lacks the "job" field. The server's document is the same as
  // before, yet it has to be stored again, since the record no longer matches it.
  ASSERT_OK(device_->db().InsertCollection(
      fixture::CollectionOf(fixture::LayerWith({{"note"}}, kStand))));
  ASSERT_OK(device_->SyncOnce({}));
  EXPECT_NE(device_->db().CachedCollection()->FieldForName("job"), nullptr);
}

// Exchanges take turns, but a save does not need the turn: b is saved while the first exchange is
// still held at the server.
TEST_F(ExchangeTest, OneExchangeAtATimeWhichSavesDoNotWaitFor) {
  const auto first = SyncHeldAtTheServer([&] { return device_->TriggerSync({}); });

  device_.Save("b", "1");
  const auto second = task::Async([&] { return device_->SyncOnce({}); });
  const CancelContext given_up;
  const auto third = task::Async([&] { return device_->SyncOnce(given_up); });
  // A call that waits for its turn can be given up. It ends before the first exchange is released
  // and reaches no server, so only two inputs are counted.
  given_up.Cancel();
  EXPECT_THAT(third.Get(), FailsWith("context canceled"));

  server_.server().ReleaseStalled();
  EXPECT_EQ(first.Get().value().SentUpdates, 1);
  EXPECT_EQ(second.Get().value().SentUpdates, 1);
  EXPECT_EQ(server_.Inputs().size(), 2);
}

// SyncOnce does not go through the shared flight, so it can hold the turn without being joined. If
// the two TriggerSync calls are numbered 1 and 2, the shared run reads its changes only after
// both, with read_after at 2; as 2 > 2 is false, the second call keeps that answer instead of
// running again.
TEST_F(ExchangeTest, CallsThatComeBeforeTheChangesAreReadShareOneSeries) {
  // The exchange of its own holds the turn, so the sync that follows waits before it reads.
  const auto own = SyncHeldAtTheServer([&] { return device_->SyncOnce({}); });
  device_.Save("b", "1");
  const auto first = task::Async([&] { return device_->TriggerSync({}); });
  device_->AwaitSyncCallers(1);
  const auto second = task::Async([&] { return device_->TriggerSync({}); });
  // The second call has to be counted before the release. If it came after the changes were read,
  // it would need a run of its own.
  device_->AwaitSyncCallers(2);

  server_.server().ReleaseStalled();
  EXPECT_EQ(own.Get().value().SentUpdates, 1);
  EXPECT_EQ(first.Get().value().SentUpdates, 1);
  EXPECT_EQ(second.Get().value().SentUpdates, 1);
  EXPECT_EQ(server_.Inputs().size(), 2);
  EXPECT_TRUE(log_.Holds("Sync flight was shared for ABStand"));
}

// A change saved while a sync is under way, after it has read what to push, and then synced, is
// not in that sync: the call that follows the save must not take its answer for its own.
TEST_F(ExchangeTest, ACallThatFollowsASaveDuringASyncPushesTheSavedChange) {
  const auto first = SyncHeldAtTheServer([&] { return device_->TriggerSync({}); });
  device_.Save("b", "2");
  // If the held call is number 1, its run has read_after at 1. This call is number 2 and joins
  // that flight, but 2 > 1 sends it round the loop again, and the second run pushes b.
  const auto later = task::Async([&] { return device_->TriggerSync({}); });
  device_->AwaitSyncCallers(2);

  server_.server().ReleaseStalled();
  EXPECT_EQ(first.Get().value().SentUpdates, 1);
  ASSERT_OK_AND_ASSIGN(const SyncClientSummary synced, later.Get());
  EXPECT_EQ(synced.SentUpdates, 1);
  EXPECT_EQ(ServerRows(), (Notes{{"a", "1"}, {"b", "2"}}));
  EXPECT_FALSE(device_->HasPendingLocalChanges().value());
}

// TriggerSync announces only after its flight is over. If it called back from inside, the syncs
// made here, on the same thread or on another, would wait for a flight that waits for them.
TEST_F(ExchangeTest, TheCallbackMaySyncAgainFromAnyThread) {
  Start();
  Put("r", "x");
  std::atomic<int> calls = 0;
  device_.on_update = [&](auto&, auto&) {
    // The syncs made from the callback call it again; only the first call goes on, which ends the
    // recursion.
    if (calls++ > 0) return;
    device_.Save("reply", "x");
    EXPECT_OK(device_->TriggerSync({}));
    EXPECT_OK(task::Async([&] { return device_->TriggerSync({}); }).Get());
    EXPECT_OK(device_->AddSyncStringFilter("job", "a"));
  };
  ASSERT_OK(device_->TriggerSync({}));
  EXPECT_TRUE(ServerRows().contains("reply"));
}

// Changes made while a direction is off are passed over for good, not kept for later: switching
// push on again does not send "skipped", and switching pull on does not bring "missed".
TEST_F(ExchangeTest, WhatHappensWhileADirectionIsDisabledIsSkipped) {
  Start();
  ASSERT_OK(device_->MaintainPushPullDisabledFlags(true, true));
  EXPECT_THAT(log_.Text(), HasSubstr("Push disabled: true, pull disabled: true for collection AB"));
  ASSERT_OK(device_.Reopen());
  EXPECT_TRUE(device_->IsPushPullDisabled().value().push);
  device_.Save("skipped", "x");
  Put("missed", "x");
  EXPECT_FALSE(device_->HasPendingLocalChanges().value());
  server_.server().ClearRequests();
  // With both directions off, the exchange ends without a request and still counts as a success.
  EXPECT_FALSE(device_->SyncOnce({}).value().ServerCallSucceeded);
  EXPECT_TRUE(server_.Inputs().empty());

  // The save comes in the same millisecond as the switch.
  device_.clock.Advance(1s);
  server_clock_.Advance(2s);
  // Push is on again and pull stays off, so "sent" goes out while the server's "missed" is not
  // received.
  ASSERT_OK(device_->MaintainPushPullDisabledFlags(false, true));
  device_.Save("sent", "x");
  EXPECT_EQ(device_->SyncOnce({}).value().String(), "ABStand sent 1 updates");

  device_.Save("skipped too", "x");
  ASSERT_OK(device_->EnablePushAndPull(true, true));
  EXPECT_THAT(device_->SyncOnce({}).value().Updates, ElementsAre("sent"));
  // Starting again from the server's beginning brings "missed" after all. The saves that were
  // skipped are not among the rows.
  ASSERT_OK(device_->ResetServerDelimiter());
  EXPECT_THAT(device_->SyncOnce({}).value().Updates, ElementsAre("missed", "sent"));
}

// A delete of a row that the device never held is pending like any other. Refusing to close leaves
// the database usable for the exchange that clears it.
TEST_F(ExchangeTest, ClosesOnlyWithNothingPending) {
  Start();
  device_.Delete("a");
  EXPECT_FALSE(device_->CloseUnlessPending().value());
  ASSERT_OK(device_->SyncOnce({}));
  EXPECT_TRUE(device_->CloseUnlessPending().value());
  EXPECT_THAT(device_->SyncOnce({}), FailsWith("database is closed"));
}

TEST(Summary, AddsUpAndReports) {
  const pb::PBSyncInputFilter filter = syncmessages::FilterOf(syncmessages::StringFilter("k", "v"));
  SyncClientSummary total;
  // Accept counts its argument as one exchange and ignores the 9 given here, while AcceptSeries
  // adds the iterations of a whole series: 1 + 2 = 3.
  total.Accept({.SentUpdates = 3, .MoreToSend = true, .Iterations = 9, .Collection = "A"});
  total.AcceptSeries({.ReceivedDeletes = 1, .Iterations = 2, .PerformedFilters = {filter}});
  EXPECT_TRUE(total.Contains(filter));
  EXPECT_EQ(ToJson(total).value(),
            R"({"sentUpdates":3,"receivedDeletes":1,"iterations":3,"collection":"A",)"
            R"("extraOrFilter":[{"AttributeQueryFilter":[{"Key":"k","stringVal":"v"}]}]})");

  SyncClientSummaries pass{.Summaries = {{"A", total}, {"Idle", {}}}};
  EXPECT_THAT(pass.InterestingMessages(), ElementsAre("A: A sent 3 updates, received 1 deletes"));
  EXPECT_OK(pass.Error());
  // The joined error names the collection of either failure, and its cancellation can still be
  // recognised by code and not just by text.
  pass.Errors = {{"B", Error(kCanceled)}, {"C", Error("down")}};
  EXPECT_THAT(pass.Error(), FailsWith("B: context canceled\nC: down"));
  EXPECT_TRUE(pass.Error().error().Is(kCanceled));
}

}  // namespace
}  // namespace ovra::syncclient
