#include "rireroro/uploads/uploads.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

#include "base/error/kinds.h"
#include "base/file/file.h"
#include "base/language/language.h"
#include "base/oqtime/device_location.h"
#include "base/oqtime/fake_clock.h"
#include "base/oqtime/layout.h"
#include "base/oqtime/zone.h"
#include "base/settings/settings.h"
#include "base/text/encoding.h"
#include "base/value/json.h"
#include "org/companies/registry.h"
#include "rireroro/controller/controller.h"
#include "rireroro/matches/matches.h"
#include "rireroro/vsys/vsys.h"
#include "schema/wire/wire.h"
#include "testing/check/check.h"
#include "testing/check/eventually.h"
#include "testing/check/log_capture.h"
#include "testing/field_box/field_box_server.h"
#include "testing/proxy/proxy.h"
#include "testing/temp_dir/temp_dir.h"
#include "testing/trade_client/trade_client.h"
#include "testing/volume_report/volume_report.h"

namespace ovra::uploads {
namespace {

using standin::Fault;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;
using ::testing::StartsWith;

// The assertions on keys and log lines spell this number out, as in "100000077_co-1_prod", so it
// cannot change alone.
constexpr char kOrg[] = "100000077";
// The request that faults are aimed at when the posting is to fail: the GET of the same resource
// still answers, so a pass reads the current totals first and fails only when it sends.
constexpr char kProducedPost[] = "POST /api/v1.1/rest/ProducedMessage";

// The trade client of the one organisation, and its settings.
class Fetcher final : public SettingsFetcher {
 public:
  explicit Fetcher(std::shared_ptr<const tradeclient::MobileClient> client)
      : client_(std::move(client)) {}
  Result<std::shared_ptr<const tradeclient::MobileClient>> GetClient(std::string_view) override {
    // Stands for a fetcher that fails outright; the switch below stands for one that finds
    // nothing. The queue has to retry after both, since neither is a refusal of the volumes.
    if (fail_client) return Errorf("no client today");
    // Nothing the trade system said: a lookup that found nothing.
    if (client_unknown) return NewEmptyResult("no client known for the organisation");
    return client_;
  }
  Result<std::optional<pb::PBSettings>> GetSettings(std::string_view) override {
    pb::PBSettings settings;
    // One setting, so that the description sent with a raw file can be checked to carry a list of
    // exactly one.
    settings.add_settings()->set_id("autoSync");
    return settings;
  }
  // Atomic, since the fetcher's contract lets several threads call at once.
  std::atomic<bool> fail_client{false};
  std::atomic<bool> client_unknown{false};

 private:
  std::shared_ptr<const tradeclient::MobileClient> client_;
};

// Keeps the upload state of each event in the order of arrival. states() hands out a copy, so a
// test can index into it while a pass on another thread adds more.
class Events final : public ICallbacks {
 public:
  void Message(const std::string& bytes) override {
    pb::PBCallback callback;
    // Bytes that do not decode fail the test and return here, so no empty state is recorded in
    // their place.
    ASSERT_OK(wire::Decode(bytes, callback));
    states_.Lock()->push_back(callback.fileuploadstate());
  }
  std::vector<pb::PBFileUploadStateCallback> states() const { return states_.Load(); }

 private:
  task::Guarded<std::vector<pb::PBFileUploadStateCallback>> states_;
};

// The queue's store, whose writes fail on demand.
class FlakyStore final : public cache::CacheRequestHandler {
 public:
  explicit FlakyStore(std::shared_ptr<cache::CacheRequestHandler> store)
      : store_(std::move(store)) {}
  Result<cache::CacheServerResponse> HandleRequest(http::Request request) override {
    // Writes fail before they reach the store, while reads still pass. A pass can therefore find
    // its entry and carry out a step, and fails just where it records the result.
    if (fail_writes && request.method == "POST") return Errorf("the disk is full");
    return store_->HandleRequest(std::move(request));
  }
  int Port(std::optional<std::string_view> name) override { return store_->Port(name); }
  std::atomic<bool> fail_writes{false};

 private:
  const std::shared_ptr<cache::CacheRequestHandler> store_;
};

// The members are built in the order declared and destroyed in reverse, and several depend on
// earlier ones. Each test gets its own servers, store, clock and queue.
class UploadsTest : public ::testing::Test {
 protected:
  UploadsTest() {
    // The ids here are the ones that Entry() and Volume() use: lines l-a and l-b at location g1. A
    // volume for another line has no counterpart in the order.
    trade_.server().AddContractorOrder({
        .id = "co-1",
        .order_num = 4711,
        .locations = {{"g1", "Stikkvei"}},
        .lines = {{.id = "l-a", .assortment_num = 10, .assortment_name = "Sagtømmer"},
                  {.id = "l-b", .assortment_num = 20, .assortment_name = "Massevirke"}},
    });
    // The password equals the cpuid that Entry() sets; a raw file sent with another one is
    // refused, as a case in TransitionsThroughWork shows.
    boxes_.AddBox(12, "cpu-secret-12");
    queue_ = NewQueue();
    // The driver sleeps a full interval before its first pass, and the clock has not moved yet, so
    // no pass can slip in before this call.
    queue_->Stop();  // The tests drive the passes themselves.
  }

  std::unique_ptr<ProductionUploads> NewQueue(
      std::optional<std::string> report_url = std::nullopt,
      std::shared_ptr<cache::CacheRequestHandler> store = nullptr) {
    return std::make_unique<ProductionUploads>(UploadsConfig{
        .cache = store ? std::move(store) : trade_.env().cache,
        .callbacks = events_,
        .VolumeReportUploadUrl = report_url ? *report_url : reports_.url(),
        .internet = fixture::LoopbackClient(),
        .loginURL = boxes_.login_url(),
        .settingsFetcher = fetcher_,
        .clock = &clock_,
    });
  }

  pb::PBAssortmentVolume Volume(std::string line, std::string ass, double volume) {
    pb::PBAssortmentVolume v;
    v.set_assnum(std::move(ass));
    v.set_volume(volume);
    v.mutable_line()->set_id(std::move(line));
    v.mutable_location()->set_id("g1");
    return v;
  }

  // The state is left at its default, S0_CREATED____UPLOAD_FILE. The file name picks the path:
  // ".hpr" and ".pri" go to the box server, "p.csv" is posted as volumes. Entries of the same
  // organisation, order and machine kind share one key, so storing a second replaces the first.
  pb::PBAssortmentMatch Entry(std::string filename, bool harvester = true) {
    pb::PBAssortmentMatch m;
    m.set_orgnum(kOrg);
    m.set_orderid("co-1");
    m.set_filename(std::move(filename));
    m.set_isharvester(harvester);
    m.set_ssid("box12");
    m.set_cpuid("cpu-secret-12");
    m.set_boxnumber(12);
    *m.add_volumestoreport() = Volume("l-a", "10", 12.5);
    *m.add_volumestoreport() = Volume("l-b", "20", 3);
    return m;
  }
  pb::PBAssortmentMatch RawEntry() {
    pb::PBAssortmentMatch m = Entry("C:\\data\\run1.hpr");
    // The file is written on every call, so a test can bring it back after a pass has deleted it.
    // Its path on disk is separate from the file name, which is the one on the machine.
    m.set_gzippedrawdatafilepath(dir_.Write("raw/run1.hpr.gz", "gzipped bytes"));
    return m;
  }

  // Uses only the organisation, order and machine kind of m to find the entry. When there is none
  // it records a failure and returns an empty match, so that the expectations that follow fail
  // plainly and nothing absent is dereferenced.
  pb::PBAssortmentMatch Stored(const pb::PBAssortmentMatch& m) {
    auto got = queue_->Get(m.orgnum(), m.orderid(), m.isharvester());
    EXPECT_OK(got);
    EXPECT_TRUE(got && *got);
    return got && *got ? **got : pb::PBAssortmentMatch{};
  }

  // Adds up the line's harvested totals as the trade system gives them, not as the entry claims. A
  // failed read records a test failure and gives 0.
  double Produced(std::string_view line) {
    auto totals = trade_.client().Unmarshal(
        trade_.client().GetRootUrl() + "/rest/ProducedMessage/co-1", std::nullopt,
        tradeclient::ReqParms{.Mode = tradeclient::kWebNoCache});
    auto v = vsys_->FetchAllVolumeStructs("co-1", tradeclient::ReqParms{.Mode = "WebNoCache"});
    EXPECT_OK(v);
    double sum = 0;
    if (v) {
      for (const auto& total : v->HarvestedTotal) {
        if (total.TradeOrderLineID == line) sum += total.TotalVolume;
      }
    }
    return sum;
  }

