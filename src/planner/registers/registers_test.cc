/*
 * Checks the register searches from start to end: a planner app holds the synced collections,
 * while the accounting, trade and sync services are test doubles whose data, failures and recorded
 * requests the tests control. The fixture wires them into the planner state, and a test changes
 * that state through Update before it calls a search. Some checks look at what was sent, not just
 * at the answer, so requests are cleared before or read right after the call that matters. The
 * cache test moves the clock, the organisation and the login, and depends on the order of its
 * steps.
 */
#include "planner/registers/registers.h"

#include "base/settings/settings.h"
#include "base/value/json.h"
#include "org/companies/registry.h"
#include "planner/customers/customers.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/planner/planner.h"
#include "testing/planner_client/planner_client.h"
#include "testing/visma/visma.h"

namespace ovra::registers {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// For successful answers: a failure's empty bytes would not parse as a list. The JSON's order is
// kept, which ElementsAre relies on.
std::vector<std::string> Names(std::string_view json) {
  std::vector<std::string> names;
  for (const RegisterResult& party : ParseJson<std::vector<RegisterResult>>(json).value()) {
    names.push_back(party.Name);
  }
  return names;
}

class RegistersTest : public ::testing::Test {
 protected:
  RegistersTest() {
    trade_->SetCachedToken(std::make_shared<standin::TradeToken>());
    app_.Update([&](PlannerState& state) {
      state.sdClient = trade_;
      state.email = "kari@ulvmark.no";
      // The state holds its configuration through a shared pointer, so a copy is changed and then
      // put in its place.
      auto config = std::make_shared<appconfig::Config>(*state.appConfig);
      config->Visma = visma_.url();
      config->SyncServerRoot = app_.sync().url();
      state.appConfig = std::move(config);
    });
  }
  // cachedSearch looks values up by index, so both must exist before the first search. They are
  // made here because an ASSERT cannot be used in a constructor.
  void SetUp() override {
    ASSERT_OK(app_.Open("UMRegister")->db().CreateAttributeIndexForFieldName("orgNum"));
    ASSERT_OK(app_.Open("Grunneiendom")->db().CreateAttributeIndexForFieldName("komnr"));
  }
  // Runs while the app and its state still exist, since members are destroyed after this body.
  ~RegistersTest() override { customers::deleteVismaDbs(state()); }

  PlannerStatePtr state() const { return app_.state(); }

