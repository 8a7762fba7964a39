#include "planner/customers/customers.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

#include "base/cache/values.h"
#include "base/file/file.h"
#include "base/file/path.h"
#include "base/settings/settings.h"
#include "base/value/json.h"
#include "org/companies/registry.h"
#include "planner/lifecycle/lifecycle.h"
#include "planner/planner/setup.h"
#include "testing/check/check.h"
#include "testing/check/eventually.h"
#include "testing/check/log_capture.h"
#include "testing/planner/planner.h"
#include "testing/planner_client/planner_client.h"
#include "testing/visma/visma.h"

namespace ovra::customers {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using Download = standin::VismaService::Download;

const visma::VismaCustomer kLia = {.Telephone = "41234567",
                                   .EmailAddress = "post@liaskog.no",
                                   .BankAccount = "1503.12.34567",
                                   .CompanyNo = "912345678",
                                   .ZUsrBnr = 5,
                                   .ZUsrGnr = 12,
                                   .SupplierNo = 50001,
                                   .LocalGovernmentNo = 3420,
                                   .Name = "Lia Skog AS"};

std::vector<std::string> Names(const std::vector<VismaCustomer>& customers) {
  std::vector<std::string> names;
  for (const VismaCustomer& customer : customers) names.push_back(customer.Name);
  return names;
}

class CustomersTest : public ::testing::Test {
 protected:
  CustomersTest() {
    visma_.Add(kLia);
    trade_->SetCachedToken(std::make_shared<standin::TradeToken>());
    app_.Update([&](PlannerState& state) {
      state.sdClient = trade_;
      auto config = std::make_shared<appconfig::Config>(*state.appConfig);
      config->Visma = visma_.url();
      state.appConfig = std::move(config);
    });
  }
  ~CustomersTest() override { deleteVismaDbs(state()); }

  PlannerStatePtr state() const { return app_.state(); }
  std::string Path() const { return vismaDbPath(*state()); }
  std::vector<VismaCustomer> Lookup(const VismaCustomer& query) {
    return queryVismaDbThenOnline(app_.env(), state(), query);
  }
  // What the open register finds, without the online query.
  std::vector<std::string> Local(std::string_view org_num) {
    const auto db = openVismaDb();
    if (!db) return {};
    // A handle that a download has just replaced answers nothing.
    return Names(db->QueryCustomer({.CompanyNo = std::string(org_num)})
                     .value_or(std::vector<VismaCustomer>{}));
  }
  // Lets the background download that waits for its minute go on.
  void PassTheMinute() {
    const auto minutes = [&] { return std::ranges::count(app_.app().clock().Sleeps(), 60s); };
    ASSERT_TRUE(Eventually([&] { return minutes() > waited_; })) << "no download waits";
    ++waited_;
    app_.app().clock().Advance(60s);
  }
  // Blocks until the background download has ended.
  void AwaitBackground() { app_.env().background().Wait(); }
  void Stamp(Duration age) {
    const int64_t at = oqtime::ToUnix(app_.app().clock().Now() - age);
    ASSERT_OK(cache::IntToCache(*state()->cacheServer, kVismaDownloadedKey, at));
  }