  // Declared first, so that it is destroyed last and also holds what the other members log while
  // they are built and torn down.
  const fixture::LogCapture log_;
  FakeClock clock_;
  fixture::TradeClient trade_{clock_};
  standin::FieldBoxServer boxes_;
  // Knows the trade server, because the reports' bearer tokens are that server's: once they expire
  // there, a report is refused here.
  standin::VolumeReport reports_{trade_.server()};
  const ScopedSettings settings_{
      [](Settings& s) { s.TimberTrade.BoxRootToken = standin::FieldBoxServer::kRootToken; }};
  const fixture::TempDir dir_;
  // One client for the queue, by way of the fetcher, and for the tests' own reads.
  std::shared_ptr<vsys::Client> vsys_ = std::make_shared<vsys::Client>(trade_.shared_client());
  std::shared_ptr<Fetcher> fetcher_ = std::make_shared<Fetcher>(vsys_);
  std::shared_ptr<Events> events_ = std::make_shared<Events>();
  // Must stay last. It is then destroyed first, and its destructor waits for the driver while the
  // clock, which the queue holds by plain pointer, and the servers still exist.
  std::unique_ptr<ProductionUploads> queue_;
};

TEST_F(UploadsTest, ARawFileGoesToTheBoxServerThenTheReportThenWaitsForTheTradeSystem) {
  const pb::PBAssortmentMatch entry = RawEntry();
  // Stored without a callback, so that the events counted below are those of the passes alone.
  ASSERT_OK(queue_->Persist(entry, false));
  ASSERT_OK(queue_->Work());
  pb::PBAssortmentMatch stored = Stored(entry);
  // All three steps ran in the one pass; the trade system has not taken the file in yet.
  EXPECT_EQ(stored.uploadstate(), pb::S2_REPORT_OK__WAITING_FOR_VSYS);
  EXPECT_THAT(stored.uploadstatusmessage(), StartsWith("Takk for opplastingen."));
  // One event for each stored step: the upload leads to S1, the report to S2, and the first look
  // for newer production stores S2 again with a retry delay of 5 s.
  ASSERT_THAT(events_->states(), SizeIs(3));
  EXPECT_EQ(events_->states()[0].message(), "C:\\data\\run1.hpr: Laster opp rapport");
  EXPECT_EQ(events_->states()[1].message(),
            "C:\\data\\run1.hpr: Takk! Filen er lastet opp OK! Rireroro kverner stokkmatrisa..");
  // The raw file went whole to the box server with the order's description, and is gone here.
  const auto rows = boxes_.rows();
  ASSERT_THAT(rows, SizeIs(1));
  const Value& row = rows.begin()->second;
  EXPECT_EQ(row.Get("path").AsText(), "C:\\data\\run1.hpr");
  EXPECT_EQ(row.Get("meta").Get("orderNum").Number(), 4711);
  EXPECT_FALSE(file::FileExists(entry.gzippedrawdatafilepath()));
  const auto kept = reports_.Reports();
  ASSERT_THAT(kept, SizeIs(1));
  EXPECT_EQ(kept[0].Get("orderId").AsText(), "co-1");
  EXPECT_EQ(kept[0].Get("email").AsText(), fixture::TradeClient::kUser);
  // Both volumes name an order line and so count as connected. With none left over, the field for
  // mismatches is null and not an empty list.
  EXPECT_THAT(kept[0].Get("connectedVolumes").AsList(), SizeIs(2));
  EXPECT_TRUE(kept[0].Get("mismatchVolumes").IsNull());

  // Still not in the trade system: the next retry waits 10 s.
  clock_.Advance(std::chrono::seconds(5));
  ASSERT_OK(queue_->Work());
  stored = Stored(entry);
  EXPECT_EQ(stored.uploadstate(), pb::S2_REPORT_OK__WAITING_FOR_VSYS);
  EXPECT_THAT(stored.uploadstatusmessage(), StartsWith("Takk for opplastingen."));
  EXPECT_THAT(stored.uploadstatusmessage(), HasSubstr(". Prøver igjen kl "));
  // The first look set 5 s and this second one doubled it. The stored unit is minutes, hence the
  // factor of 60.
  EXPECT_NEAR(stored.retrydelayminutes() * 60, 10, 1e-6);

  // Once both assortments have newer production, it is done.
  clock_.Advance(std::chrono::seconds(10));
  // Added after the clock has moved, so that this production is later than the stamp taken before
  // the upload. Both lines need it, since the entry has a volume for each.
  trade_.server().AddProduction("co-1", "l-a", 12.5);
  trade_.server().AddProduction("co-1", "l-b", 3);
  ASSERT_OK(queue_->Work());
  EXPECT_EQ(Stored(entry).uploadstate(), pb::SUCCESS);
  EXPECT_EQ(Stored(entry).uploadstatusmessage(), "Opplasting fullført");

  std::vector<pb::PBUploadStateEnum> states;
  for (const auto& e : events_->states()) states.push_back(e.uploadstate());
  // The three S2 events are the report and two looks without result; waiting is told to the host
  // each time, although the state stays the same.
  EXPECT_THAT(states,
              ElementsAre(pb::S1_FILE_OK____UPLOAD_REPORT, pb::S2_REPORT_OK__WAITING_FOR_VSYS,
                          pb::S2_REPORT_OK__WAITING_FOR_VSYS, pb::S2_REPORT_OK__WAITING_FOR_VSYS,
                          pb::SUCCESS));
  EXPECT_EQ(events_->states().back().message(), "C:\\data\\run1.hpr: Opplasting fullført");
}

// The order has no line l-c and no production ever appears for it. If the wait asked for newer
// production of this volume too, the entry would stay in S2 until its retries ran out.
TEST_F(UploadsTest, ARawFileWithAZeroTotalIsDoneOnceTheProducedTotalsAreNewer) {
  pb::PBAssortmentMatch entry = RawEntry();
  *entry.add_volumestoreport() = Volume("l-c", "30", 0);  // Nothing of it was cut.
  ASSERT_OK(queue_->Persist(entry, false));
  ASSERT_OK(queue_->Work());
  ASSERT_EQ(Stored(entry).uploadstate(), pb::S2_REPORT_OK__WAITING_FOR_VSYS);

  // Exactly the first delay of 5 s, which makes the entry due again.
  clock_.Advance(std::chrono::seconds(5));
  trade_.server().AddProduction("co-1", "l-a", 12.5);
  trade_.server().AddProduction("co-1", "l-b", 3);
  ASSERT_OK(queue_->Work());
  EXPECT_EQ(Stored(entry).uploadstate(), pb::SUCCESS);
  EXPECT_EQ(Stored(entry).uploadstatusmessage(), "Opplasting fullført");
}

// The stamp before the upload is what the wait compares with: an answer with no body says nothing
// of the production the order already has, and would let the wait end before the file is taken in.
TEST_F(UploadsTest, AProducedReadWithoutABodyGivesNoStampToWaitFrom) {
  trade_.server().AddProduction("co-1", "l-a", 4);  // Of an earlier file.
  trade_.server().AddProduction("co-1", "l-b", 1);
  // Separates the earlier production from the pass in time; it is older than the upload and must
  // not count as the arrival of the new file.
  clock_.Advance(std::chrono::seconds(5));
  const pb::PBAssortmentMatch entry = RawEntry();
  ASSERT_OK(queue_->Persist(entry, false));
  // A success status without a body, and only for the first read. The pass has to treat it as a
  // failure although the status is 200.
  trade_.server().http().Inject(
      Fault::WithStatus(200).On("GET /api/v1.1/rest/ProducedMessage/{id}").Once());
  ASSERT_OK(queue_->Work());
  // The stamp is read before the upload, so without it nothing is sent: the state stays S0, the
  // box server has no row and the raw file is still on disk.
  EXPECT_EQ(Stored(entry).uploadstate(), pb::S0_CREATED____UPLOAD_FILE);
  EXPECT_THAT(boxes_.rows(), IsEmpty());
  EXPECT_TRUE(file::FileExists(entry.gzippedrawdatafilepath()));

  // Well past the 5 s delay. The fault is used up, so this pass gets a real stamp and goes on to
  // upload.
  clock_.Advance(std::chrono::minutes(1));
  ASSERT_OK(queue_->Work());
  EXPECT_EQ(Stored(entry).uploadstate(), pb::S2_REPORT_OK__WAITING_FOR_VSYS);
  EXPECT_THAT(boxes_.rows(), SizeIs(1));
}

TEST_F(UploadsTest, ARawFileStaysUntilItsEntryIsStoredPastTheUpload) {
  const pb::PBAssortmentMatch entry = RawEntry();
  ASSERT_OK(queue_->Persist(entry, false));
  const auto store = std::make_shared<FlakyStore>(trade_.env().cache);
  // Shares the entries with queue_, but only its own writes can fail. Stored(), which reads
  // through queue_, shows what really reached the store.
  const std::unique_ptr<ProductionUploads> queue = NewQueue(std::nullopt, store);
  queue->Stop();
  store->fail_writes = true;
  // The pass reports success although the write failed: trouble with one entry is logged and does
  // not end the pass.
  ASSERT_OK(queue->Work());
  // Uploaded, but not stored as uploaded: the next pass must be able to upload it again.
  EXPECT_EQ(Stored(entry).uploadstate(), pb::S0_CREATED____UPLOAD_FILE);
  EXPECT_TRUE(file::FileExists(entry.gzippedrawdatafilepath()));
  EXPECT_THAT(log_.Text(), HasSubstr("PRU handleMatch PERSIST ERROR for 100000077_co-1_prod"));
  // An event is sent only after its step is stored, so the host never hears of a state that the
  // store does not hold.
  EXPECT_THAT(events_->states(), IsEmpty());

  store->fail_writes = false;
  // The clock need not move: the failed write left the entry without a retry time, so it is still
  // due.
  ASSERT_OK(queue->Work());
  EXPECT_EQ(Stored(entry).uploadstate(), pb::S2_REPORT_OK__WAITING_FOR_VSYS);
  EXPECT_FALSE(file::FileExists(entry.gzippedrawdatafilepath()));
  // The file has now been sent twice, yet there is a single row, so repeating an upload leaves no
  // duplicate at the box server.
  EXPECT_THAT(boxes_.rows(), SizeIs(1));

  // Stored past the upload, but the file outlived a crash: the entry's next step removes it.
  pb::PBAssortmentMatch reported = RawEntry();
  reported.set_uploadstate(pb::S1_FILE_OK____UPLOAD_REPORT);
  // The state says that the upload is behind it while RawEntry() has just written the file again,
  // as if the process had ended between storing and deleting.
  ASSERT_OK(queue_->Persist(reported, false));
  ASSERT_OK(queue->Work());
  EXPECT_FALSE(file::FileExists(reported.gzippedrawdatafilepath()));
}

TEST_F(UploadsTest, TheBoxServerAndTheReportServiceGetTheOrderAndTheVolumes) {
  // The seller is complete and the buyer blank, so that one order shows both how given fields are
  // passed on and what is sent for missing ones.
  trade_.server().PutFullContractorOrder(ParseJson(R"({"orderId": "co-1", "order": {
      "orderId": "co-1", "orderNum": 4711,
      "sellerParty": {"orgNum": "910000001", "name": "Ola Nordmann", "vsysNum": 31},
      "buyerParty": {"orgNum": "", "name": "", "vsysNum": 0}}})")
                                             .value());
  // The first round uses the fixture's organisation, which waits for the trade system. The second
  // uses one that does not, so its entry is finished once the report is sent.
  for (const bool vsys : {true, false}) {
    SCOPED_TRACE(vsys);
    pb::PBAssortmentMatch entry = RawEntry();
    entry.set_orgnum(vsys ? kOrg : companies::ContractorB().orgnum());
    // Seconds since the Unix epoch. The row carries it as text, which is parsed before comparing,
    // so the check does not hang on how the time is written.
    entry.set_filemodifiedonmachinepc(1767225600);
    *entry.add_volumestoreport() = Volume("", "30", 2);
    entry.mutable_volumestoreport(2)->set_assname("Furu");
    // This volume has no line at all, while the next one keeps a line with an empty id. Both have
    // to end up among the mismatches.
    entry.mutable_volumestoreport(2)->clear_line();
    *entry.add_volumestoreport() = Volume("", "40", 1.5);
    entry.mutable_volumestoreport(3)->set_assname("Bjørk");
    ASSERT_OK(queue_->Persist(entry, false));
    ASSERT_OK(queue_->Work());
    EXPECT_EQ(Stored(entry).uploadstate(), vsys ? pb::S2_REPORT_OK__WAITING_FOR_VSYS : pb::SUCCESS);

    // Still one row in the second round, and with that round's organisation: sending the same file
    // again replaced the row.
    ASSERT_THAT(boxes_.rows(), SizeIs(1));
    const Value row = boxes_.rows().begin()->second;
    EXPECT_EQ(row.Get("format").AsText(), "gzip b64");
    // What is sent is the file as it lies on disk, already gzipped and then Base64 encoded; the
    // queue does not compress it again.
    EXPECT_EQ(row.Get("data").AsText(), text::Base64Encode("gzipped bytes"));
    EXPECT_EQ(oqtime::ParseLenient(row.Get("mod_dato").AsText()).value(),
              oqtime::FromUnix(1767225600));
    const Value& meta = row.Get("meta");
    EXPECT_EQ(meta.Get("orgNum").AsText(), entry.orgnum());
    EXPECT_EQ(meta.Get("sellerPartyName").AsText(), "Ola Nordmann");
    EXPECT_EQ(meta.Get("sellerPartyVsysNum").Number(), 31);
    // Without the trade system every party field is filled, and there is no endpoint.
    EXPECT_EQ(meta.Get("buyerPartyOrgNum").AsText(), vsys ? "" : " ");
    EXPECT_EQ(meta.Get("buyerPartyName").AsText(), vsys ? "" : " ");
    EXPECT_EQ(meta.Get("buyerPartyVsysNum").Number(), vsys ? 0 : -1);
    EXPECT_EQ(meta.Get("endpointUrl").AsText(), vsys ? trade_.endpoint().EndpointURL : "");
    EXPECT_EQ(meta.Get("senderEmail").AsText(), fixture::TradeClient::kUser);
    EXPECT_EQ(meta.Get("preProcessor").AsText(), "disabled");
    EXPECT_TRUE(trade_.server().IsLiveToken(meta.Get("token").AsText()));
    EXPECT_THAT(meta.Get("settings").AsList(), SizeIs(1));

    // Reports pile up over the two rounds, so the last one is this round's.
    const Value report = reports_.Reports().back();
    EXPECT_EQ(report.Get("orgNum").AsText(), entry.orgnum());
    EXPECT_EQ(report.Get("boxNumber").Number(), 12);
    EXPECT_EQ(
        ToJson(report.Get("connectedVolumes")).value(),
        R"([{"tradeOrderLineId":"l-a","volume":12.5},{"tradeOrderLineId":"l-b","volume":3}])");
    EXPECT_EQ(
        ToJson(report.Get("mismatchVolumes"), {.escape_html = false}).value(),
        R"([{"assortment":"30 - Furu","volume":2},{"assortment":"40 - Bjørk","volume":1.5}])");
  }
  // The description is logged without its token and without whom it names.
  EXPECT_THAT(log_.Text(), HasSubstr("PRU file meta"));
  EXPECT_THAT(log_.Text(), Not(HasSubstr("Ola Nordmann")));
  EXPECT_THAT(log_.Text(), Not(HasSubstr(fixture::TradeClient::kUser)));
}

