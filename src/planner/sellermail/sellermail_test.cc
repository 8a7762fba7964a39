#include "planner/sellermail/sellermail.h"

#include "base/settings/settings.h"
#include "base/value/json.h"
#include "org/companies/registry.h"
#include "planner/customers/customers.h"
#include "planner/localorders/store.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/planner/orders.h"
#include "testing/planner/planner.h"
#include "testing/planner_client/planner_client.h"
#include "testing/visma/visma.h"

namespace ovra::sellermail {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

class SellerMailTest : public ::testing::Test {
 protected:
  SellerMailTest() {
    fixture::UseOrders(app_);
    trade_->SetCachedToken(std::make_shared<standin::TradeToken>());
    app_.Update([&](planner::PlannerState& state) {
      state.sdClient = trade_;
      auto config = std::make_shared<appconfig::Config>(*state.appConfig);
      config->Visma = visma_.url();
      state.appConfig = std::move(config);
    });
    visma_.Add({.Telephone = "41234567",
                .EmailAddress = "post@liaskog.no",
                .BankAccount = "1503.12.34567",
                .CompanyNo = "912345678",
                .SupplierNo = 4711,
                .PostCode = "2390",
                .Name = "Lia Skog AS"});
    trade_->PutPartySearch({{{.PartyID = "p-1", .OrgNum = "912345678", .Name = "Lia Skog AS"}}});
  }
  ~SellerMailTest() override { customers::deleteVismaDbs(app_.state()); }

  void Store(std::string_view head_id, std::string_view head) {
    const std::string order = Sprintf(R"({"head": {"PurchaseHeadId": "%s", %s}})", head_id, head);
    ASSERT_EQ(
        localorders::PersistPurchaseOrderLocally(app_.env(), app_.state(), head_id, order).Failure,
        "");
  }
  SellerDetailsEmail Mail(std::string_view head_id) {
    const planner::ByteResult made = CreateSellerDetailsEmail(app_.env(), app_.state(), head_id);
    EXPECT_EQ(made.Failure, "");
    return ParseJson<SellerDetailsEmail>(made.Bytes).value_or(SellerDetailsEmail{});
  }