  fixture::PlannerApp app_;
  const std::shared_ptr<standin::InMemoryPlannerClient> trade_ =
      std::make_shared<standin::InMemoryPlannerClient>(companies::Ulvmark().orgnum());
  standin::VismaService visma_{companies::Ulvmark().orgnum()};
  const ScopedSettings settings_{[](Settings& s) {
    s.Servers.OqAuthPrefix = "hello";
    s.Servers.OqAuthKey = "6B6c316e";
  }};
};

TEST_F(RegistersTest, FindsTheSellersOfAUnitByItsMainNumber) {
  // Fits the asked 40/7 but names main number 0/0, so the scan has to pass it by and go on to u2.
  app_.Put("Grunneiendom", "u1",
           {{"komnr", "301"}, {"gardsnr", 40}, {"bruksnr", 7}, {"l_gardsnr", 0}, {"l_bruksnr", 0}});
  app_.Put(
      "Grunneiendom", "u2",
      {{"komnr", "301"}, {"gardsnr", 40}, {"bruksnr", 7}, {"l_gardsnr", 12}, {"l_bruksnr", 3}});
  // No gardsnr at all, with a bruksnr that fits the question for 41/8 below.
  app_.Put("Grunneiendom", "u3",
           {{"komnr", "301"}, {"bruksnr", 8}, {"l_gardsnr", 9}, {"l_bruksnr", 9}});
  app_.Put("UMRegister", "p1",
           {{"partyId", "77_S"}, {"orgNum", "912345678"}, {"name", "Lia Skog"}});
  app_.Put("UMRegister", "p2",
           {{"partyId", "77_C"}, {"orgNum", "912345678"}, {"name", "Lia Maskin"}});
  // Registered at 12/3, not at 40/7, so the search finds it only through the main number; its
  // number has blanks that the register's lacks.
  visma_.Add({.CompanyNo = "912 345 678", .ZUsrBnr = 3, .ZUsrGnr = 12, .LocalGovernmentNo = 301});

  const auto main = doSearchHovednummer(*state(), 301, 40, 7);
  ASSERT_OK(main);
  EXPECT_EQ(main->Knr, "301");
  EXPECT_EQ(main->Gnr, 12);
  EXPECT_EQ(main->Bnr, 3);
  EXPECT_EQ(doSearchHovednummer(*state(), 301, 41, 8)->Gnr, 41) << "no gardsnr never matches";

  EXPECT_THAT(Names(SearchRegister(app_.env(), state(), 301, 40, 7).Bytes),
              ElementsAre("Lia Skog"));
  EXPECT_EQ(visma_.server().Requests().back().headers.Get("Gnr"), "12");
  // Same organisation number as the seller above, so the two questions share a cache key and
  // differ just in the kind of party.
  EXPECT_THAT(searchRegisterForOrganisation(*state(), "912 345 678", true).value(),
              ElementsAre(testing::Field(&RegisterResult::Name, "Lia Maskin")));

  // Cleared so that the count covers the next call alone, which must stop at the 0 before it asks
  // anyone.
  visma_.server().ClearRequests();
  EXPECT_EQ(SearchRegister(app_.env(), state(), 301, 0, 7).Bytes, "[]");
  EXPECT_EQ(visma_.server().RequestCount(), 0u);
}

TEST_F(RegistersTest, ACustomerWithoutAnOrganisationNumberNamesNoSeller) {
  app_.Put("UMRegister", "p1",
           {{"partyId", "77_S"}, {"orgNum", "912345678"}, {"name", "Lia Skog"}});
  // Shares the empty number with the customer below, and would be named as a seller if an empty
  // number were searched.
  app_.Put("UMRegister", "p2", {{"partyId", "88_S"}, {"orgNum", ""}, {"name", "Per Privat"}});
  // A private owner of the same unit, whom the accounting register knows by no such number.
  visma_.Add({.CompanyNo = "", .ZUsrBnr = 7, .ZUsrGnr = 40, .LocalGovernmentNo = 301});
  visma_.Add({.CompanyNo = "912345678", .ZUsrBnr = 7, .ZUsrGnr = 40, .LocalGovernmentNo = 301});

  EXPECT_THAT(Names(SearchRegister(app_.env(), state(), 301, 40, 7).Bytes),
              ElementsAre("Lia Skog"));
  EXPECT_THAT(searchRegisterForOrganisation(*state(), " ", false).value(), IsEmpty());
}

TEST_F(RegistersTest, KeepsDecodedSearchesFiveMinutesForTheirOrganisationOnly) {
  app_.Put("UMRegister", "p1", {{"partyId", "1_S"}, {"orgNum", "900"}, {"name", "Før"}});
  // Reads state() anew at each call, so the changes made by Update below take effect.
  const auto names = [&] {
    std::vector<std::string> found;
    for (const RegisterResult& r : searchRegisterForOrganisation(*state(), "900", false).value()) {
      found.push_back(r.Name);
    }
    return found;
  };
  EXPECT_THAT(names(), ElementsAre("Før"));
  // Stored after the answer was cached, so it shows whether a call reached the database.
  app_.Put("UMRegister", "p2", {{"partyId", "2_S"}, {"orgNum", "900"}, {"name", "Etter"}});
  EXPECT_THAT(names(), ElementsAre("Før")) << "from the cache";

  app_.Update([](PlannerState& s) { s.orgNum = companies::Kvistra().orgnum(); });
  EXPECT_THAT(names(), ElementsAre("Før", "Etter")) << "another organisation's own search";
  // Back to the first organisation, whose entry is still kept and still lacks p2.
  app_.Update([](PlannerState& s) { s.orgNum = companies::Ulvmark().orgnum(); });
  EXPECT_THAT(names(), ElementsAre("Før"));
  // Exactly five minutes: the entry is stale at its expiry time, not just after it.
  app_.app().clock().Advance(5min);
  EXPECT_THAT(names(), ElementsAre("Før", "Etter"));

  // After a logout the register is not answered from memory either, by any clock.
  app_.app().clock().Set(SystemClock().Now());
  // Leaves an answer in the cache that is fresh by the system clock too, the one ClockOf falls
  // back to without databases. The error below can then come from the missing databases alone, not
  // from an expired entry.
  EXPECT_THAT(names(), ElementsAre("Før", "Etter"));
  const syncdbs::SyncDbsPtr dbs = state()->syncDbs;
  app_.Update([](PlannerState& s) { s.syncDbs = nullptr; });
  EXPECT_THAT(searchRegisterForOrganisation(*state(), "900", false),
              FailsWith("no sync databases"));
  // Put back before the fixture's destructor uses the state.
  app_.Update([&](PlannerState& s) { s.syncDbs = dbs; });
}

TEST_F(RegistersTest, AsksTheCadastreForTheTenantWithTheConfiguredFields) {
  app_.sync().matrikkel().AddUnit({.knr = "301", .gnr = 12, .bnr = 3, .title = "Lia"});
  EXPECT_THAT(SearchMatrikkelByGbnr(app_.env(), state(), "301", 12, 3).Bytes, HasSubstr("\"Lia\""));
  // Parses the body of the latest cadastre request, so it must be called after the search it is
  // about.
  const auto asked = [&] {
    return ParseJson(app_.sync().server().Requests("POST /matrikkel-query").back().body).value();
  };
  EXPECT_EQ(asked().Get("gdoaccount").AsText(), "ulv");
  EXPECT_EQ(asked().Get("email").AsText(), "kari@ulvmark.no");
  EXPECT_EQ(asked().Get("clientid").AsText(), state()->clientId);
  // No server query named "matrikkel" is configured yet: the key is absent, not an empty list.
  EXPECT_EQ(asked().Find("returnFields"), nullptr);

  app_.Update([](PlannerState& s) {
    auto config = std::make_shared<pb::Config>(*s.orgConfig);
    pb::ConfigServerQuery* query = config->add_serverqueries();
    query->set_name("matrikkel");
    query->add_returnfields("eiernavn");
    s.orgConfig = std::move(config);
    s.orgNum = companies::Kvistra().orgnum();
    s.release.SdEnv = "stg.";
  });
  SearchMatrikkelByCompanyName(app_.env(), state(), "Lia Skog AS");
  EXPECT_EQ(asked().Get("gdoaccount").AsText(), "ovragis");
  EXPECT_EQ(asked().Get("test").AsBool(), true);
  EXPECT_EQ(asked().Get("name").AsText(), "Lia Skog AS");
  EXPECT_EQ(asked().Get("returnFields").String(), "[eiernavn]");

  // The service now expects another password than the planner sends, which gives the 401.
  app_.sync().matrikkel().credentials().Set("planner@skog.no", "another password");
  EXPECT_THAT(SearchMatrikkelByGeometry(app_.env(), state(), 1, 2).Failure,
              HasSubstr("unexpected status code from matrikkel endpoint 401: wrong credentials"));
  app_.sync().matrikkel().credentials().Set("planner@skog.no", "");

  app_.sync().matrikkel().Fail(http::Response{.status = 300, .body = "flyttet"});
  EXPECT_THAT(SearchMatrikkelByGeometry(app_.env(), state(), 1, 2).Failure,
              HasSubstr("Matrikkelsøket feilet. unexpected status code from matrikkel endpoint "
                        "300: flyttet"));
  // 204 passes the status check; the search fails because an empty body is no JSON list.
  app_.sync().matrikkel().Fail(http::Response{.status = 204});
  EXPECT_THAT(SearchMatrikkelByGeometry(app_.env(), state(), 1, 2).Failure,
              HasSubstr("Matrikkelsøket feilet"));
  app_.sync().matrikkel().Fail(http::Response{.status = 200, .body = "{\"knr\": [1"});
  EXPECT_THAT(SearchMatrikkelByGeometry(app_.env(), state(), 1, 2).Failure,
              HasSubstr("Matrikkelsøket feilet"));
  app_.sync().matrikkel().Fail(
      http::Response{.status = 200, .body = R"({"knr": "301", "title": "Lia"})"});
  EXPECT_THAT(SearchMatrikkelByGeometry(app_.env(), state(), 1, 2).Failure,
              HasSubstr("Matrikkelsøket feilet"))
      << "a unit where a list belongs";
  app_.sync().matrikkel().Fail(std::nullopt);
  // Cuts one reply short and then stops, so the search after it shows that nothing of the failure
  // was kept.
  app_.sync().server().Inject(standin::Fault::CutShort().On("POST /matrikkel-query").Once());
  EXPECT_THAT(SearchMatrikkelByGeometry(app_.env(), state(), 1, 2).Failure,
              HasSubstr("Matrikkelsøket feilet"));
  EXPECT_THAT(SearchMatrikkelByGbnr(app_.env(), state(), "301", 12, 3).Bytes, HasSubstr("\"Lia\""))
      << "the next search is answered again";
}

TEST_F(RegistersTest, SearchesTheCadastreForTheCustomersOfAnOrganisation) {
  app_.sync().matrikkel().AddUnit({.knr = "301", .gnr = 12, .bnr = 3, .title = "Lia"});
  visma_.Add({.CompanyNo = "912345678", .ZUsrBnr = 3, .ZUsrGnr = 12, .LocalGovernmentNo = 301});
  EXPECT_THAT(SearchMatrikkelByOrgNum(app_.env(), state(), "912 345 678").Bytes,
              HasSubstr("\"title\":\"Lia\""));
  // No number asks the accounting register for nobody, not for every customer.
  visma_.server().ClearRequests();
  EXPECT_EQ(SearchMatrikkelByOrgNum(app_.env(), state(), " ").Bytes, "[]");
  EXPECT_EQ(visma_.server().RequestCount(), 0u);
  // With the accounting service down the lookup names no customer, and that reads as no property,
  // not as a failure.
  visma_.server().SetDown(true);
  EXPECT_EQ(SearchMatrikkelByOrgNum(app_.env(), state(), "912345678").Bytes, "[]");
}

TEST_F(RegistersTest, FailsASearchOfCustomersWhenEveryOneOfItsLookupsFailed) {
  app_.sync().matrikkel().AddUnit({.knr = "301", .gnr = 12, .bnr = 3, .title = "Lia"});
  visma_.Add({.CompanyNo = "912345678", .ZUsrBnr = 3, .ZUsrGnr = 12, .LocalGovernmentNo = 301});
  // A second unit, 12/4, which the cadastre does not have; both customers' requests fail while the
  // service answers 500.
  visma_.Add({.CompanyNo = "912345678", .ZUsrBnr = 4, .ZUsrGnr = 12, .LocalGovernmentNo = 301});
  app_.sync().matrikkel().Fail(http::Response{.status = 500, .body = "nede"});
  const planner::ByteResult down = SearchMatrikkelByOrgNum(app_.env(), state(), "912345678");
  EXPECT_THAT(down.Failure, HasSubstr("Matrikkelsøket feilet"));
  EXPECT_EQ(down.Bytes, "");
  app_.sync().matrikkel().Fail(std::nullopt);
  EXPECT_THAT(SearchMatrikkelByOrgNum(app_.env(), state(), "912345678").Bytes,
              HasSubstr("\"title\":\"Lia\""))
      << "a unit that the cadastre lacks is no failure";

  // The property's sellers, when the register cannot be searched for any of its customers.
  app_.Update([](PlannerState& s) {
    auto config = std::make_shared<pb::Config>(*s.orgConfig);
    for (pb::ConfigSyncCollection& collection : *config->mutable_sync()->mutable_collections()) {
      // Renamed to a collection that does not exist, so the search fails for each customer and not
      // just for some.
      if (collection.appfeature() == "Register") collection.set_name("UMRegisterNowhere");
    }
    s.orgConfig = std::move(config);
  });
  EXPECT_THAT(SearchRegister(app_.env(), state(), 301, 12, 3).Failure,
              HasSubstr("Registersøk etter 301/12/3 feilet"));
}

TEST_F(RegistersTest, ReadsTheTradeSystemsParties) {
  rireroro::SDMergedParty party;
  party.PartyID = "p-1";
  party.OrgNum = "912345678";
  party.Name = "Lia Skog AS";
  party.PhoneNum1 = "41234567";
  rireroro::SDMergedVsysParty seller;
  // SellNum stays 0, so the party's number has to come from this field.
  seller.PartyVSYSNum = 4711;
  seller.VsysInternalList = {{.VSYSIntNum = 2, .Description = "Hovedkontor"}};
  party.VsysSellerList = {seller};
  // The buyer list is left empty, so the answer for "BUYER" comes from the roles instead.
  party.Roles = {{.RoleName = "BUYER", .PartyVsys = {{.PartyVsysNum = 9, .Name = "Kjøper"}}}};
  // One department in each of the two lists, which together give the 2 expected below.
  party.PartyDepartment = {{.PartyDepartmentID = "d1", .DepartmentNum = 1}};
  party.Departments = {{.PartyDepartmentId = "d2", .DepartmentNum = 2}};
  trade_->PutParty(party);

  // Started before the lookups, so the checks at the end cover the log lines of all of them.
  const fixture::LogCapture log;
  ASSERT_OK_AND_ASSIGN(const VsysParty sellers, GetVsysParties(*state(), "912345678", "SELLER"));
  EXPECT_EQ(trade_->LastPartyMode(), "WebThenCache");
  ASSERT_EQ(sellers.Parties.size(), 1u);
  EXPECT_EQ(sellers.Parties[0].VsysNum, 4711);
  EXPECT_EQ(sellers.Parties[0].IntNums.at(0).Description, "Hovedkontor");
  EXPECT_EQ(sellers.Departments.size(), 2u);
  EXPECT_EQ(GetVsysParties(*state(), "912345678", "BUYER")->Parties.at(0).Name, "Kjøper");
  EXPECT_THAT(GetVsysParties(*state(), "912345678", "CONTRACTOR"),
              FailsWith("no vsys parties matching role CONTRACTOR for orgNum 912345678"));
  EXPECT_THAT(GetVsysParties(*state(), "1", "SELLER"), FailsWith("ukjent org 1 SELLER"));
  EXPECT_THAT(GetVsysParties_JSON(*state(), "912345678", "CONTRACTOR"),
              FailsWith("oppslag etter internnummer feilet for '912345678' med rollen "
                        "'CONTRACTOR'"));
  EXPECT_THAT(GetVsysParties_JSON(*state(), "912345678", "SELLER").value(),
              HasSubstr("\"vsysNum\":4711"));
  EXPECT_THAT(log.Text(), Not(HasSubstr("41234567")));

  trade_->PutPartySearch({{{.PartyID = "p-1", .OrgNum = "912345678", .Name = "Lia Skog AS"}}});
  EXPECT_THAT(doSearchRegisterByNameOrOrgNum(*state(), "Lia", "SELLER").value(),
              ElementsAre(testing::Field(&RegisterResult::PartyID, "p-1")));
  EXPECT_THAT(doSearchRegisterByNameOrOrgNum(*state(), "", "SELLER").value(), IsEmpty());
  // Two searches, one call: the empty text never reached the client.
  EXPECT_EQ(trade_->Calls("SearchParties"), 1);
  // A searched name may be a person's: log lines and failures show an organisation number alone.
  trade_->Fail("SearchParties", Errorf("nede"));
  // The two blanks in a row show where the name was left out.
  EXPECT_EQ(SearchRegisterByNameOrOrgNum(state(), "Kari Nordmann", true).Failure,
            "Registersøk etter  feilet. nede");
  EXPECT_EQ(SearchRegisterByNameOrOrgNum(state(), "912 345 678", true).Failure,
            "Registersøk etter 912 345 678 feilet. nede");
  // The client's error comes back as it is; the text with the blanked search goes to the log line
  // checked next.
  EXPECT_THAT(doSearchRegisterByNameOrOrgNum(*state(), "Kari Nordmann", "SELLER"),
              FailsWith("nede"));
  EXPECT_THAT(log.Text(), HasSubstr("Unable to search online for : nede"));
  EXPECT_THAT(log.Text(), Not(HasSubstr("Nordmann")));
}

}  // namespace
}  // namespace ovra::registers