// The two entries differ in machine kind and so in key, and one pass handles both. Harvester
// volumes become produced messages, forwarder volumes become shipped-to-road messages.
TEST_F(UploadsTest, HarvesterAndForwarderFilesBringTheTradeSystemsTotalsToTheMachines) {
  ASSERT_OK(queue_->Persist(Entry("prod.csv"), false));
  pb::PBAssortmentMatch forwarder = Entry("forw.csv", false);
  // What is posted is the difference to the trade system's total. That total is 0 here, so 7 is
  // sent; the 0.4 for the other line rounds to 0 and no message is sent for it.
  forwarder.mutable_volumestoreport(0)->set_volume(7);
  forwarder.mutable_volumestoreport(1)->set_volume(0.4);  // Rounds to no change.
  ASSERT_OK(queue_->Persist(forwarder, false));
  ASSERT_OK(queue_->Work());
  EXPECT_EQ(Stored(Entry("prod.csv")).uploadstate(), pb::SUCCESS);
  EXPECT_EQ(Stored(forwarder).uploadstate(), pb::SUCCESS);
  EXPECT_EQ(Stored(forwarder).uploadstatusmessage(),
            "Filen er lastet opp og volumtabeller er oppdatert");
  EXPECT_EQ(Produced("l-a"), 12.5);
  EXPECT_EQ(Produced("l-b"), 3);
  ASSERT_OK_AND_ASSIGN(auto shipped,
                       vsys_->GetTotalShippedToRoadMessages(
                           "co-1", "g1", tradeclient::ReqParms{.Mode = "WebNoCache"}));
  EXPECT_EQ(shipped.value[0].TotalVolume, 7);
  EXPECT_EQ(shipped.value[1].TotalVolume, 0);
  // Only the change that was sent is recorded, so the line rounded to no change leaves no delta
  // behind.
  EXPECT_THAT(Stored(forwarder).deltasreported(), SizeIs(1));
}

TEST_F(UploadsTest, APostWhoseAnswerIsLostIsNotAppliedTwice) {
  // The trade system takes the message in, but the queue sees a failed request and cannot tell
  // whether it counted.
  trade_.server().http().Inject(Fault::LoseAnswer().On(kProducedPost).Once());
  ASSERT_OK(queue_->Persist(Entry("prod.csv"), false));
  ASSERT_OK(queue_->Work());
  EXPECT_EQ(Stored(Entry("prod.csv")).uploadstate(), pb::S1_FILE_OK____UPLOAD_REPORT);
  clock_.Advance(std::chrono::seconds(6));
  // The retry reads the totals afresh before it posts. If l-a already stands at 12.5, the
  // difference is 0 and nothing more is sent for it; posting the entry's volumes as they are would
  // have given 25.
  ASSERT_OK(queue_->Work());
  EXPECT_EQ(Stored(Entry("prod.csv")).uploadstate(), pb::SUCCESS);
  EXPECT_EQ(Produced("l-a"), 12.5);
  EXPECT_EQ(Produced("l-b"), 3);
}

