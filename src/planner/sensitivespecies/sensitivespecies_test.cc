/*
 * Drives downloads, look-ups and map drawing against a local test service, with a clock that the
 * tests move by hand. The fixture starts the service, writes its addresses into the planner's app
 * configuration and gives both sides the same key, so the order of its members matters. Tests act
 * through the app's environment and its current state, then inspect the working folder, the cache,
 * the events, the map or the service's request counts. Two derived fixtures change the
 * configuration, and the last test uses a bare state without any service.
 */
#include "planner/sensitivespecies/sensitivespecies.h"

#include <gmock/gmock.h>

#include <atomic>
#include <thread>

#include "base/cache/values.h"
#include "base/file/file.h"
#include "base/file/path.h"
#include "base/http/client.h"
#include "base/http/loopback.h"
#include "base/http/url.h"
#include "base/oqtime/fake_clock.h"
#include "base/settings/settings.h"
#include "base/sqlite/database.h"
#include "base/value/json.h"
#include "map/tokens/request_decorators.h"
#include "testing/check/check.h"
#include "testing/planner/planner.h"
#include "testing/sensitive_species/sensitive_species.h"

namespace ovra::planner {
namespace {

using standin::Fault;
using standin::SensitiveSpeciesService;

// Takes the key from a throwaway request, so the service expects just what the planner will send
// under the current settings.
std::string OqAuth() {
  http::Request request;
  if (!maptokens::AddOqAuthKey(request)) return "";
  return request.headers.Get("oqauth");
}

class SensitiveSpeciesTest : public ::testing::Test {
 protected:
  // The service is declared before the app and therefore built first, so its addresses are ready
  // for the configuration here. With refresh false the rebuild address is an empty string.
  explicit SensitiveSpeciesTest(std::string org_config = "{}", bool refresh = true)
      : app_({.org_config = std::move(org_config),
              .app_config =
                  Sprintf(R"({"name": "Planner", "sensitivearter": "%s",
                                        "sensitivearterRefresh": "%s"})",
                          service_.DownloadUrl(), refresh ? service_.RebuildUrl() : "")}) {}

  std::string Path() const { return file::JoinPath(state()->workingDir, "SensitiveArter.sync.db"); }
  // Asked of the app on each call, so a test sees the configuration that drawing a map has just
  // replaced.
  PlannerStatePtr state() const { return app_.state(); }
  // Another password makes the service itself refuse the request.
  BoolResult Download(const std::string& password = std::string(kPassword)) {
    return DownloadSensitiveArter(app_.env(), state(), std::string(kUser), password, clock_);
  }
  FloatResult When() {
    return WhenWasSensitiveArterDownloaded(app_.env(), state(), std::string(kUser),
                                           std::string(kPassword), clock_);
  }
  std::optional<int64_t> Stamp() {
    return cache::IntFromCache(*state()->cacheServer, kSensitiveArterStampKey).value();
  }
  // The files of downloads that are not under way.
  std::vector<std::string> DownloadsLeft() const {
    std::vector<std::string> left;
    for (const std::string& name : file::ListNames(state()->workingDir).value()) {
      if (name.ends_with(".download")) left.push_back(name);
    }
    return left;
  }
  int LayersNamed(const pb::PBMapViewModel& map) {
    int count = 0;
    // The comparison adds one for a match and zero otherwise.
    for (const auto& layer : map.featurelayers()) count += layer.name() == "SensitiveArter";
    return count;
  }

  static constexpr std::string_view kUser = SensitiveSpeciesService::kUser;
  static constexpr std::string_view kPassword = SensitiveSpeciesService::kPassword;

