#include "sync/registry/batching.h"

#include <atomic>

#include "base/http/client.h"
#include "base/text/strings.h"
#include "schema/wire/wire.h"
#include "sync/messages/filters.h"
#include "sync/registry/registry_test.h"

namespace ovra::syncdbs {
namespace {

// Passes single exchanges on, and can send no batches.
class SingleClient : public syncserver::SyncServerClient {
 public:
  // This type is not a SyncBatchPerformer, so the coordinator's dynamic_cast yields null and every
  // collection is synced singly.
  explicit SingleClient(const standin::SyncServer& server) : real_(server.NewClient()) {}

  Result<int64_t> GetAtomicInt(const Context& ctx, std::string_view collection) override {
    return real_->GetAtomicInt(ctx, collection);
  }
  Result<std::string> GetClientId() const override { return real_->GetClientId(); }
  Result<pb::PBSyncOutput> PerformSync(const Context& ctx, const pb::PBSyncInput& input) override {
    return real_->PerformSync(ctx, input);
  }
  Status Ping(const Context& ctx) override { return real_->Ping(ctx); }

 protected:
  const std::shared_ptr<syncserver::WiredSyncServerClientWithAuth> real_;
};

// Deriving from SyncBatchPerformer as well is what makes the coordinator's cast succeed and
// batches flow.
class SpoilingClient final : public SingleClient, public syncserver::SyncBatchPerformer {
 public:
  using SingleClient::SingleClient;

  Result<pb::PBSyncBatchOutput> PerformSyncBatch(const Context& ctx,
                                                 const pb::PBSyncBatchInput& batch) override {
    ASSIGN_OR_RETURN(pb::PBSyncBatchOutput output, real_->PerformSyncBatch(ctx, batch));
    // Needs `spoil` to be set before the first batch, since calling an empty std::function throws.
    spoil(output);
    return output;
  }

  std::function<void(pb::PBSyncBatchOutput&)> spoil;
};

class BatchingTest : public RegistryTest {
 protected:
  static TextList Numbered(int count) {
    TextList names;
    // Two digits make text order equal number order up to C99.
    for (int i = 0; i < count; ++i) names.push_back(Sprintf("C%02d", i));
    return names;
  }

