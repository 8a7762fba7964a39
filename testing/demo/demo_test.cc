/*
 * Checks the demo from the outside: rows are read back from the sync server, settings through the
 * library's own loading, and the control endpoint over real HTTP. The tests generate the expected
 * jobs again with MakeDemoJob(), which works because ids, owners, measures and reports depend on
 * the number alone. Each test makes its own DemoCompany, so a change in one does not show in
 * another.
 */
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <set>

#include "base/file/environment.h"
#include "base/http/client.h"
#include "base/oqenv/oqenv.h"
#include "base/settings/settings.h"
#include "base/value/json.h"
#include "testing/app/app.h"
#include "testing/check/check.h"
#include "testing/demo/demo_control.h"
#include "testing/demo/host_setup.h"
#include "testing/temp_dir/temp_dir.h"

namespace ovra::fixture {
namespace {

using ::testing::Contains;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::SizeIs;

constexpr int kJobCount = 40;

// Reads from the server and not from the generated job, so that a lost attribute shows.
Value Stored(DemoCompany& company, std::string_view collection, std::string_view id,
             std::string_view name) {
  return company.servers().sync().Attribute(collection, id, name);
}

TEST(DemoCompany, PutsEveryJobWithItsMeasuresAndReports) {
  DemoCompany company({.jobs = kJobCount});
  standin::SyncServer& sync = company.servers().sync();
  ASSERT_THAT(sync.Rows(kJobs), SizeIs(kJobCount));

  std::set<std::string> owners;
  std::set<std::string> statuses;
  size_t measures = 0;
  for (int number = 0; number < kJobCount; ++number) {
    // The company used the system clock, so the dates and seasons of this job differ from the
    // stored ones. Any fixed time will do, as nothing compared below depends on it: even the
    // status follows from the age, which comes from the number.
    const DemoJob job = MakeDemoJob(number, 1.8e9);
    owners.insert(Stored(company, kJobs, job.global_id, "forestOwnerName").AsText());
    for (const DemoMeasure& measure : job.measures) {
      ++measures;
      // Attributes that the layer lacks would be lost on the way: read them back.
      EXPECT_EQ(Stored(company, measure.collection, measure.global_id, "_parentGlobalId"),
                Value(job.global_id));
      EXPECT_FALSE(Stored(company, measure.collection, measure.global_id, "_job_nr").IsNull());
      const std::string status = "_" + measure.collection + "_status";
      // The status is stored with the job and not with the measure, under a key made from the
      // measure's collection.
      statuses.insert(Stored(company, kJobs, job.global_id, status).AsText());
      EXPECT_FALSE(
          Stored(company, kJobs, job.global_id, "_" + measure.collection + "_coord").IsNull());
    }
    for (const DemoReport& report : job.reports) {
      EXPECT_EQ(Stored(company, "UMSluttrapport", report.global_id, "workStatus"),
                report.attributes.at("workStatus"));
    }
  }
  // Of the 40 jobs, 6 are divisible by 7 and 14 by 3, which makes 60 measures.
  EXPECT_GT(measures, size_t{kJobCount});
  EXPECT_THAT(statuses, Not(Contains("")));
  EXPECT_GE(statuses.size(), 3U);
  EXPECT_GE(owners.size(), size_t{kJobCount} * 3 / 4);  // Few namesakes.
  // Norwegian letters must come through storage and reading unharmed.
  for (const char* letter : {"æ", "ø", "å", "Å", "Ø"}) {
    EXPECT_TRUE(std::ranges::any_of(owners, [&](const auto& o) { return o.contains(letter); }))
        << letter;
  }
}

TEST(DemoCompany, EachChangeMovesAnotherJobOnOnTheServer) {
  DemoCompany company({.jobs = kJobCount});
  std::set<std::string> changed;
  // With 40 jobs the five turns fall on the indices 1, 8, 15, 22 and 29, so five different jobs
  // must have changed.
  for (int i = 0; i < 5; ++i) {
    const DemoChange change = company.ChangeAJob();
    EXPECT_NE(change.before, change.after);
    // `after` is what ChangeAJob() claims; the server must hold the same.
    EXPECT_EQ(Stored(company, change.collection, change.global_id, change.attribute),
              Value(change.after));
    EXPECT_THAT(DemoOrderStatuses(), Contains(change.after));
    changed.insert(change.global_id);
  }
  EXPECT_THAT(changed, SizeIs(5));
}

TEST(HostSetup, LeadsTheLibraryToTheStandIns) {
  DemoCompany company({.jobs = 1});
  const TempDir dir;
  // The control address is only copied into the setup, so nothing has to listen there.
  ASSERT_OK_AND_ASSIGN(const HostSetup setup,
                       WriteHostSetup(company, "http://127.0.0.1:9", dir.path()));
  ASSERT_OK_AND_ASSIGN(const auto json, file::ReadFile(dir.Path("host.json")));
  // host.json is all that a host in another process gets, so it must parse back into the same
  // values.
  ASSERT_OK_AND_ASSIGN(const HostSetup read, ParseJson<HostSetup>(json));
  EXPECT_EQ(read.config_server, setup.config_server);
  EXPECT_EQ(read.environment, setup.environment);

  // Must come before LoadSettings(), which finds the settings file through one of these variables.
  // The variables belong to the process and stay set after this test.
  for (const auto& [name, value] : setup.environment) setenv(name.c_str(), value.c_str(), 1);
  ASSERT_OK_AND_ASSIGN(const http::Url config, oqenv::ResolveConfigServerURL(setup.config_server));
  AppServers& servers = company.servers();
  EXPECT_EQ(config.host, servers.config().host());
  EXPECT_EQ(oqenv::LocalAuthServerURL(), servers.auth().url());
  EXPECT_EQ(oqenv::LocalSyncServerURL(), servers.sync().url());

  ASSERT_OK(LoadSettings());
  // Prefix and key are random each time, so only their form can be checked: five characters, and
  // four bytes as eight hex digits.
  EXPECT_THAT(GetSettings().Servers.OqAuthPrefix.value(), MatchesRegex("[A-Za-z0-9]{5}"));
  EXPECT_THAT(GetSettings().Servers.OqAuthKey.value(), MatchesRegex("[0-9a-f]{8}"));
  EXPECT_EQ(GetSettings().Storage.Endpoint.value(), servers.storage().server().url());
  struct stat info{};
  ASSERT_EQ(stat(setup.environment.at("OVRAGIS_SETTINGS_FILE").c_str(), &info), 0);
  // The mask leaves the permission bits: the owner may read and write, others may do nothing.
  EXPECT_EQ(info.st_mode & 0777, 0600);
  EXPECT_EQ(setup.environment.at("OVRAGIS_KEY_RING"), "off");
}

TEST(DemoControl, TellsTheCodeAndMakesChanges) {
  DemoCompany company({.jobs = 3});
  const DemoControl control(company);
  http::Client client;
  // "%2B" is the plus sign of kDemoAdmin, encoded for the URL; the server must decode it before it
  // looks for the code.
  const std::string code_url = control.url() + "/code/%2B4791234567";
  EXPECT_EQ(client.Get(code_url).value().status, 404);
  // Puts the code straight into the directory, which spares the test a login.
  company.servers().auth().directory()->activations.push_back(
      {.identifier = kDemoAdmin, .app = "Zedavudav", .code = 424242});
  EXPECT_EQ(client.Get(code_url).value().body, "424242");

  ASSERT_OK_AND_ASSIGN(const http::Response answer,
                       client.Do({.method = "POST", .url = control.url() + "/change"}));
  ASSERT_EQ(answer.status, 200) << answer.body;
  ASSERT_OK_AND_ASSIGN(const DemoChange change, ParseJson<DemoChange>(answer.body));
  EXPECT_EQ(change.collection, kJobs);
  const std::string attribute_url = Sprintf("%s/attribute/%s/%s/%s", control.url(),
                                            change.collection, change.global_id, change.attribute);
  // The endpoint answers JSON, so the expected text is the status with its quotation marks.
  EXPECT_EQ(client.Get(attribute_url).value().body, ToJson(Value(change.after)).value());
}

}  // namespace
}  // namespace ovra::fixture