  fixture::PlannerApp app_;
  const std::shared_ptr<standin::InMemoryPlannerClient> trade_ =
      std::make_shared<standin::InMemoryPlannerClient>(companies::Ulvmark().orgnum());
  standin::VismaService visma_{companies::Ulvmark().orgnum()};
  const ScopedSettings settings_{[](Settings& s) {
    s.Servers.OqAuthPrefix = "hello";
    s.Servers.OqAuthKey = "6B6c316e";
  }};
};

TEST_F(SellerMailTest, StarsWhatTheRegistersHoldOtherwiseWithoutLoggingIt) {
  Store("h-1", R"("OrderNum": 7, "SellerOrgNum": "912345678", "SellerName": " lia skog as ",
                  "SellerZipCode": "2390", "SellerEMail": "ola@lia.no", "SellerContactPhone": "9")");
  const fixture::LogCapture log;
  const SellerDetailsEmail mail = Mail("h-1");
  EXPECT_EQ(mail.Subject, "Kundeoppdatering 912345678");
  EXPECT_EQ(mail.Recipient, "kundeservice@ulvmark.invalid");
  EXPECT_THAT(mail.Body,
              StartsWith("Fant én eksisterende oppføring i Visma:\n \nNavn: Lia Skog AS\n"
                         "*Leverandørnummer: 4711\n"));
  for (const char* line :
       {"\nPostnummer: 2390\n", "\n*Telefon: 41234567\n", "\n*E-post: post@liaskog.no\n",
        "\nBankkonto: 1503.12.34567\n(*IO har annen verdi enn Visma)\n \n",
        "\nFant én oppføring VSYS register:\nNavn: Lia Skog AS\n", "\n*E-post: \n",
        "(*IO har annen verdi enn VSYS register)\n \nFelter brukt i IO 7:\n",
        "\nE-post: ola@lia.no\n"}) {
    EXPECT_THAT(mail.Body, HasSubstr(line));
  }
  for (const char* secret : {"Lia Skog", "41234567", "liaskog", "1503.12", "ola@lia.no"}) {
    EXPECT_THAT(log.Text(), Not(HasSubstr(secret)));
  }
}

TEST_F(SellerMailTest, ANewSellerIsListedWithoutAskingTheRegisters) {
  Store("h-2", R"("SellerName": "Ny Eier", "SellerContactEMail": "ny@eier.no")");
  const SellerDetailsEmail mail = Mail("h-2");
  EXPECT_EQ(mail.Subject, "Kundeoppdatering");
  EXPECT_THAT(mail.Body,
              StartsWith("Ny kunde uten org num: \n\nFelter brukt i IO\nNavn: Ny Eier\n"));
  EXPECT_THAT(mail.Body, HasSubstr("\nE-post: ny@eier.no\n"));
  EXPECT_EQ(visma_.server().RequestCount(), 0u);
  EXPECT_EQ(trade_->Calls("SearchParties"), 0);

  EXPECT_EQ(CreateSellerDetailsEmail(app_.env(), app_.state(), "nope").Failure,
            "Klarte ikke opprette kundeinfo-epost. feil ved lasting av IO nope");
}

// The order form keeps a cleared field as an empty text: the contact's address is then the order's.
TEST_F(SellerMailTest, AnEmptySellerAddressGivesWayToTheContacts) {
  Store("h-5", R"("SellerOrgNum": "912345678", "SellerName": "Lia Skog AS", "SellerEMail": "",
                  "SellerContactEMail": "post@liaskog.no")");
  const std::string body = Mail("h-5").Body;
  EXPECT_THAT(body, HasSubstr("\nE-post: post@liaskog.no\nBankkonto: 1503.12.34567\n"));
  EXPECT_THAT(body, HasSubstr("\nAdresse: \n*E-post: \n(*IO har annen verdi enn VSYS register)\n"));
  EXPECT_THAT(body, HasSubstr("\nOrgNum: 912345678\nE-post: post@liaskog.no\n"));
}

TEST_F(SellerMailTest, TellsOfManyOrNoEntriesAndOfAFailedSearch) {
  visma_.Add({.CompanyNo = "912345678", .Name = "Lia Skog AS avd. 2"});
  trade_->Fail("SearchParties", Errorf("nede"));
  Store("h-3", R"("SellerOrgNum": "912345678")");
  const SellerDetailsEmail mail = Mail("h-3");
  EXPECT_THAT(mail.Body, StartsWith("Fant 2 eksisterende oppføringer i Visma\n"
                                    "Oppslaget mot VSYS register feilet: nede\n \n"));

  visma_.server().SetDown(true);
  trade_->Fail("SearchParties", std::nullopt);
  trade_->PutPartySearch({});
  EXPECT_THAT(Mail("h-3").Body, StartsWith("Fant ingen eksisterende oppføring i Visma\n \n"
                                           "Fant ingen oppføring i VSYS register\n \n \n"));
}

TEST_F(SellerMailTest, KvistrasOrdersGoToKvistrasOffice) {
  Store("h-4", R"("SellerName": "Ny Eier")");
  app_.Update([](planner::PlannerState& s) { s.orgNum = companies::Kvistra().orgnum(); });
  EXPECT_EQ(Mail("h-4").Recipient, "kundeservice@kvistra.invalid");
}

TEST_F(SellerMailTest, ASilvicultureJobListsItsForestOwnerForUlvmarksOffice) {
  app_.app().Open(fixture::kJobs, {{"forestOwnerOrgNum"},
                                   {"forestOwnerEmail"},
                                   {"forestOwnerPhone"},
                                   {"forestOwnerAddress"},
                                   {"forestOwnerAddress2"},
                                   {"forestOwnerZipCode"},
                                   {"forestOwnerCity"},
                                   {"muniNum", "Integer"},
                                   {"gridNum", "Integer"},
                                   {"holdingNum", "Integer"}});
  app_.Put(fixture::kJobs, "job-1",
           {{"forestOwnerName", "Per Skogeier"},
            {"forestOwnerOrgNum", "987654321"},
            {"forestOwnerEmail", "per@skogeier.no"},
            {"forestOwnerPhone", "90012345"},
            {"forestOwnerAddress", "Liavegen 1"},
            {"forestOwnerZipCode", "2390"},
            {"forestOwnerCity", "Moelv"},
            {"muniName", "Ringsaker"},
            {"muniNum", 3411},
            {"gridNum", 12},
            {"holdingNum", 5}});
  const fixture::LogCapture log;
  const planner::ByteResult made =
      CreateSellerDetailsEmailSilviCulture(app_.env(), app_.state(), "job-1");
  ASSERT_EQ(made.Failure, "");
  const SellerDetailsEmail mail = ParseJson<SellerDetailsEmail>(made.Bytes).value();
  EXPECT_EQ(mail.Subject, "Kundeoppdatering");
  EXPECT_EQ(mail.Recipient, "kundeservice@ulvmark.invalid");
  EXPECT_EQ(mail.Body,
            "Navn: Per Skogeier\nOrgNum: 987654321\nE-post: per@skogeier.no\nTelefon: 90012345\n"
            "Adresse: Liavegen 1\nAdresse 2: \nPostnr: 2390\nPoststed: Moelv\n"
            "Kommunenavn: Ringsaker\nKommunenr: 3411\nGårdsnummer: 12\nBruksnummer: 5");
  for (const char* personal : {"Per Skogeier", "per@skogeier", "90012345", "Liavegen"}) {
    EXPECT_THAT(log.Text(), Not(HasSubstr(personal)));
  }

  EXPECT_EQ(CreateSellerDetailsEmailSilviCulture(app_.env(), app_.state(), "job-9").Failure,
            "Klarte ikke opprette kundeinfo-epost. no job job-9 in UMRAravadaded");
  app_.Update([](planner::PlannerState& s) { s.orgNum = "123456789"; });
  EXPECT_EQ(CreateSellerDetailsEmailSilviCulture(app_.env(), app_.state(), "job-1").Failure,
            "Klarte ikke opprette kundeinfo-epost. the organisation 123456789 is not in the "
            "company registry");
}

}  // namespace
}  // namespace ovra::sellermail