TEST_F(UploadsTest, TransitionsThroughWork) {
  // A case fills an entry, which is stored, then sets up the servers and runs one pass. The delay
  // is in minutes, so 1.0 / 12 is the first delay of 5 s, and 0 means that no retry was set.
  // stored_again tells whether the pass stored the entry, which shows as a new event.
  struct Case {
    std::string name;
    std::function<void(pb::PBAssortmentMatch&)> entry;
    std::function<void()> before;
    pb::PBUploadStateEnum state;
    std::string text;  // A prefix.
    double delay_minutes;
    bool stored_again = true;
  };
  const std::string fjellvang = companies::Fjellvang().orgnum();
  // Calls RawEntry() anew for each case, because a case that gets past the upload deletes the
  // file.
  const auto raw = [&](pb::PBAssortmentMatch& m) { m = RawEntry(); };
  const Case cases[] = {
      {"raw, totals unreadable", raw,
       [&] {
         trade_.server().http().Inject(
             Fault::WithStatus(503).On("GET /api/v1.1/rest/ProducedMessage/{id}"));
       },
       pb::S0_CREATED____UPLOAD_FILE, "Klarte ikke lese gjeldende produksjon. Prøver igjen kl ",
       1.0 / 12},
      {"raw, box server down", raw, [&] { boxes_.http().Inject(Fault::WithStatus(500)); },
       pb::S0_CREATED____UPLOAD_FILE, "Opplasting til vask feilet. Prøver igjen kl ", 1.0 / 12},
      {"raw, no raw file", [&](pb::PBAssortmentMatch& m) { m = Entry("x.pri"); },
       [&] { reports_.AnswerStatus(201); }, pb::S1_FILE_OK____UPLOAD_REPORT,
       "Sluttrapport feilet. Prøver igjen kl ", 1.0 / 12},
      {"raw, report refused bearer", raw,
       [&] {
         // The token is expired at the trade system and the report service answers 401 throughout,
         // so the upload succeeds and the report does not.
         trade_.server().ExpireTokens();
         reports_.http().Inject(Fault::WithStatus(401));
       },
       pb::S1_FILE_OK____UPLOAD_REPORT, "Sluttrapport feilet. Prøver igjen kl ", 1.0 / 12},
      {"raw, the box server refuses the box's password",
       [&](pb::PBAssortmentMatch& m) {
         m = RawEntry();
         m.set_cpuid("not-the-password");
       },
       [] {}, pb::S0_CREATED____UPLOAD_FILE, "Opplasting til vask feilet. Prøver igjen kl ",
       1.0 / 12},
      {"raw, the report service refuses a token the trade system no longer takes",
       [&](pb::PBAssortmentMatch& m) {
         m = Entry("x.hpr");
         // Begins past the upload, so that the report is the first step to need the token.
         m.set_uploadstate(pb::S1_FILE_OK____UPLOAD_REPORT);
       },
       [&] { trade_.server().ExpireTokens(); }, pb::S1_FILE_OK____UPLOAD_REPORT,
       "Sluttrapport feilet. Prøver igjen kl ", 1.0 / 12},
      {"raw, from S1 on",
       [&](pb::PBAssortmentMatch& m) {
         // The upper-case ending still takes the raw-file path.
         m = Entry("x.HPR");
         m.set_uploadstate(pb::S1_FILE_OK____UPLOAD_REPORT);
         // The delay outlives a step that succeeds: the report goes through, but the wait after it
         // doubles the stored 5 s to 10 s, which is the 1.0 / 6 minute expected. The case of an
         // entry that starts without a delay ends at 5 s.
         m.set_retrydelayminutes(1.0 / 12);
       },
       [] {}, pb::S2_REPORT_OK__WAITING_FOR_VSYS, "Takk for opplastingen.", 1.0 / 6},
      {"raw, Fjellvang does not wait",
       [&](pb::PBAssortmentMatch& m) {
         m = Entry("x.hpr");
         m.set_orgnum(fjellvang);
       },
       [] {}, pb::SUCCESS, "Opplasting fullført", 0},
      {"raw, Fjellvang waits in staging",
       [&](pb::PBAssortmentMatch& m) {
         m = Entry("x.hpr");
         m.set_orgnum(fjellvang);
         // The same organisation as in the case above. Only this field differs, and it makes the
         // entry wait for the trade system after all.
         m.set_sdenv("stg.");
       },
       [] {}, pb::S2_REPORT_OK__WAITING_FOR_VSYS, "Takk for opplastingen.", 1.0 / 12},
      {"volume, nothing to report",
       [&](pb::PBAssortmentMatch& m) {
         m = Entry("p.csv");
         // With no volumes there is no difference to post, and the entry is done in its first
         // pass.
         m.clear_volumestoreport();
       },
       [] {}, pb::SUCCESS, "Filen er lastet opp og volumtabeller er oppdatert", 0},
      {"volume, 404 fails at once", [&](pb::PBAssortmentMatch& m) { m = Entry("p.csv"); },
       [&] { trade_.server().http().Inject(Fault::WithStatus(404).On(kProducedPost)); }, pb::FAILED,
       "VSYS avviste volumene (status 404)", 0},
      {"volume, a refusal fails at once",
       [&](pb::PBAssortmentMatch& m) { m = Entry("p.csv", false); },
       [&] {
         trade_.server().http().Inject(
             Fault::WithStatus(400).On("POST /api/v1.1/rest/ShippedToRoadMessage"));
       },
       pb::FAILED, "VSYS avviste volumene (status 400)", 0},
      {"volume, a refused read of the volumes fails at once",
       [&](pb::PBAssortmentMatch& m) { m = Entry("p.csv"); },
       [&] {
         // Hits the read of the totals, before anything is posted. A refusal there is as final as
         // one of the post itself.
         trade_.server().http().Inject(
             Fault::WithStatus(403).On("GET /api/v1.1/rest/ProducedMessage/{id}"));
       },
       pb::FAILED, "VSYS avviste volumene (status 403)", 0},
      {"volume, a login refused after its renewal waits",
       [&](pb::PBAssortmentMatch& m) { m = Entry("p.csv"); },
       [&] { trade_.server().http().Inject(Fault::WithStatus(401).On(kProducedPost)); },
       pb::S1_FILE_OK____UPLOAD_REPORT, "Opplasting til VSYS feilet. Prøver igjen kl ", 1.0 / 12},
      {"volume, a timeout waits", [&](pb::PBAssortmentMatch& m) { m = Entry("p.csv"); },
       [&] { trade_.server().http().Inject(Fault::WithStatus(408).On(kProducedPost)); },
       pb::S1_FILE_OK____UPLOAD_REPORT, "Opplasting til VSYS feilet. Prøver igjen kl ", 1.0 / 12},
      {"volume, too many requests waits", [&](pb::PBAssortmentMatch& m) { m = Entry("p.csv"); },
       [&] { trade_.server().http().Inject(Fault::WithStatus(429).On(kProducedPost)); },
       pb::S1_FILE_OK____UPLOAD_REPORT, "Opplasting til VSYS feilet. Prøver igjen kl ", 1.0 / 12},
      {"volume, server error", [&](pb::PBAssortmentMatch& m) { m = Entry("p.csv"); },
       [&] { trade_.server().http().Inject(Fault::WithStatus(502).On(kProducedPost)); },
       pb::S1_FILE_OK____UPLOAD_REPORT, "Opplasting til VSYS feilet. Prøver igjen kl ", 1.0 / 12},
      {"volume, unknown line",
       [&](pb::PBAssortmentMatch& m) {
         m = Entry("p.csv");
         // The order has no line l-z. The trade system has not refused anything, so this is
         // retried and not failed.
         m.mutable_volumestoreport(1)->mutable_line()->set_id("l-z");
       },
       [] {}, pb::S1_FILE_OK____UPLOAD_REPORT, "Opplasting til VSYS feilet. Prøver igjen kl ",
       1.0 / 12},
      {"volume, no client", [&](pb::PBAssortmentMatch& m) { m = Entry("p.csv", false); },
       [&] { fetcher_->fail_client = true; }, pb::S1_FILE_OK____UPLOAD_REPORT,
       "Opplasting til VSYS feilet. Prøver igjen kl ", 1.0 / 12},
      {"volume, a client not known yet waits",
       [&](pb::PBAssortmentMatch& m) { m = Entry("p.csv"); },
       [&] { fetcher_->client_unknown = true; }, pb::S1_FILE_OK____UPLOAD_REPORT,
       "Opplasting til VSYS feilet. Prøver igjen kl ", 1.0 / 12},
      // Last of those that post: once the totals are the machine's, there is nothing to send.
      {"volume, a token refused once is renewed and sent again",
       [&](pb::PBAssortmentMatch& m) { m = Entry("p.csv"); },
       [&] { trade_.server().http().Inject(Fault::WithStatus(401).On(kProducedPost).Once()); },
       pb::SUCCESS, "Filen er lastet opp og volumtabeller er oppdatert", 0},
      {"not due yet",
       [&](pb::PBAssortmentMatch& m) {
         m = Entry("p.csv");
         // One second in the future: the pass must skip the entry without storing it, so message
         // and delay stay as set here.
         m.set_retryepoch(oqtime::EpochD(clock_) + 1);
         m.set_uploadstatusmessage("waiting");
       },
       [] {}, pb::S0_CREATED____UPLOAD_FILE, "waiting", 0, false},
      {"done stays",
       [&](pb::PBAssortmentMatch& m) {
         m = Entry("p.csv");
         // FAILED is an end state. The pass neither tries the entry again nor sends another event
         // for it.
         m.set_uploadstate(pb::FAILED);
         m.set_uploadstatusmessage("gone");
       },
       [] {}, pb::FAILED, "gone", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Most faults here are injected without Once() and would otherwise stay on for the next case.
    trade_.server().http().ClearFaults();
    boxes_.http().ClearFaults();
    reports_.http().ClearFaults();
    // One case lets the service answer 201, which the queue counts as a failed report; this
    // restores the answer it accepts.
    reports_.AnswerStatus(200);
    fetcher_->fail_client = false;
    fetcher_->client_unknown = false;
    ASSERT_OK(vsys_->GetToken(true));  // A live token, whatever the case before did to it.
    pb::PBAssortmentMatch entry;
    c.entry(entry);
    ASSERT_OK(queue_->Persist(entry, false));
    // The events of all cases collect in one list, so only the growth since here belongs to this
    // case.
    const size_t events_before = events_->states().size();
    // Runs after the entry is stored, so the faults meet the pass and not the preparation.
    c.before();
    ASSERT_OK(queue_->Work());
    const pb::PBAssortmentMatch stored = Stored(entry);
    EXPECT_EQ(pb::PBUploadStateEnum_Name(stored.uploadstate()),
              pb::PBUploadStateEnum_Name(c.state));
    EXPECT_THAT(stored.uploadstatusmessage(), StartsWith(c.text));
    EXPECT_NEAR(stored.retrydelayminutes(), c.delay_minutes, 1e-9);
    if (c.delay_minutes != 0 && c.state != pb::SUCCESS) {
      // The epoch is in seconds and the delay in minutes: 1.0 / 12 times 60 is 5 s from now, and
      // the clock has stood still during the pass.
      EXPECT_NEAR(stored.retryepoch(), oqtime::EpochD(clock_) + c.delay_minutes * 60, 1e-3);
    }
    EXPECT_EQ(events_->states().size() > events_before, c.stored_again);
    // A raw file stays exactly as long as its entry waits to upload it.
    if (!entry.gzippedrawdatafilepath().empty()) {
      EXPECT_EQ(file::FileExists(entry.gzippedrawdatafilepath()),
                stored.uploadstate() == pb::S0_CREATED____UPLOAD_FILE);
    }
    // Uses the entry's own organisation, as some cases replace it; a leftover entry would be
    // handled again in the next case's pass.
    ASSERT_OK(queue_->RemoveAllMatches(entry.orgnum(), entry.orderid()));
    clock_.Advance(std::chrono::minutes(1));
  }
}

// The trade system's Retry-After puts the next try off when it asks for longer than the back-off,
// for an hour at most; one that asks nothing of use leaves the back-off alone. The back-off's own
// delay does not change.
TEST_F(UploadsTest, ARetryAfterPutsTheNextTryOffForAnHourAtMost) {
  const auto in = [&](Duration wait) {
    // The header may hold a number of seconds or an HTTP date. This gives the date form, relative
    // to the fake clock.
    return oqtime::Format(oqtime::Add(clock_.Now(), wait), oqtime::kHttpDate, oqtime::Zone::Utc());
  };
  const struct {
    int status;
    // A function and not a text, since a date has to be worked out from the clock when its case
    // runs, and each case moves the clock on.
    std::function<std::string()> retry_after;
    Duration wait;
  } cases[] = {
      {429, [] { return "120"; }, 120s},       {503, [] { return "30"; }, 30s},
      {429, [&] { return in(10min); }, 10min}, {429, [] { return "2"; }, 5s},
      {429, [] { return "99999999"; }, 1h},    {429, [&] { return in(24h * 30); }, 1h},
      {429, [] { return "-5"; }, 5s},          {429, [] { return "soon"; }, 5s},
      {429, [&] { return in(-1min); }, 5s},
  };
  double produced = 0;
  for (const auto& c : cases) {
    const std::string retry_after = c.retry_after();
    SCOPED_TRACE(Sprintf("%d Retry-After: %v", c.status, retry_after));
    // More than the trade system has so far, so that there is something to send.
    pb::PBAssortmentMatch entry = Entry("p.csv");
    // Each case ends with its volumes delivered, so the trade system holds 100 after the first.
    // The second asks for 200 and again has 100 to send.
    entry.mutable_volumestoreport(0)->set_volume(produced += 100);
    ASSERT_OK(queue_->Persist(entry, false));
    trade_.server().http().Inject(
        Fault::WithResponse({.status = c.status, .headers = {{"Retry-After", retry_after}}})
            .On(kProducedPost));
    ASSERT_OK(queue_->Work());
    trade_.server().http().ClearFaults();
    // The longer of the 5 s back-off and what the answer asked for, cut at an hour: "2" gives 5 s,
    // "120" gives 120 s and "99999999" gives 1 h.
    const Time at = oqtime::Add(clock_.Now(), c.wait);
    pb::PBAssortmentMatch stored = Stored(entry);
    EXPECT_EQ(stored.uploadstate(), pb::S1_FILE_OK____UPLOAD_REPORT);
    // Only the retry time is put off. The stored delay stays 5 s, so the next failure would double
    // 5 s and not the time the server asked for.
    EXPECT_NEAR(stored.retrydelayminutes(), 1.0 / 12, 1e-9);
    EXPECT_NEAR(stored.retryepoch(), oqtime::ToEpochD(at), 1e-3);
    EXPECT_EQ(stored.uploadstatusmessage(),
              "Opplasting til VSYS feilet. Prøver igjen kl " + oqtime::DeviceLocationHHMM(at));
    // Left alone until then, and delivered at the first pass after.
    clock_.Advance(c.wait - 1s);
    ASSERT_OK(queue_->Work());
    EXPECT_EQ(Stored(entry).uploadstate(), pb::S1_FILE_OK____UPLOAD_REPORT);
    clock_.Advance(2s);
    ASSERT_OK(queue_->Work());
    stored = Stored(entry);
    EXPECT_EQ(stored.uploadstate(), pb::SUCCESS);
    ASSERT_OK(queue_->RemoveAllMatches(entry.orgnum(), entry.orderid()));
  }
}

// The delays run 5 s, 10 s, 20 s and so on. The 17th is 5 times 2 to the 16th, which is 327680 s
// or about 3.8 days; the next would be 655360 s, about 7.6 days, which is beyond the limit of
// seven.
TEST_F(UploadsTest, EachFailureDoublesTheDelayAndTheEighteenthGivesUp) {
  trade_.server().http().Inject(Fault::WithStatus(503).On(kProducedPost));
  const pb::PBAssortmentMatch entry = Entry("p.csv");
  ASSERT_OK(queue_->Persist(entry, false));
  double seconds = 5;
  for (int failure = 1; failure <= 17; ++failure) {
    ASSERT_OK(queue_->Work());
    const pb::PBAssortmentMatch stored = Stored(entry);
    ASSERT_EQ(stored.uploadstate(), pb::S1_FILE_OK____UPLOAD_REPORT) << failure;
    EXPECT_NEAR(stored.retrydelayminutes() * 60, seconds, 1e-6) << failure;
    // Just before its time the entry is left alone.
    clock_.Advance(oqtime::DurationFromSeconds(seconds - 0.5));
    // Half a second too early. Had this pass tried the entry, the stored delay would have doubled.
    ASSERT_OK(queue_->Work());
    EXPECT_EQ(Stored(entry).retrydelayminutes(), stored.retrydelayminutes());
    // Brings the clock half a second past the retry time, so the next round's pass finds the entry
    // due.
    clock_.Advance(std::chrono::seconds(1));
    seconds *= 2;
  }
  // The loop doubled once more after the last failure, so half of the variable is the last delay
  // stored.
  EXPECT_NEAR(seconds / 2, 327680, 1e-6);
  ASSERT_OK(queue_->Work());
  const pb::PBAssortmentMatch failed = Stored(entry);
  // The 18th failure sets no further retry. The message now sends the user to customer service and
  // gives the cause in brackets.
  EXPECT_EQ(failed.uploadstate(), pb::FAILED);
  EXPECT_THAT(failed.uploadstatusmessage(),
              StartsWith("Opplasting til VSYS feilet. Kontakt kundeservice ("));
  EXPECT_THAT(failed.uploadstatusmessage(), HasSubstr("http: 503"));
}

TEST_F(UploadsTest, ARefusalTellsItsStatusInTheUsersLanguageAndNothingOfItsBody) {
  const struct {
    std::string language;
    std::string text;
  } cases[] = {{"en", "The trade system refused the volumes (status 422)"},
               {"nb_NO", "VSYS avviste volumene (status 422)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    language::SetCurrent(c.language);
    // The body holds personal details. The exact comparison below shows that only the status gets
    // into the stored message and the event.
    trade_.server().http().Inject(
        Fault::WithStatus(422, R"({"Message": "Kari Nordmann, 91234567"})").On(kProducedPost));
    // Replaces the entry that failed in the round before, which would otherwise be left alone as
    // finished.
    ASSERT_OK(queue_->Persist(Entry("p.csv"), false));
    ASSERT_OK(queue_->Work());
    EXPECT_EQ(Stored(Entry("p.csv")).uploadstate(), pb::FAILED);
    EXPECT_EQ(Stored(Entry("p.csv")).uploadstatusmessage(), c.text);
    EXPECT_EQ(events_->states().back().message(), "p.csv: " + c.text);
  }
  // The language is set for the whole process, so it is put back for the tests that follow.
  language::SetCurrent("");
}

TEST_F(UploadsTest, AShutdownDuringAStepLeavesTheRetryStateAsItWas) {
  trade_.server().http().Inject(Fault::Stall().On(kProducedPost).Once());
  pb::PBAssortmentMatch entry = Entry("p.csv");
  // Already at 10 s and due a second ago. A step counted as failed would store 20 s and a new
  // time, so any change to these values gives it away.
  entry.set_retrydelayminutes(1.0 / 6);
  entry.set_retryepoch(oqtime::EpochD(clock_) - 1);
  ASSERT_OK(queue_->Persist(entry, false));
  // On a thread of its own, as this one has to act while the post hangs. The result is dropped,
  // because the pass is cut off on purpose.
  std::thread pass([&] { static_cast<void>(queue_->Work()); });
  // Makes sure that the request has reached the server; a shutdown any earlier would stop the pass
  // before the post.
  trade_.server().http().AwaitStalled();
  queue_->Shutdown();  // Cancels the post under way.
  // Shutdown() waits for the driver, while this pass runs on the test's thread and has to be
  // joined. The stalled answer is released only afterwards, so the pass can have ended through the
  // cancellation alone.
  pass.join();
  trade_.server().http().ReleaseStalled();
  const pb::PBAssortmentMatch stored = Stored(entry);
  EXPECT_EQ(stored.uploadstate(), pb::S1_FILE_OK____UPLOAD_REPORT);
  // The entry is stored as S1 with this text before the volumes are sent, and that is the last
  // write it got.
  EXPECT_EQ(stored.uploadstatusmessage(), "Sender inn volum til VSYS");
  EXPECT_EQ(stored.retrydelayminutes(), entry.retrydelayminutes());
  EXPECT_EQ(stored.retryepoch(), entry.retryepoch());
  EXPECT_THAT(log_.Text(), HasSubstr("interrupted by shutdown, leaving retry state untouched"));
}

TEST_F(UploadsTest, WithoutAReportAddressTheReportCountsAsSent) {
  // An empty address, unlike one left out, turns the end report off. The step then counts as done
  // and the entry moves on.
  const std::unique_ptr<ProductionUploads> queue = NewQueue("");
  queue->Stop();
  pb::PBAssortmentMatch entry = Entry("x.hpr");
  entry.set_orgnum(companies::ContractorB().orgnum());  // Does not wait for the trade system.
  ASSERT_OK(queue->Persist(entry, false));
  ASSERT_OK(queue->Work());
  EXPECT_EQ(Stored(entry).uploadstate(), pb::SUCCESS);
  EXPECT_THAT(reports_.Reports(), IsEmpty());
  EXPECT_THAT(reports_.http().Requests(), IsEmpty());
}

TEST_F(UploadsTest, AFailureWithoutACauseEndsPlainly) {
  pb::PBAssortmentMatch entry = Entry("x.hpr");
  entry.set_uploadstate(pb::S1_FILE_OK____UPLOAD_REPORT);
  // The 17th delay, 327680 s given in minutes. A single failure doubles it beyond seven days, so
  // the entry fails in this one pass.
  entry.set_retrydelayminutes(327680.0 / 60);
  reports_.AnswerStatus(500);
  ASSERT_OK(queue_->Persist(entry, false));
  ASSERT_OK(queue_->Work());
  // The report step gives no error to quote, so the message ends without the brackets that a
  // failed post gets. The status code is found only in the log.
  EXPECT_EQ(Stored(entry).uploadstatusmessage(), "Sluttrapport feilet. Kontakt kundeservice");
  EXPECT_THAT(log_.Text(), HasSubstr("PRU flushVolumeReport FAILED - Status code: 500"));
}

TEST_F(UploadsTest, APassNeverUndoesAWriteOrARemovalMadeWhileItWorked) {
  for (const bool remove : {false, true}) {
    SCOPED_TRACE(remove);
    trade_.server().http().ClearFaults();
    trade_.server().http().Inject(Fault::Stall().On(kProducedPost).Once());
    pb::PBAssortmentMatch entry = Entry("p.csv");
    // The first round's 20 may have reached the trade system, so the second needs another volume
    // to have a difference to post.
    entry.mutable_volumestoreport(0)->set_volume(remove ? 30 : 20);  // Always a change to post.
    ASSERT_OK(queue_->Persist(entry, false));
    std::thread pass([&] { EXPECT_OK(queue_->Work()); });
    trade_.server().http().AwaitStalled();
    pb::PBAssortmentMatch newer = Entry("newer.csv");
    if (remove) {
      // Done while the pass is still waiting for the server's answer. A lock that the pass kept
      // over the request and that these calls need would hang the test here.
      ASSERT_OK(queue_->RemoveAllMatches(kOrg, "co-1"));
    } else {
      ASSERT_OK(queue_->Persist(newer, false));
    }
    trade_.server().http().ReleaseStalled();
    pass.join();
    ASSERT_OK_AND_ASSIGN(auto stored, queue_->Get(kOrg, "co-1", true));
    if (remove) {
      EXPECT_FALSE(stored.has_value());
    } else {
      ASSERT_TRUE(stored.has_value());
      EXPECT_EQ(stored->filename(), "newer.csv");
      // The newer entry is still at its first state: the pass dropped the result of its step, and
      // did not write the older entry's state over the new one.
      EXPECT_EQ(stored->uploadstate(), pb::S0_CREATED____UPLOAD_FILE);
    }
    ASSERT_OK(queue_->RemoveAllMatches(kOrg, "co-1"));
  }
}

TEST_F(UploadsTest, PreparingAnOrderForOfflineWorkLoadsWhatItNeedsIntoTheProxy) {
  trade_.server().AddSearchRow(ValueMap{{"orderId", "co-1"}, {"orderNum", 4711}});
  standin::HttpServer& trade = trade_.server().http();
  // The pickup locations belong to the first of the four reads, so this fault ends the call before
  // the order itself or the key figures are asked for.
  trade.Inject(Fault::WithStatus(503).On("GET /api/v1.1/rest/ContractorOrder/{id}/PickupLocation"));
  EXPECT_FALSE(queue_->AddRireRoroOrder(kOrg, "co-1", "test").has_value());
  // The first failure ends it.
  EXPECT_EQ(trade.RequestCount("GET /api/v1.1/rest/ContractorOrder/{id}"), 0u);
  EXPECT_EQ(trade.RequestCount("GET /api/v2.0-beta/rest/KeyFigures"), 0u);

  trade.ClearFaults();
  ASSERT_OK(queue_->AddRireRoroOrder(kOrg, "co-1", "test"));
  // From here the trade system answers nothing, so each of the four reads can only succeed from
  // what the call above put in the cache.
  trade.SetDown(true);
  const tradeclient::ReqParms offline{.Mode = cache::kCacheOnly};
  EXPECT_OK(vsys_->FetchAllVolumeStructs("co-1", offline));
  EXPECT_OK(vsys_->GetContractorOrderWithHead("co-1", offline));
  EXPECT_OK(vsys_->KeyFigures("co-1", offline));
  EXPECT_OK(vsys_->GetContractorOrderWithCache(kOrg, "co-1", offline));
}

TEST_F(UploadsTest, ForgettingAnOrderRemovesExactlyItsTwoEntries) {
  // Order ids that begin alike. A removal by prefix would take "100000077_12_x_prod" along with
  // "100000077_12_prod", so the keys must be matched whole.
  for (const char* order : {"12", "123", "12_x"}) {
    for (const bool harvester : {true, false}) {
      pb::PBAssortmentMatch m = Entry("p.csv", harvester);
      m.set_orderid(order);
      m.set_uploadstate(pb::SUCCESS);
      ASSERT_OK(queue_->Persist(m, false));
    }
  }
  ASSERT_OK(queue_->RemoveAllMatches(kOrg, "12"));
  ASSERT_OK_AND_ASSIGN(auto keys, queue_->Keys());
  EXPECT_THAT(keys, ::testing::UnorderedElementsAre("100000077_123_prod", "100000077_123_forw",
                                                    "100000077_12_x_prod", "100000077_12_x_forw"));
  EXPECT_THAT(queue_->Persist(pb::PBAssortmentMatch{}, true),
              FailsWith("invalid match, missing orgNum/orderId"));
  // An entry that does not exist is a successful result holding none, which callers have to tell
  // from a failed read.
  ASSERT_OK_AND_ASSIGN(auto absent, queue_->Get(kOrg, "nothing", true));
  EXPECT_FALSE(absent.has_value());
}

TEST_F(UploadsTest, AnOrderForgottenOnTheDeviceKeepsWhatHasNotReachedTheTradeSystem) {
  // Shared, since the controller holds the queue as well. It works on the same store as queue_, so
  // Stored() sees its entries.
  const std::shared_ptr<ProductionUploads> queue = NewQueue();
  queue->Stop();
  const auto controller = std::make_shared<controller::Controller>(
      controller::ControllerFields{.cache = trade_.env().cache, .ProductionUploads = queue});
  pb::PBAssortmentMatch harvested = Entry("prod.csv");
  harvested.clear_volumestoreport();
  *harvested.add_volumestoreport() = Volume("l-a", "10", 42);
  pb::PBAssortmentMatch shipped = Entry("forw.csv", false);
  // The forwarder entry is delivered in every round and must go each time, also when the harvester
  // entry of the same order stays.
  shipped.set_uploadstate(pb::SUCCESS);
  for (const pb::PBUploadStateEnum state :
       {pb::S0_CREATED____UPLOAD_FILE, pb::S1_FILE_OK____UPLOAD_REPORT,
        pb::S2_REPORT_OK__WAITING_FOR_VSYS, pb::FAILED, pb::SUCCESS}) {
    SCOPED_TRACE(pb::PBUploadStateEnum_Name(state));
    harvested.set_uploadstate(state);
    ASSERT_OK(queue->Persist(harvested, false));
    ASSERT_OK(queue->Persist(shipped, false));
    ASSERT_OK(controller->ForgetOrder(kOrg, "co-1"));
    ASSERT_OK_AND_ASSIGN(const std::vector<std::string> keys, queue->Keys());
    // Being finished is not enough: FAILED is an end state too, but its volumes never arrived, so
    // that entry is kept like the unfinished ones.
    if (state == pb::SUCCESS) {
      EXPECT_THAT(keys, IsEmpty());
    } else {
      EXPECT_THAT(keys, ElementsAre("100000077_co-1_prod"));
    }
  }

  // Kept, the 42 m³ still reach the trade system.
  harvested.set_uploadstate(pb::S1_FILE_OK____UPLOAD_REPORT);
  // The last round removed both entries, so the harvester entry is stored again before the order
  // is forgotten.
  ASSERT_OK(queue->Persist(harvested, false));
  ASSERT_OK(controller->ForgetOrder(kOrg, "co-1"));
  ASSERT_OK(queue->Work());
  EXPECT_EQ(Stored(harvested).uploadstate(), pb::SUCCESS);
  EXPECT_EQ(Produced("l-a"), 42);
}

TEST_F(UploadsTest, BrokenEntriesAndAnswersAreSkippedOrRetriedAndNothingElseIsLost) {
  // A fixed seed gives the same bytes in each run, so a failure can be repeated.
  std::mt19937 random(21);
  for (int i = 0; i < 20; ++i) {
    std::string bytes;
    // The length may also come out as 0, so an entry with no bytes at all can be among them.
    for (int n = random() % 64; n > 0; --n) bytes += static_cast<char>(random() % 256);
    http::Request put =
        cache::NewRequest("POST", kCollection, Sprintf("junk-entry-%d", i), cache::kCacheOnly);
    put.body = bytes;
    // Goes straight to the proxy, since Persist() takes only a match and could not store bytes
    // like these.
    ASSERT_OK(trade_.proxy().HandleRequest(put));
  }
  // An entry under a key too short to be one is never handled.
  pb::PBAssortmentMatch short_key = Entry("p.csv");
  short_key.set_orgnum("1");
  short_key.set_orderid("7");
  ASSERT_OK(WriteEntry(*trade_.env().cache, "1_7_prod", wire::Encode(short_key).value()));
  ASSERT_OK(queue_->Persist(Entry("p.csv"), false));
  // An answer cut off midway, a body that is not JSON, JSON without the expected fields, and a
  // dropped connection. The entry has to be kept for a retry after each of them.
  for (const Fault& fault : {Fault::CutShort(), Fault::WithStatus(200, "{not json"),
                             Fault::WithStatus(200, R"({"a":1})"), Fault::Drop()}) {
    trade_.server().http().ClearFaults();
    trade_.server().http().Inject(fault.On("GET /api/v1.1/rest/{a}/{b}/{c}"));
    // Succeeds in spite of the unreadable entries lying beside this one, which are logged and
    // skipped.
    ASSERT_OK(queue_->Work());
    const pb::PBAssortmentMatch stored = Stored(Entry("p.csv"));
    EXPECT_EQ(stored.uploadstate(), pb::S1_FILE_OK____UPLOAD_REPORT);
    EXPECT_THAT(stored.uploadstatusmessage(), StartsWith("Opplasting til VSYS feilet. Prøver"));
    // The four failures set delays of 5, 10, 20 and 40 s, so an hour makes the entry due again
    // each time.
    clock_.Advance(std::chrono::hours(1));
  }
  trade_.server().http().ClearFaults();
  ASSERT_OK(queue_->Work());
  EXPECT_EQ(Stored(Entry("p.csv")).uploadstate(), pb::SUCCESS);
  EXPECT_THAT(log_.Text(), HasSubstr("PRU Unable to fetch match for key junk-entry-"));
  // The odd entry is a valid match, and its first state and empty message show that no pass took
  // it up.
  ASSERT_OK_AND_ASSIGN(const auto left_alone, queue_->Get("1", "7", true));
  ASSERT_TRUE(left_alone.has_value());
  EXPECT_EQ(left_alone->uploadstate(), pb::S0_CREATED____UPLOAD_FILE);
  EXPECT_EQ(left_alone->uploadstatusmessage(), "");

  // Broken answers of the box server and the report service are retries too.
  for (auto* server : {&boxes_.http(), &reports_.http()}) {
    pb::PBAssortmentMatch raw = RawEntry();
    raw.set_orderid("co-1");
    ASSERT_OK(queue_->Persist(raw, false));
    server->Inject(Fault::CutShort());
    ASSERT_OK(queue_->Work());
    const pb::PBAssortmentMatch stored = Stored(raw);
    // Which state it stops in depends on the server that broke. What counts is that it is neither
    // done nor given up, and has a time for its next try.
    EXPECT_NE(stored.uploadstate(), pb::SUCCESS);
    EXPECT_NE(stored.uploadstate(), pb::FAILED);
    EXPECT_NE(stored.retryepoch(), 0);
    server->ClearFaults();
    clock_.Advance(std::chrono::hours(1));
  }
}

TEST_F(UploadsTest, TheDebugTraceHoldsNoTokenPasswordOrBoxPassword) {
  // Turns the fuller trace on, the one most likely to carry secrets, for this pass only.
  setenv("PRODUCTION_UPLOADS_DEBUG", "true", 1);
  ASSERT_OK(queue_->Persist(RawEntry(), false));
  ASSERT_OK(queue_->Persist(Entry("p.csv", false), false));
  ASSERT_OK(queue_->Work());
  unsetenv("PRODUCTION_UPLOADS_DEBUG");
  const std::string text = log_.Text();
  // Shows first that the trace was really written; in an empty log the checks for absent secrets
  // would pass without proving anything.
  EXPECT_THAT(text, HasSubstr("PRU handling dm match"));
  EXPECT_THAT(text, HasSubstr("PRU file meta"));
  EXPECT_THAT(text, Not(HasSubstr("cpu-secret-12")));
  EXPECT_THAT(text, Not(HasSubstr(fixture::TradeClient::kPassword)));
  // Covers each token the server has handed out, including any that were renewed on the way.
  for (const std::string& token : trade_.server().IssuedTokens()) {
    EXPECT_THAT(text, Not(HasSubstr(token)));
  }
}

// The buyer of an order line may be a person, and so may whoever a volume was registered by: the
// lines that tell of an entry and of what it posted name neither, nor does the summary that names
// the buyers.
TEST_F(UploadsTest, TheLogNamesNoBuyerOfTheVolumesItHandles) {
  // Puts names in each place that could leak: the order line, the volume, the copy of what the
  // server had before, and the summary built last from all of them.
  const auto with_people = [](pb::PBAssortmentMatch m) {
    for (pb::PBAssortmentVolume& volume : *m.mutable_volumestoreport()) {
      volume.mutable_line()->set_buyer("Ola Kjøper");
      volume.set_createdby("Kari Maskinfører");
    }
    *m.add_beforeatserver() = m.volumestoreport(0);
    rireroro::UpdateSummaryMessage(m);
    return m;
  };
  ASSERT_OK(queue_->Persist(with_people(RawEntry()), false));
  ASSERT_OK(queue_->Persist(with_people(Entry("forw.csv", false)), false));
  ASSERT_OK(queue_->Work());
  EXPECT_EQ(Stored(Entry("forw.csv", false)).uploadstate(), pb::SUCCESS);
  const std::string text = log_.Text();
  for (const char* shown :
       {"PRU handling dm match", "PRU handling volume match", "to l-a OK (0, )"}) {
    EXPECT_THAT(text, HasSubstr(shown));
  }
  EXPECT_THAT(text, Not(HasSubstr("Ola Kjøper")));
  EXPECT_THAT(text, Not(HasSubstr("Kari Maskinfører")));
  // What the entry holds for the host is unchanged.
  EXPECT_EQ(Stored(Entry("forw.csv", false)).deltasreported(0).line().buyer(), "Ola Kjøper");
}

TEST_F(UploadsTest, TheDriverPassesEveryFiveSecondsUnlessPausedAndShutdownWaits) {
  ASSERT_OK(queue_->Persist(Entry("p.csv"), false));
  queue_->Start();
  // The driver has to be asleep before the clock moves. Advanced too early, the time would pass
  // before its sleep began, and it would wait for an interval that never comes.
  clock_.AwaitSleepers(1);
  clock_.Advance(kPassInterval);
  queue_->Done().WaitFor(std::chrono::milliseconds(1));
  // The pass runs on the driver's thread, so its result appears some time after the clock has
  // moved.
  EXPECT_TRUE(Eventually([&] { return Stored(Entry("p.csv")).uploadstate() == pb::SUCCESS; }));
  queue_->Shutdown();
  EXPECT_TRUE(queue_->Done().IsSet());
  // The shutdown cancelled the context that passes run under, so a pass asked for by hand is
  // refused as well.
  EXPECT_FALSE(queue_->Work().has_value());

  // A queue whose driver never passed shuts down at once.
  auto fresh = NewQueue();
  // The driver is still in its first sleep on a clock that nobody moves, so it is the cancellation
  // that has to wake it.
  fresh->Shutdown();
  EXPECT_TRUE(fresh->Done().IsSet());
}

// The host's answer to the first event, on the thread that sent it; later events are only kept.
// `returned` is shared, as the queue may let go of these callbacks before the test waits.
class ReactingEvents final : public ICallbacks {
 public:
  ReactingEvents(std::function<void()> react, std::shared_ptr<task::Event> returned)
      : react_(std::move(react)), returned_(std::move(returned)) {}
  void Message(const std::string&) override {
    // The exchange lets exactly one call through, even when events come from several threads.
    if (reacted_.exchange(true)) return;
    // May destroy the handle. The driver's own reference to the queue keeps these callbacks alive,
    // so the next line can still use this object.
    react_();
    returned_->Set();
  }

 private:
  const std::function<void()> react_;
  const std::shared_ptr<task::Event> returned_;
  std::atomic<bool> reacted_{false};
};

// A host may answer an upload event with a logout or a change of organisation, which shuts the
// queue down and lets go of it, on the driver's own thread: that neither waits for itself nor frees
// the queue under the pass, which stops before its next entry.
TEST_F(UploadsTest, AnEventMayShutTheQueueDownOrDestroyItFromTheDriversThread) {
  for (const bool destroy : {false, true}) {
    SCOPED_TRACE(destroy);
    // The forwarder's entry is handled first and its event stops the queue, which leaves the
    // harvester's entry as the one that must not be touched.
    const pb::PBAssortmentMatch first = Entry("forw.csv", false);
    const pb::PBAssortmentMatch second = Entry("prod.csv", true);
    ASSERT_OK(queue_->Persist(first, false));
    ASSERT_OK(queue_->Persist(second, false));
    // The raw bytes, so that any rewrite of the entry shows, and not just a change of its state.
    const std::string untouched = ReadEntry(*trade_.env().cache, "100000077_co-1_prod")->value();

    // Declared before the callbacks, because the lambda below takes it by reference and it gets
    // its value only later.
    std::unique_ptr<ProductionUploads> queue;
    const auto returned = std::make_shared<task::Event>();
    auto events = std::make_shared<ReactingEvents>(
        [&] {
          // Runs on the driver's thread, inside the pass. Waiting for the driver here would be
          // waiting for itself, so the call has to return at once.
          queue->Shutdown();
          if (destroy) queue.reset();
        },
        returned);
    const std::weak_ptr<ReactingEvents> watched = events;
    queue = NewQueue();
    // Takes effect before the first pass, as the new driver sleeps until the clock is advanced.
    queue->SetCallBacks(events);
    // Leaves the queue as the only owner of the callbacks, so that watched expires just when the
    // queue has let go of them.
    events.reset();
    clock_.AwaitSleepers(2);  // The fixture's paused queue sleeps too.
    clock_.Advance(kPassInterval);
    // A limit in real time, so that a deadlock fails the test and does not hang it.
    ASSERT_TRUE(returned->WaitFor(std::chrono::minutes(1)));

    if (!destroy) {
      // From outside the pass the wait is allowed. In the other round the handle is already gone,
      // and only the expiry below can show that the driver ended.
      EXPECT_TRUE(queue->Done().WaitFor(std::chrono::minutes(1)));
      queue.reset();
    }
    // The last reference goes with the driver, and with it the queue's callbacks.
    EXPECT_TRUE(Eventually([&] { return watched.expired(); }));
    EXPECT_EQ(ReadEntry(*trade_.env().cache, "100000077_co-1_prod")->value(), untouched);
    // Clears both entries through the fixture's queue, so that the second round starts from an
    // empty store.
    ASSERT_OK(queue_->RemoveAllMatches(kOrg, "co-1"));
  }
}

}  // namespace
}  // namespace ovra::uploads