  // Must stay the first of these members: OqAuth reads the settings while service_ is being built,
  // and members are built from the top down.
  const ScopedSettings settings_{[](Settings& s) {
    s.Servers.OqAuthPrefix = "hello";
    s.Servers.OqAuthKey = "6B6c316e";
    s.Maps.MapThumbnails = "https://thumbs.test";
  }};
  SensitiveSpeciesService service_{OqAuth()};
  FakeClock clock_{oqtime::FromUnix(1'800'000'000)};
  fixture::PlannerApp app_;
};

TEST_F(SensitiveSpeciesTest, DownloadedThenDatedAndDrawnOnceOnEveryMap) {
  // No file exists yet, so the look-up gives the text, and the map below stays empty.
  EXPECT_EQ(When().Failure, "Ikke lastet ned");
  pb::PBMapViewModel before;
  considerAddingSensitiveArter(app_.env(), state(), before);
  EXPECT_EQ(before.featurelayers_size(), 0);

  // Clears the events so far, so the one counted below can only come from the download.
  app_.events().Take();
  const BoolResult downloaded = Download();
  ASSERT_TRUE(downloaded.Success) << downloaded.Failure;
  EXPECT_EQ(file::ReadFile(Path()).value(), service_.Database());
  EXPECT_EQ(Stamp(), 1'800'000'000);
  EXPECT_EQ(cache::BytesFromCache(*state()->cacheServer, kSensitiveArterUserKey).value(), kUser);
  const auto events = app_.events().Take();
  ASSERT_EQ(events.size(), 1U);
  EXPECT_EQ(events[0].synccollectionupdate().collectionname(), "SensitiveArter");

  // Dating it asks the service to rebuild; the map's own look-up asks nothing.
  clock_.Advance(60s);
  // The clock is now a minute ahead, so this value must come from the stamp.
  EXPECT_EQ(When().Success, 1'800'000'000);
  service_.server().AwaitRequests(1, SensitiveSpeciesService::kRebuildPath);
  // The first round puts the layer into the configuration. The second finds it there and must
  // replace it, which the count of one after the loop confirms.
  for (int i = 0; i < 2; ++i) {
    pb::PBMapViewModel map;
    considerAddingSensitiveArter(app_.env(), state(), map);
    ASSERT_EQ(LayersNamed(map), 1);
    const pb::PBMapViewModelLayer& layer = map.featurelayers(0);
    EXPECT_EQ(layer.url(),
              http::LoopbackOrigin(state()->featureServer->Port()) + "/SensitiveArter");
    EXPECT_EQ(layer.minscale(), 80000);
    EXPECT_EQ(layer.maxlevel(), 17);
    EXPECT_EQ(layer.sortindex(), 10000);
    EXPECT_EQ(layer.preview(), "https://thumbs.test/map-thumbs/sensitivearter.png");
  }
  int configured = 0;
  for (const auto& layer : state()->orgConfig->map().layers()) {
    if (layer.name() == "SensitiveArter") {
      ++configured;
      EXPECT_EQ(layer.type(), "point");
      EXPECT_TRUE(layer.hidefromlayerlist());
    }
  }
  EXPECT_EQ(configured, 1);
  // The request is logged before its route has counted it.
  while (service_.Rebuilds() == 0) std::this_thread::sleep_for(1ms);
  // Still one, although both map drawings looked up the date too: they pass no user name.
  EXPECT_EQ(service_.server().RequestCount(SensitiveSpeciesService::kRebuildPath), 1U);
}

// Sends a good download first, then lets later ones fail at different stages and compares the file
// and the stamp after each.
TEST_F(SensitiveSpeciesTest, AFailedDownloadKeepsTheFileAndTheStamp) {
  ASSERT_TRUE(Download().Success);
  // An hour later a wrongly written stamp would read 1,800,003,600 instead of 1,800,000,000.
  clock_.Advance(3600s);
  const struct {
    Fault fault;
    std::string failure;
  } cases[] = {
      {Fault::WithStatus(404, "ingen data for brukeren"),
       "Noe gikk feil ved lasting av sensitive arter: ingen data for brukeren"},
      {Fault::CutShort(), "Feil ved lasting av datasett fra nett"},
      {Fault::Drop(), "Feil ved lasting av datasett fra nett"},
      // A proxy's or a login page's 200 is no database: it must not take the data's place.
      {Fault::WithStatus(200), "Feil ved lesing av datasett"},
      {Fault::WithStatus(200, "<html>Logg inn</html>"), "Feil ved lesing av datasett"},
  };
  for (const auto& c : cases) {
    // The fault applies once, so the next case starts with a working service.
    service_.server().Inject(c.fault.Once());
    // Only the start is compared, because the text of the underlying error may follow.
    EXPECT_THAT(Download().Failure, ::testing::StartsWith(c.failure));
    EXPECT_EQ(file::ReadFile(Path()).value(), service_.Database());
    EXPECT_EQ(Stamp(), 1'800'000'000);
  }
  // Here the service refuses the password by itself, with no fault injected.
  EXPECT_THAT(Download("wrong").Failure,
              ::testing::StartsWith("Noe gikk feil ved lasting av sensitive arter: "));
  // Each failing path has to remove its own file, or its name would show up here.
  EXPECT_THAT(DownloadsLeft(), ::testing::IsEmpty());
}

// The host may start a download while another is under way. Each one places the answer it got and
// checked, whatever the other one's answer did with its own.
TEST_F(SensitiveSpeciesTest, ADownloadKeepsItsAnswerWhileAnotherFails) {
  std::atomic<bool> done = false;
  // Refused downloads run without pause beside the good ones, so files are being removed while
  // others are written, checked and swapped in.
  std::thread refused([&] {
    while (!done) EXPECT_FALSE(Download("wrong").Success);
  });
  // Failures are collected instead of asserted in the loop: an ASSERT would return while the
  // thread is still joinable, and its destructor would then end the process.
  std::vector<std::string> failures;
  for (int i = 0; i < 40; ++i) {
    if (const BoolResult good = Download(); !good.Success) failures.push_back(good.Failure);
  }
  // Has to come before the join, since the thread loops until it sees this.
  done = true;
  refused.join();
  EXPECT_THAT(failures, ::testing::IsEmpty());
  EXPECT_EQ(file::ReadFile(Path()).value(), service_.Database());
  EXPECT_THAT(DownloadsLeft(), ::testing::IsEmpty());
}

TEST_F(SensitiveSpeciesTest, AFileWithoutAStampIsNotDrawn) {
  // Written by hand, so there is a data file but no stamp in the cache.
  ASSERT_OK(file::WriteFile(Path(), service_.Database()));
  const FloatResult when = When();
  EXPECT_EQ(when.Success, 0);
  EXPECT_EQ(when.Failure, "");
  pb::PBMapViewModel map;
  considerAddingSensitiveArter(app_.env(), state(), map);
  EXPECT_EQ(map.featurelayers_size(), 0);
  // The look-up was given a user name, yet without a stamp it returns before the rebuild trigger.
  EXPECT_EQ(service_.server().RequestCount(), 0U);
}

TEST_F(SensitiveSpeciesTest, ReplacedWhileTheFeatureServerServesIt) {
  ASSERT_OK(state()->featureServer->Start());
  ASSERT_TRUE(Download().Success);
  pb::PBMapViewModel map;
  considerAddingSensitiveArter(app_.env(), state(), map);
  ASSERT_EQ(LayersNamed(map), 1);
  // What the host's map asks of the layer's address: the observations around the first.
  const std::string query =
      map.featurelayers(0).url() + "/query?" +
      http::Query{{"geometry", R"({"xmin":299000,"ymin":6699000,"xmax":301000,"ymax":6701000})"},
                  {"outFields", "*"}}
          .Encode();
  http::Client client;
  // All three observations, whole.
  const auto served = [&] {
    // Reports a miss as false instead of asserting, because the reader thread calls this as well
    // during the swaps.
    const Result<http::Response> answer = client.Get(query);
    if (!answer || answer->status != 200) return false;
    const Result<Value> document = ParseJson(answer->body);
    return document && document->Get("features").AsList().size() == 3;
  };
  ASSERT_TRUE(served());

  std::atomic<bool> done = false;
  // The answers are ignored here. The thread is there to keep the database in use while it is
  // being replaced.
  std::thread reader([&] {
    while (!done) (void)served();
  });
  for (int i = 0; i < 3; ++i) {
    const BoolResult again = Download();
    EXPECT_TRUE(again.Success) << again.Failure;
  }
  done = true;
  reader.join();

  // Once the swaps are over, the layer's old address must again give all three observations.
  EXPECT_TRUE(served());
  syncdbs::SyncDbs& dbs = *state()->syncDbs;
  ASSERT_OK_AND_ASSIGN(const auto reopened, dbs.GetSyncDb("SensitiveArter"));
  // The registry's handle is closed before the file is opened directly, so the check looks at the
  // file itself. SQLite answers a single "ok" when it finds no damage.
  ASSERT_OK(reopened->db().Close());
  ASSERT_OK_AND_ASSIGN(const auto raw, sqlite::Database::Open(Path()));
  EXPECT_EQ(raw->Read().QueryText("PRAGMA integrity_check").value(), "ok");
}

TEST_F(SensitiveSpeciesTest, OneRebuildRequestAtATime) {
  ASSERT_TRUE(Download().Success);
  // Holds the first rebuild request open, so its ticket stays taken.
  service_.server().Inject(Fault::Stall().On(SensitiveSpeciesService::kRebuildPath));
  EXPECT_EQ(When().Success, 1'800'000'000);
  // Waits until the request has reached the service, or the count below could still be zero.
  service_.server().AwaitStalled(1);
  // These look-ups still give the date but find the ticket taken and send nothing.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(When().Success, 1'800'000'000);
  EXPECT_EQ(service_.server().RequestCount(SensitiveSpeciesService::kRebuildPath), 1U);
  service_.server().ClearFaults();
  while (app_.env().sensitiveSpeciesRebuild().Flying()) std::this_thread::sleep_for(1ms);
  // With the ticket free again, this look-up sends the second request. The count includes the
  // first, hence two.
  EXPECT_EQ(When().Success, 1'800'000'000);
  service_.server().AwaitRequests(2, SensitiveSpeciesService::kRebuildPath);
}

class NoRefreshTest : public SensitiveSpeciesTest {
 protected:
  NoRefreshTest() : SensitiveSpeciesTest("{}", /*refresh=*/false) {}
};

TEST_F(NoRefreshTest, AnEmptyRebuildAddressSendsNothing) {
  ASSERT_TRUE(Download().Success);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(When().Success, 1'800'000'000);
  // A request would come from a background task, so it gets 50 ms to arrive before its absence is
  // counted.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(service_.server().RequestCount(SensitiveSpeciesService::kRebuildPath), 0U);
}

class SwitchedOffTest : public SensitiveSpeciesTest {
 protected:
  SwitchedOffTest()
      : SensitiveSpeciesTest(
            R"({"featureSwitches": [{"feature": "sensitivearter", "enabled": false}]})") {}
};

TEST_F(SwitchedOffTest, CountsAsFreshAndIsDrawnWithoutAFile) {
  // Nothing has been downloaded: this is the fake clock's present time.
  EXPECT_EQ(When().Success, 1'800'000'000);
  pb::PBMapViewModel map;
  // Uses the system clock by default, whose time is above zero as well, so the layer is drawn.
  considerAddingSensitiveArter(app_.env(), state(), map);
  EXPECT_EQ(LayersNamed(map), 1);
}

// A default state has no folder, cache or configuration, and each function must cope with that.
TEST(SensitiveSpeciesWithoutALogin, IsNotDownloadedAndNotDrawn) {
  PlannerEnv env(nullptr);
  const auto state = std::make_shared<PlannerState>();
  EXPECT_EQ(WhenWasSensitiveArterDownloaded(env, state, "kari", "pw").Failure, "Ikke lastet ned");
  EXPECT_THAT(DownloadSensitiveArter(env, state, "kari", "pw").Failure,
              ::testing::StartsWith("Feil ved lagring av datasett. "));
  triggerServerSensitiveArterRecreation(env, state, "kari", "pw");
  // The empty address makes the trigger return before it takes a ticket.
  EXPECT_FALSE(env.sensitiveSpeciesRebuild().Flying());
  pb::PBMapViewModel map;
  considerAddingSensitiveArter(env, state, map);
  EXPECT_EQ(map.featurelayers_size(), 0);
}

}  // namespace
}  // namespace ovra::planner