  // Each request since this was last asked: a batch's ids, or a single exchange's collection.
  TextList TakeRequests() {
    TextList requests;
    for (const http::Request& request : http().Requests()) {
      if (!request.url.contains("/sync/batch")) {
        requests.push_back(wire::Decode<pb::PBSyncInput>(request.body).value().collection());
        continue;
      }
      TextList ids;
      const auto batch = wire::Decode<pb::PBSyncBatchInput>(request.body).value();
      for (const auto& item : batch.items()) ids.push_back(item.requestid());
      requests.push_back(text::Join(ids, " "));
    }
    // Clearing here makes each call report only the requests since the one before.
    http().ClearRequests();
    return requests;
  }
};

TEST_F(BatchingTest, APushOrAnotherClientIdEndsABatch) {
  AddAll({"A", "B", "C", "D", "E", "F", "G"});
  dbs_.Save("C", "1");
  for (const char* name : {"E", "F"}) {
    ASSERT_OK(dbs_->GetSyncDb(name).value()->db().SetClientId("c2", true));
  }
  ASSERT_OK(dbs_->GetSyncDb("G").value()->db().SetClientId(" c2", true));
  EXPECT_THAT(dbs_->Sync({}).Summaries, SizeIs(7));
  // C has a row to push and so ends the first batch. D is left alone because E has another client
  // id, and a batch of one goes out as a single exchange. G differs from E and F in turn. The ids
  // count positions in the pass, so the second batch starts at sync-4.
  EXPECT_THAT(TakeRequests(), ElementsAre("sync-0 sync-1", "C", "D", "sync-4 sync-5", "G"));
}

// The batch endpoint takes no such name, and would refuse the whole request at every pass.
TEST_F(BatchingTest, ACollectionNamedWithSpaceAtAnEndIsSyncedSingly) {
  AddAll({"A", "B", "C ", "D", "E"});
  const SyncClientSummaries outcome = dbs_->Sync({});
  EXPECT_OK(outcome.Error());
  EXPECT_THAT(outcome.Summaries, SizeIs(5));
  // The name with the space closes the open batch, so D and E start a new one instead of joining A
  // and B.
  EXPECT_THAT(TakeRequests(), ElementsAre("sync-0 sync-1", "C ", "sync-3 sync-4"));
}

TEST_F(BatchingTest, ARequestHoldsAtMost64Collections) {
  AddAll(Numbered(65));
  EXPECT_THAT(dbs_->Sync({}).Summaries, SizeIs(65));
  // Positions 0 to 63 fill the first request. The 65th collection has a job to itself and
  // therefore goes singly, under its own name.
  EXPECT_THAT(TakeRequests(), ElementsAre(testing::EndsWith(" sync-63"), "C64"));
}

TEST_F(BatchingTest, ARequestHoldsAtMostEightMegabytes) {
  AddAll({"A", "B", "C"});
  // Each filter takes 3 MiB and travels in its collection's input: two make 6 MiB and fit, while a
  // third would make 9.
  const auto large =
      syncmessages::FilterOf(syncmessages::StringFilter("note", std::string(3 << 20, 'x')));
  for (const auto& db : dbs_->OpenDatabases()) ASSERT_OK(db->PutSyncFilter(large));
  EXPECT_OK(dbs_->Sync({}).Error());
  EXPECT_THAT(TakeRequests(), ElementsAre("sync-0 sync-1", "C"));
}

// Such an answer would be refused at every pass; alone, each answer fits.
TEST_F(BatchingTest, AnAnswerTooLargeForABatchIsFetchedSingly) {
  AddAll({"A", "B"});
  const std::string note(17 << 20, 'x');
  for (const char* name : {"A", "B"}) server_.Put(name, "1", {{"note", note}});
  EXPECT_OK(dbs_->Sync({}).Error());
  EXPECT_THAT(TakeRequests(), ElementsAre("sync-0 sync-1", "A", "B"));
  for (const char* name : {"A", "B"}) EXPECT_TRUE(dbs_.Column(name, "note")["1"] == note) << name;
  EXPECT_OK(dbs_->Sync({}).Error());
  // An answer that is too large does not turn batches off. With the notes received, the next pass
  // batches both again.
  EXPECT_THAT(TakeRequests(), ElementsAre("sync-0 sync-1"));
}

TEST_F(BatchingTest, BatchedAndSingleSyncEndAlike) {
  const std::map<std::string, int> rows = {{"A", 1}, {"B", 4}, {"C", 9}};
  AddAll({"A", "B", "C"}, 2);
  // A second registry on the same server, with batches impossible. Its page size has to match the
  // 2 given to AddAll, or the iterations compared below would differ.
  const fixture::Registry single(
      server_, [&](auto& options) { options.Server = std::make_shared<SingleClient>(server_); });
  for (const auto& [name, count] : rows) {
    ASSERT_OK(single->AddSyncDatabase({}, {.Collection = name, .BatchSize = 2}));
    for (int i = 0; i < count; ++i) server_.Put(name, Sprint(i), {{"note", name + Sprint(i)}});
    server_.Delete(name, "0");
  }
  http().ClearRequests();

  SyncClientSummaries batched = dbs_->Sync({});
  // At two changes a page, A needs one page, B two and C five. C shares its first two pages with
  // others; then it is alone, and its last three are single exchanges.
  EXPECT_THAT(TakeRequests(),
              ElementsAre("sync-0 sync-1 sync-2", "sync-1-page-2 sync-2-page-2", "C", "C", "C"));
  SyncClientSummaries singly = single->Sync({});
  EXPECT_EQ(http().RequestCount(kBatch), 0);
  for (const auto& [name, count] : rows) {
    // Row 0 was deleted on the server, which leaves one row fewer than were put.
    EXPECT_THAT(dbs_.Column(name, "note"), SizeIs(count - 1));
    EXPECT_EQ(dbs_.Column(name, "note"), single.Column(name, "note"));
    EXPECT_EQ(batched.Summaries[name].String(), singly.Summaries[name].String());
    EXPECT_EQ(batched.Summaries[name].Iterations, singly.Summaries[name].Iterations);
  }
}

TEST_F(BatchingTest, TheServerCanSwitchBatchesOffForAWhile) {
  AddAll({"A", "B"});
  const auto pass = [&] {
    EXPECT_THAT(dbs_->Sync({}).Summaries, SizeIs(2));
    return TakeRequests();
  };
  server_.DisableBatches("60");
  // The refused batch is not lost: its items are synced singly within the same pass.
  EXPECT_THAT(pass(), ElementsAre("sync-0 sync-1", "A", "B"));
  // The server takes batches again from here, so what holds them back below is the client's own
  // pause.
  server_.EnableBatches();
  clock_.Advance(59s);
  EXPECT_THAT(pass(), ElementsAre("A", "B"));
  // The pause ends at exactly 60 seconds, because the switch compares with less-than.
  clock_.Advance(1s);
  EXPECT_THAT(pass(), ElementsAre("sync-0 sync-1"));

  BatchSwitch batches(clock_);
  // A zero duration means the default of 15 minutes, and the 1 second asked for next must not
  // shorten it.
  batches.disableSyncBatchFor({});
  batches.disableSyncBatchFor(1s);
  clock_.Advance(15min - 1s);
  EXPECT_TRUE(batches.syncBatchIsDisabled());
  clock_.Advance(1s);
  EXPECT_FALSE(batches.syncBatchIsDisabled());
}

TEST_F(BatchingTest, AnOvertakenItemIsSyncedSingly) {
  AddAll({"A", "B"});
  server_.Put("A", "1");
  // The reset lands between sending the batch and applying its answer. A's prepared item is then
  // out of date and A is synced again alone, while B keeps its batched result.
  InFlight([&] { EXPECT_OK(dbs_->GetSyncDb("A").value()->ResetServerDelimiter()); });
  EXPECT_OK(dbs_->Sync({}).Error());
  EXPECT_THAT(TakeRequests(), ElementsAre("sync-0 sync-1", "A"));
  EXPECT_THAT(dbs_.Column("A", "note"), SizeIs(1));
}

TEST_F(BatchingTest, AFailureIsRecordedForThoseItConcernsAndNotRetried) {
  AddAll({"A", "B", "Closed"});
  ASSERT_OK(dbs_->GetSyncDb("Closed").value()->db().Close());
  pb::PBSyncBatchItemError refusal;
  refusal.set_code(static_cast<pb::PBSyncBatchItemError::ErrorCode>(1));
  server_.FailBatchItems("A", refusal);
  const SyncClientSummaries outcome = dbs_->Sync({});
  EXPECT_THAT(outcome.Error(), FailsWith("A: sync batch item failed with code"));
  EXPECT_THAT(outcome.Errors, ElementsAre(Key("A"), Key("Closed")));
  EXPECT_THAT(outcome.Summaries, ElementsAre(Key("B")));

  http().Inject(Fault::WithStatus(503));
  // The 503 fails A and B together, and Closed fails as before, which makes three. No single
  // exchange may follow, as this error is not one that falls back.
  EXPECT_THAT(dbs_->Sync({}).Errors, SizeIs(3));
  EXPECT_EQ(http().RequestCount(kSingle), 0);
}

TEST_F(BatchingTest, AMalformedAnswerFailsTheWholeRequest) {
  AddAll({"A", "B"});
  const auto client = std::make_shared<SpoilingClient>(server_);
  dbs_.Restart([&](auto& options) { options.Server = client; });
  // One case for each check in MatchAnswers: the count, an id that was not sent, and an id
  // answered twice. Each discards the whole answer, so both collections fail.
  const std::pair<decltype(client->spoil), std::string> cases[] = {
      {[](auto& out) { out.add_items(); }, "returned 3 results for 2 inputs"},
      {[](auto& out) { out.mutable_items(1)->set_requestid("x"); }, R"(unknown request ID "x")"},
      {[](auto& out) { *out.mutable_items(1) = out.items(0); }, "duplicate request ID"},
  };
  for (const auto& [spoil, message] : cases) {
    client->spoil = spoil;
    const SyncClientSummaries outcome = dbs_->Sync({});
    EXPECT_THAT(outcome.Errors, SizeIs(2));
    EXPECT_THAT(outcome.Error(), FailsWith(message));
  }
  // Answers are matched by id, so their order does not matter.
  client->spoil = [](auto& out) { out.mutable_items()->SwapElements(0, 1); };
  EXPECT_OK(dbs_->Sync({}).Error());
}

TEST_F(BatchingTest, AParallelPassHasSixRequestsInFlightAndNoMore) {
  const TextList names = Numbered(14);
  AddAll(names);
  http::Client network;
  std::atomic<int> in_flight = 0;
  const auto counting = std::make_shared<http::FunctionClient>([&](http::Request request) {
    // Requests come from several threads, hence the atomic; the increment yields the count with
    // this request included.
    EXPECT_LE(++in_flight, syncserver::kMaxRequestsInFlight);
    auto response = network.Do(std::move(request));
    --in_flight;
    return response;
  });
  dbs_.Restart([&](auto& options) { options.Server = server_.NewClient(counting); });
  // C00 and C01 have nothing to push and share one batch. The other 12 go singly, so 13 requests
  // compete for the six places.
  for (size_t i = 2; i < names.size(); ++i) dbs_.Save(names[i], "1");

  http().Inject(Fault::Stall());
  task::Group pass;
  pass.Spawn([&] { EXPECT_THAT(dbs_->Sync({}, {.parallel = true}).Summaries, SizeIs(14)); });
  // Stalled requests stay in flight, so this returns only if the pass really reaches the limit;
  // the counter above shows that it does not exceed it.
  http().AwaitStalled(syncserver::kMaxRequestsInFlight);
  http().ClearFaults();
  pass.Wait();
  EXPECT_EQ(http().RequestCount(kBatch), 1);
}

}  // namespace
}  // namespace ovra::syncdbs