namespace ovra::uploads {
namespace {

TEST_F(UploadsTest, UndeliveredEntriesWaitAcrossALogoutForTheSameUsersNextLogin) {
  ASSERT_OK(queue_->Persist(Entry("prod.csv"), false));
  pb::PBAssortmentMatch forwarder = Entry("forw.csv", false);
  forwarder.mutable_volumestoreport(0)->set_volume(4);
  forwarder.mutable_volumestoreport(1)->set_volume(0);
  ASSERT_OK(queue_->Persist(forwarder, false));
  pb::PBAssortmentMatch done = Entry("done.csv");
  done.set_orderid("co-done");
  // Already delivered, so it must not be parked: its key is missing from those restored below.
  done.set_uploadstate(pb::SUCCESS);
  ASSERT_OK(queue_->Persist(done, false));

  cache::CacheRequestHandler& store = *trade_.env().cache;
  ASSERT_OK(ParkUndelivered(store, dir_.path(), "user-a"));
  // Holds the undelivered volumes outside the proxy's store, so no other account on the device may
  // read it.
  EXPECT_EQ(std::filesystem::status(ParkedPath(dir_.path(), "user-a")).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // The logout deletes the store.
  ASSERT_OK_AND_ASSIGN(auto keys, queue_->Keys());
  for (const std::string& key : keys) ASSERT_OK(queue_->Delete(key));

  // Another user's login leaves them where they are.
  ASSERT_OK(RestoreParked(store, dir_.path(), "user-b"));
  EXPECT_THAT(queue_->Keys().value(), IsEmpty());
  EXPECT_TRUE(file::FileExists(ParkedPath(dir_.path(), "user-a")));

  ASSERT_OK(RestoreParked(store, dir_.path(), "user-a"));
  EXPECT_THAT(queue_->Keys().value(),
              ::testing::UnorderedElementsAre("100000077_co-1_prod", "100000077_co-1_forw"));
  // Removed once its entries are back, so that a later login does not bring them in a second time.
  EXPECT_FALSE(file::FileExists(ParkedPath(dir_.path(), "user-a")));
  // The entries come back whole: they can be delivered in the ordinary way and lead to the right
  // totals.
  ASSERT_OK(queue_->Work());
  EXPECT_EQ(Stored(Entry("prod.csv")).uploadstate(), pb::SUCCESS);
  EXPECT_EQ(Stored(forwarder).uploadstate(), pb::SUCCESS);
  EXPECT_EQ(Produced("l-a"), 12.5);

  // Nothing to keep: no file.
  ASSERT_OK(ParkUndelivered(store, dir_.path(), "user-a"));
  EXPECT_FALSE(file::FileExists(ParkedPath(dir_.path(), "user-a")));

  // A file that cannot be read is said so and puts nothing back; the login goes on.
  ASSERT_OK(file::WriteFile(ParkedPath(dir_.path(), "user-c"), "\x0a\xff garbled"));
  ASSERT_OK(RestoreParked(store, dir_.path(), "user-c"));
  EXPECT_THAT(log_.Text(), HasSubstr("PRU Unable to read the parked uploads"));
  // The same two delivered entries as before; the unreadable file added none and removed none.
  EXPECT_THAT(queue_->Keys().value(), SizeIs(2));
}

}  // namespace
}  // namespace ovra::uploads