  fixture::PlannerApp app_;
  int64_t waited_ = 0;
  const std::shared_ptr<standin::InMemoryPlannerClient> trade_ =
      std::make_shared<standin::InMemoryPlannerClient>(companies::Ulvmark().orgnum());
  standin::VismaService visma_{companies::Ulvmark().orgnum()};
  const ScopedSettings settings_{[](Settings& s) {
    s.Servers.OqAuthPrefix = "hello";
    s.Servers.OqAuthKey = "6B6c316e";
  }};
};

TEST_F(CustomersTest, LoadsADownloadOwnerOnlyAndReusesIt) {
  LoadCustomersDB(app_.env(), state());
  EXPECT_EQ(visma_.Downloads(), 1u);
  EXPECT_THAT(Local("912345678"), ElementsAre("Lia Skog AS"));
  struct stat info{};
  ASSERT_EQ(::stat(Path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600);

  // As after a restart: with a fresh stamp and no required version the file is used as it is.
  forgetOtherOrganisations("");
  EXPECT_EQ(openVismaDb(), nullptr);
  LoadCustomersDB(app_.env(), state());
  EXPECT_EQ(visma_.Downloads(), 1u);
  EXPECT_THAT(Names(Lookup({.CompanyNo = "912345678"})), ElementsAre("Lia Skog AS"));
  EXPECT_EQ(visma_.server().RequestCount(), 1u) << "the local register answered";

  deleteVismaDbs(state());
  EXPECT_FALSE(file::FileExists(Path()));
  EXPECT_EQ(openVismaDb(), nullptr);
}

TEST_F(CustomersTest, RefreshesAStaleRegisterInTheBackground) {
  ASSERT_TRUE(DownloadCustomersDB(app_.env(), state()).Success);
  Stamp(23h + 30min);
  LoadCustomersDB(app_.env(), state());
  EXPECT_EQ(app_.app().clock().PendingAlarms(), 0u) << "no download waits";

  Stamp(24h + 30min);
  visma_.Add({.CompanyNo = "987654321", .Name = "Nytt Skogbruk"});
  LoadCustomersDB(app_.env(), state());
  EXPECT_EQ(visma_.Downloads(), 1u) << "the call returns at once";
  PassTheMinute();
  AwaitBackground();
  EXPECT_THAT(Local("987654321"), ElementsAre("Nytt Skogbruk"));
  EXPECT_EQ(visma_.Downloads(), 2u) << "the fresh stamp started none";
}

TEST_F(CustomersTest, AskesForAFreshRegisterBelowTheConfiguredVersion) {
  visma_.SetRegister(100, 7);
  ASSERT_TRUE(DownloadCustomersDB(app_.env(), state()).Success);
  const auto with_version = [&](std::string version) {
    app_.Update([&](PlannerState& s) {
      auto config = std::make_shared<pb::Config>(*s.orgConfig);
      config->mutable_customconfig()->set_customerdbversion(version);
      s.orgConfig = std::move(config);
    });
    return shouldDownloadVismaDb(*state());
  };
  EXPECT_FALSE(with_version("7"));
  EXPECT_TRUE(with_version("8"));
  EXPECT_FALSE(with_version("åtte"));
  EXPECT_FALSE(with_version(""));
}

TEST_F(CustomersTest, ABadDownloadLeavesTheRegisterAndItsFileAsTheyWere) {
  ASSERT_TRUE(DownloadCustomersDB(app_.env(), state()).Success);
  const std::string good = file::ReadFile(Path()).value();

  struct Case {
    std::string name;
    std::function<void()> spoil;
    std::string failure;
  };
  const std::vector<Case> cases = {
      {"a status", [&] { visma_.server().Inject(standin::Fault::WithStatus(503).Once()); },
       "got unexpected status code 503"},
      {"999 bytes", [&] { visma_.SetDownload(Download::kShort); },
       "unexpected customer db file size 999"},
      {"no register", [&] { visma_.SetDownload(Download::kNotARegister); }, ""},
      {"99 customers", [&] { visma_.SetRegister(99, 1); }, "visma has too few rows: 99"},
      {"a cut", [&] { visma_.server().Inject(standin::Fault::CutShort().Once()); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.spoil();
    const planner::BoolResult result = DownloadCustomersDB(app_.env(), state());
    EXPECT_FALSE(result.Success);
    EXPECT_THAT(result.Failure, HasSubstr("Nedlasting av kundebase feilet. "));
    EXPECT_THAT(result.Failure, HasSubstr(c.failure));
    EXPECT_EQ(file::ReadFile(Path()).value(), good);
    EXPECT_FALSE(file::FileExists(Path() + ".download"));
    EXPECT_THAT(Local("912345678"), ElementsAre("Lia Skog AS"));
    visma_.SetDownload(Download::kRegister);
    visma_.SetRegister(100, 1);
  }
}

TEST_F(CustomersTest, AnswersNoOtherOrganisationsCustomers) {
  ASSERT_TRUE(DownloadCustomersDB(app_.env(), state()).Success);
  visma_.server().SetDown(true);
  app_.Update([](PlannerState& s) { s.orgNum = companies::Kvistra().orgnum(); });
  EXPECT_THAT(Lookup({.CompanyNo = "912345678"}), IsEmpty());
  app_.Update([](PlannerState& s) { s.orgNum = companies::Ulvmark().orgnum(); });
  EXPECT_THAT(Names(Lookup({.CompanyNo = "912345678"})), ElementsAre("Lia Skog AS"));

  forgetOtherOrganisations(companies::Kvistra().orgnum());
  EXPECT_EQ(openVismaDb(), nullptr);
}

TEST_F(CustomersTest, ALogoutCancelsAPendingDownloadWhichThenWritesNothing) {
  InstallOrganisationHooks(app_.env());
  LoadCustomersDB(app_.env(), state());
  Stamp(48h);
  LoadCustomersDB(app_.env(), state());
  visma_.server().Inject(standin::Fault::StallInBody());
  PassTheMinute();
  visma_.server().AwaitStalled();

  EXPECT_EQ(planner::LogoutDiscardingUnsyncedChanges(app_.env(), state()).Failure, "");
  visma_.server().ClearFaults();
  EXPECT_FALSE(file::FileExists(Path()));
  EXPECT_FALSE(file::FileExists(Path() + ".download"));
  EXPECT_EQ(openVismaDb(), nullptr);
  AwaitBackground();
  EXPECT_FALSE(file::FileExists(Path())) << "the cancelled download wrote the register back";
}

TEST_F(CustomersTest, AChangeOfOrganisationForgetsTheRegisterAndCancelsItsDownload) {
  InstallOrganisationHooks(app_.env());
  LoadCustomersDB(app_.env(), state());
  const std::string ulvmark = Path();
  const std::string good = file::ReadFile(ulvmark).value();
  Stamp(48h);
  LoadCustomersDB(app_.env(), state());
  visma_.Add({.CompanyNo = "987654321", .Name = "Nytt Skogbruk"});
  visma_.server().Inject(standin::Fault::StallInBody());
  PassTheMinute();
  visma_.server().AwaitStalled();

  // The set-up of Kvistra finds no configuration of it here, and fails after the change.
  const std::string kvistra = companies::Kvistra().orgnum();
  static_cast<void>(planner::SetUpPlanner(
      app_.planner(), {.app = app_.app().snapshot(),
                       .currentOrgNum = [&] { return Result<std::string>(kvistra); }}));
  visma_.server().ClearFaults();
  EXPECT_EQ(state()->orgNum, kvistra);
  EXPECT_EQ(openVismaDb(), nullptr);
  AwaitBackground();
  EXPECT_EQ(file::ReadFile(ulvmark).value(), good) << "Ulvmark's file stays as it was";
  EXPECT_FALSE(file::FileExists(ulvmark + ".download"));
}

TEST_F(CustomersTest, APlannerThatEndsDuringTheWaitTakesItsDownloadAlong) {
  ASSERT_TRUE(DownloadCustomersDB(app_.env(), state()).Success);
  Stamp(48h);
  // A second planner over the same services, which ends while its refresh waits for its minute.
  auto planner = planner::Planner::NewPlannerForZedaVudav(app_.app().env().configClient).value();
  planner->Update([&](PlannerState& s) { s = *state(); });
  LoadCustomersDB(planner->env(), planner->state());
  app_.app().clock().AwaitSleepers(1);
  planner.reset();

  app_.app().clock().Advance(60s);
  for (int i = 0; i < 20; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(visma_.Downloads(), 1u) << "the download outlived its planner";
}

TEST_F(CustomersTest, APlannerThatEndsDuringItsDownloadCancelsItAndDoesNotWaitForIt) {
  ASSERT_TRUE(DownloadCustomersDB(app_.env(), state()).Success);
  const std::string good = file::ReadFile(Path()).value();
  Stamp(48h);
  auto planner = planner::Planner::NewPlannerForZedaVudav(app_.app().env().configClient).value();
  planner->Update([&](PlannerState& s) { s = *state(); });
  LoadCustomersDB(planner->env(), planner->state());
  visma_.server().Inject(standin::Fault::StallInBody());
  app_.app().clock().AwaitSleepers(1);
  app_.app().clock().Advance(60s);
  visma_.server().AwaitStalled();

  auto ended = std::async(std::launch::async, [&] { planner.reset(); });
  const bool without_the_service = ended.wait_for(60s) == std::future_status::ready;
  visma_.server().ClearFaults();
  ended.wait();
  EXPECT_TRUE(without_the_service) << "the planner's end waited for the download";
  EXPECT_EQ(file::ReadFile(Path()).value(), good);
  EXPECT_FALSE(file::FileExists(Path() + ".download"));
}

TEST_F(CustomersTest, LookupsGoOnWhileTheRegisterIsReplaced) {
  ASSERT_TRUE(DownloadCustomersDB(app_.env(), state()).Success);
  visma_.Add({.CompanyNo = "987654321", .Name = "Nytt Skogbruk"});
  visma_.server().ClearRequests();
  std::atomic<bool> done = false;
  std::atomic<int> misses = 0;
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i) {
    readers.emplace_back([&] {
      while (!done) {
        if (Lookup({.CompanyNo = "912345678"}).size() != 1) ++misses;
      }
    });
  }
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(DownloadCustomersDB(app_.env(), state()).Success);
  // And the refresh that a load starts in the background for a register a day old.
  Stamp(48h);
  LoadCustomersDB(app_.env(), state());
  PassTheMinute();
  AwaitBackground();
  done = true;
  for (std::thread& reader : readers) reader.join();
  EXPECT_THAT(Local("987654321"), ElementsAre("Nytt Skogbruk"));
  EXPECT_EQ(misses, 0);
  const auto online = std::ranges::count_if(visma_.server().Requests(), [](const auto& request) {
    return request.headers.Has("Orgnum");
  });
  EXPECT_EQ(online, 0) << "a lookup missed the local register while it was replaced";
}

TEST_F(CustomersTest, AGarbledOnlineAnswerIsAFailureThatShowsNoCustomer) {
  const std::vector<std::pair<std::string, standin::Fault>> cases = {
      {"not JSON", standin::Fault::WithStatus(200, "<html>Lia Skog AS</html>")},
      {"wrong kind", standin::Fault::WithResponse(
                         http::JsonResponse(200, R"({"name": "Lia Skog AS", "telephone": 4})"))},
      {"a list of the wrong kind",
       standin::Fault::WithResponse(http::JsonResponse(200, R"(["Lia Skog AS", 41234567])"))},
      {"cut", standin::Fault::CutShort()},
  };
  for (const auto& [name, fault] : cases) {
    SCOPED_TRACE(name);
    visma_.server().Inject(fault.Once());
    const planner::ByteResult online =
        QueryCustomers_JSON(app_.env(), state(), "912345678", "", "", "", true);
    EXPECT_THAT(online.Failure, HasSubstr("Kundesøket feilet. "));
    EXPECT_THAT(online.Failure, Not(HasSubstr("Lia")));
    EXPECT_THAT(online.Failure, Not(HasSubstr("41234567")));
    visma_.server().Inject(fault.Once());
    EXPECT_EQ(QueryCustomers_JSON(app_.env(), state(), "912345678", "", "", "", false).Bytes, "[]");
  }
}

TEST_F(CustomersTest, QueriesOnlineByAllSevenHeadersWithoutLoggingTheCustomer) {
  const fixture::LogCapture log;
  EXPECT_EQ(QueryCustomers_JSON(app_.env(), state(), "", "3420", "12", "5", true).Bytes,
            ToJson(std::vector<VismaCustomer>{kLia}).value());
  const http::Request query = visma_.server().Requests().back();
  EXPECT_EQ(query.headers.Get("Orgnum"), "");
  EXPECT_EQ(query.headers.Get("Knr"), "3420");
  EXPECT_EQ(query.headers.Get("Gnr"), "12");
  EXPECT_EQ(query.headers.Get("Bnr"), "5");
  for (const char* header : {"Firstname", "Lastname", "Name"}) {
    EXPECT_TRUE(query.headers.Has(header)) << header;
  }
  EXPECT_THAT(visma_.TestHeaders(), ElementsAre(""));
  for (const char* secret : {"Lia Skog", "41234567", "liaskog", "1503.12"}) {
    EXPECT_THAT(log.Text(), Not(HasSubstr(secret)));
  }

  // A number is an organisation or supplier number, and the names are left out.
  ASSERT_OK_AND_ASSIGN(
      const auto found,
      ParseJson<std::vector<VismaCustomer>>(
          QueryCustomerByName(app_.env(), state(), "Kari", "Lia", "912345678").Bytes));
  EXPECT_THAT(Names(found), ElementsAre("Lia Skog AS"));
  EXPECT_EQ(visma_.server().Requests().back().headers.Get("Orgnum"), "912345678");
  EXPECT_EQ(visma_.server().Requests().back().headers.Get("Firstname"), "");

  EXPECT_EQ(QueryCustomerByName(app_.env(), state(), "", "", "Ingen Slik").Bytes, "[]");
  visma_.server().Inject(standin::Fault::WithStatus(500));
  EXPECT_EQ(QueryCustomerByName(app_.env(), state(), "", "", "912345678").Bytes, "null")
      << "no list could be had";
  EXPECT_THAT(QueryCustomers_JSON(app_.env(), state(), "912345678", "", "", "", true).Failure,
              HasSubstr("Kundesøket feilet. unexpected status code from visma server 500"));
  EXPECT_EQ(QueryCustomers_JSON(app_.env(), state(), "912345678", "", "", "", false).Bytes, "[]");
  EXPECT_THAT(QueryCustomers_JSON(app_.env(), state(), "", "x", "1", "1", false).Failure,
              HasSubstr("Søk i Visma feilet"));
}

TEST_F(CustomersTest, ASearchForNothingAsksNobody) {
  // The service reads an empty or "0" header as not asked, so such a query would be everyone.
  EXPECT_EQ(QueryCustomerByName(app_.env(), state(), "", "", "").Bytes, "[]");
  EXPECT_EQ(QueryCustomers_JSON(app_.env(), state(), "", "0", "0", "0", false).Bytes, "[]");
  EXPECT_EQ(QueryCustomers_JSON(app_.env(), state(), "", "0", "", "", true).Bytes, "[]");
  EXPECT_THAT(Lookup({}), IsEmpty());
  // An organisation number "0" is no more of a question than an empty one.
  EXPECT_EQ(QueryCustomers_JSON(app_.env(), state(), "0", "", "", "", true).Bytes, "[]");
  EXPECT_EQ(QueryCustomerByName(app_.env(), state(), "", "", "0").Bytes, "[]");
  EXPECT_EQ(visma_.server().RequestCount(), 0u);
  EXPECT_THAT(Names(Lookup({.ZUsrGnr = 12, .LocalGovernmentNo = 3420})),
              ElementsAre("Lia Skog AS"));
}

TEST_F(CustomersTest, ADownloadStampFromTheFutureTellsNoAge) {
  ASSERT_TRUE(DownloadCustomersDB(app_.env(), state()).Success);
  Stamp(1h);
  EXPECT_FALSE(shouldDownloadVismaDb(*state()));
  // Set while the clock was days ahead, and the clock then put right.
  Stamp(-48h);
  EXPECT_TRUE(shouldDownloadVismaDb(*state()));
}

TEST_F(CustomersTest, AnOrganisationWithoutTheIntegrationAsksNobody) {
  app_.Update([](PlannerState& s) { s.orgNum = companies::ContractorB().orgnum(); });
  LoadCustomersDB(app_.env(), state());
  EXPECT_EQ(QueryCustomerByName(app_.env(), state(), "", "", "912345678").Bytes, "[]");
  EXPECT_EQ(QueryCustomers_JSON(app_.env(), state(), "912345678", "", "", "", false).Bytes, "[]");
  EXPECT_THAT(Lookup({.CompanyNo = "912345678"}), IsEmpty());
  const planner::BoolResult downloaded = DownloadCustomersDB(app_.env(), state());
  EXPECT_FALSE(downloaded.Success);
  EXPECT_EQ(downloaded.Failure,
            "Nedlasting av kundebase feilet. organization does not have Visma integration: org " +
                companies::ContractorB().orgnum());
  EXPECT_FALSE(file::FileExists(Path()));
  EXPECT_EQ(visma_.server().RequestCount(), 0u);
}

TEST_F(CustomersTest, OtherCredentialsThanTheClientsAreRefusedAndSaidSo) {
  visma_.credentials().Set("planner@skog.no", "another password");
  const planner::BoolResult downloaded = DownloadCustomersDB(app_.env(), state());
  EXPECT_FALSE(downloaded.Success);
  EXPECT_THAT(downloaded.Failure, HasSubstr("got unexpected status code 401"));
  const Result<std::vector<VismaCustomer>> online =
      queryVismaOnline(app_.env(), state(), {.CompanyNo = "912345678"});
  ASSERT_FALSE(online);
  EXPECT_EQ(online.error().text(), "unexpected status code from visma server 401");
  EXPECT_EQ(openVismaDb(), nullptr);

  visma_.credentials().Set("planner@skog.no", "");
  EXPECT_TRUE(DownloadCustomersDB(app_.env(), state()).Success);
}

TEST_F(CustomersTest, DeletesTheRegistersOfEveryOrganisation) {
  ASSERT_TRUE(DownloadCustomersDB(app_.env(), state()).Success);
  const std::string other = file::JoinPath(state()->workingDir, "visma.100000003.db");
  ASSERT_OK(file::WriteFile(other, "x"));
  ASSERT_OK(file::WriteFile(other + "-wal", "x"));
  ASSERT_OK(file::WriteFile(file::JoinPath(state()->workingDir, "kept.db"), "x"));
  deleteVismaDbs(state());
  EXPECT_FALSE(file::FileExists(Path()));
  EXPECT_FALSE(file::FileExists(other));
  EXPECT_FALSE(file::FileExists(other + "-wal"));
  EXPECT_TRUE(file::FileExists(file::JoinPath(state()->workingDir, "kept.db")));
}

}  // namespace
}  // namespace ovra::customers
