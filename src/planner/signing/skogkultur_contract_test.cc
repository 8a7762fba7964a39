/*
 * Follows a silviculture contract from the job row to the envelope that the test e-signing service
 * receives. The fixture sets up a job that can be sent, except that the contract itself is missing
 * until a test calls StoreContract. Each test then changes the job, the release or a server and
 * looks at the result text and at which envelopes exist. The last test needs no app: it runs a
 * table of addresses and phone numbers through the contact checks.
 */
#include "planner/signing/skogkultur_contract.h"

#include <gmock/gmock.h>

#include "base/oqtime/device_location.h"
#include "base/oqtime/layout.h"
#include "base/settings/settings.h"
#include "base/value/json.h"
#include "sync/attachments/local.h"
#include "testing/check/check.h"
#include "testing/esigning/esigning.h"
#include "testing/planner/planner.h"
#include "testing/planner_client/planner_client.h"

namespace ovra::planner {
namespace {

using fixture::kJobId;
using fixture::kJobs;
using standin::Esigning;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

constexpr char kSoil[] = "UMPMarkberedningGeom";

// Ulvmark's job 1 of Kari Nordmann, planned by Per Planlegger, with a planting and a soil
// preparation; the e-signing service hands out its account through the sync server.
class SkogkulturContractTest : public ::testing::Test {
 protected:
  SkogkulturContractTest() {
    app_.Update([&](PlannerState& state) {
      auto config = std::make_shared<appconfig::Config>(*state.appConfig);
      config->SyncServerRoot = app_.sync().url();
      state.appConfig = std::move(config);
      auto trade = std::make_shared<standin::InMemoryPlannerClient>();
      trade->SetCachedToken(std::make_shared<standin::TradeToken>());
      state.sdClient = std::move(trade);
      state.release.SdEnv = "";  // Production; the staging test says otherwise.
      // The measure collections are known by their aliases.
      auto org = std::make_shared<pb::Config>(*state.orgConfig);
      for (auto& entry : *org->mutable_sync()->mutable_collections()) {
        if (entry.name() == fixture::kStands) entry.set_alias("Planting");
        if (entry.name() == kSoil) entry.set_alias("Markberedning");
      }
      state.orgConfig = std::move(org);
    });
    app_.sync().SetSignerLogin(standin::SyncServer::SignerLogin{std::string(Esigning::kUser),
                                                                std::string(Esigning::kPassword),
                                                                std::string(Esigning::kCompany)});
    app_.app().servers().storage();
    // Adds the contact fields to the job collection, since looking up a field that the collection
    // doesn't have counts as a missing value.
    app_.app().Open(kJobs, {{"plannerEmail"},
                            {"plannerContactName"},
                            {"plannerOrgName"},
                            {"plannerContactPhone"},
                            {"forestOwnerEmail"},
                            {"forestOwnerPhone"}});
    Job({});
    // One row in each of two measure collections, both with the job as parent, so that each
    // collection gives the contract a tag.
    app_.Put(fixture::kStands, "stand-1", {{"_parentGlobalId", kJobId}});
    app_.Put(kSoil, "soil-1", {{"_parentGlobalId", kJobId}});
  }

  // The job with these values over the usual ones.
  void Job(ValueMap changes) {
    ValueMap values = {{"plannerEmail", "per@ulvmark.invalid"},
                       {"plannerContactName", "Per Planlegger"},
                       {"plannerOrgName", "Ulvmark"},
                       {"plannerContactPhone", "+47 (22) 33 44 55"},
                       {"muniName", "Elverum"},
                       {"forestOwnerEmail", "kari@skogeier.invalid"},
                       {"forestOwnerName", "Kari Nordmann"},
                       {"forestOwnerPhone", "900 00 001"}};
    for (auto& [name, value] : changes) values[name] = std::move(value);
    app_.Put(kJobs, kJobId, std::move(values));
  }

  void StoreContract() {
    ASSERT_OK(syncattachments::CreateAttachment(app_.app().dbs(), kJobs, kJobId,
                                                "skogeierkontrakt.pdf", kContract));
  }

  std::string FileName() {
    // The name holds the forest owner's name in capitals and the date of the app's clock in the
    // device's time zone. The layout is written with the reference date 2 January 2006, so 5 March
    // 2024 becomes 20240305.
    return "AVTALE_SK__KARI_NORDMANN__" +
           oqtime::Format(app_.app().clock().Now(), "20060102", oqtime::DeviceLocation()) + ".pdf";
  }

  StringResult Send(bool dry_run = false) {
    return SendSkogkulturContractToVerified(app_.env(), app_.state(), kJobId, dry_run);
  }

  static constexpr char kContract[] = "%PDF-1.4 kontrakt";
  fixture::PlannerApp app_;
  // Needs app_ for the clock and is needed by settings_ for the address, so these three members
  // must keep their order.
  Esigning esign_{app_.app().clock()};
  const ScopedSettings settings_{[&](Settings& s) {
    s.Documents.Esigning = esign_.url();
    s.Servers.OqAuthPrefix = "hello";
    s.Servers.OqAuthKey = "6B6c316e";
    // Set for each test, but used only when the release is "stg.". In the other tests their
    // absence from the result shows that the real owner was addressed.
    s.Planner.StagingContactPhone = "+47 400 00 000";
    s.Planner.StagingContactEmail = "signering-test@ovra.invalid";
    s.Planner.StagingContactName = "Signering Test";
  }};
};

TEST_F(SkogkulturContractTest, TheStoredContractGoesToBothSignersWithTheJobsTags) {
  StoreContract();
  const StringResult sent = Send();
  ASSERT_EQ(sent.Failure, "");
  ASSERT_THAT(esign_.EnvelopeIds(), SizeIs(1));
  const std::string id = esign_.EnvelopeIds()[0];
  // Success holds the service's path for the envelope, not the bare id.
  EXPECT_EQ(sent.Success, "/envelopes/" + id);

  const Value envelope = esign_.Envelope(id);
  const Value& document = envelope.Get("documents").AsList().at(0);
  EXPECT_EQ(document.Get("name").AsText(), FileName());
  // The buyer's name, municipality and organisation come first, then "Skogkultur", then the
  // aliases of the two measure collections. The order of the aliases is not that of the Put calls
  // in the fixture.
  EXPECT_EQ(ToJson(document.Get("tags")).value(),
            R"(["Per Planlegger","Elverum","Ulvmark","Skogkultur","Markberedning","Planting"])");
  EXPECT_THAT(esign_.UploadedPdfs(id), ElementsAre(kContract));
  std::vector<std::string> signers;
  // Flattens each recipient to one line, which checks the order of the signers, the split of the
  // name and that phone numbers keep their blanks and brackets.
  for (const Value& recipient : envelope.Get("recipients").AsList()) {
    signers.push_back(recipient.Get("role").Get("label").AsText() + " " +
                      recipient.Get("givenName").AsText() + " " +
                      recipient.Get("familyName").AsText() + " " + recipient.Get("email").AsText() +
                      " " + recipient.Get("telephone").AsText());
  }
  EXPECT_THAT(signers, ElementsAre("VK Per Planlegger per@ulvmark.invalid +47 (22) 33 44 55",
                                   "SE Kari Nordmann kari@skogeier.invalid 900 00 001"));

  const StringResult name = SilviCultureContractFilename(app_.env(), app_.state(), kJobId);
  EXPECT_EQ(name.Success, FileName());
}

TEST_F(SkogkulturContractTest, ADryRunDescribesAndSendsNothing) {
  StoreContract();
  const StringResult described = Send(true);
  EXPECT_EQ(described.Success, "");
  EXPECT_EQ(described.Failure,
            "Kjøper: Per Planlegger, e-post: per@ulvmark.invalid\n\n"
            "Selger: Kari Nordmann, e-post: kari@skogeier.invalid\n\n"
            "Filnavn: " +
                FileName());
  EXPECT_THAT(esign_.EnvelopeIds(), IsEmpty());
  // The dry run returns before the client is fetched, so the account isn't even asked for.
  EXPECT_EQ(app_.sync().server().RequestCount("GET /signer-login"), 0u);
}

TEST_F(SkogkulturContractTest, InStagingTheTestContactSignsForTheForestOwner) {
  StoreContract();
  // This text has no digits at all, which stops the contract outside staging. The same job goes
  // through below, because the owner's number is replaced before it is checked.
  Job({{"forestOwnerPhone", "ring meg"}});
  EXPECT_EQ(Send(true).Failure,
            "Kunne ikke klargjøre kontrakten for Verified. Skogeiers telefon må være et gyldig "
            "telefonnummer");

  app_.Update([](PlannerState& state) { state.release.SdEnv = "stg."; });
  const StringResult sent = Send();
  ASSERT_EQ(sent.Failure, "");
  const Value envelope = esign_.Envelope(esign_.EnvelopeIds().at(0));
  // The buyer is first in the list and the seller second.
  const Value& seller = envelope.Get("recipients").AsList().at(1);
  EXPECT_EQ(seller.Get("email").AsText(), "signering-test@ovra.invalid");
  EXPECT_EQ(seller.Get("telephone").AsText(), "+47 400 00 000");
  EXPECT_EQ(seller.Get("familyName").AsText(), "Test");
}

TEST_F(SkogkulturContractTest, EachFailureIsNamedBeforeAnythingIsSent) {
  // No contract is stored yet. Both entry points give the same reason, but only sending puts its
  // own sentence in front.
  EXPECT_EQ(Send().Failure, "Kunne ikke klargjøre kontrakten for Verified. mangler kontrakt");
  EXPECT_EQ(SilviCultureContractFilename(app_.env(), app_.state(), kJobId).Failure,
            "mangler kontrakt");
  StoreContract();

  struct Case {
    ValueMap job;
    std::string failure;
  };
  // Where a case has two faults, the expected text shows the order of the checks: with muniName
  // and forestOwnerName both gone, muniName is named, as the buyer's part is read first. A bad
  // e-mail and phone of one signer are reported together; "1234" is one digit short of the five
  // required.
  const std::vector<Case> cases = {
      {{{"plannerEmail", Value()}}, "plannerEmail missing"},
      {{{"plannerOrgName", Value()}}, "buyerOrgName missing"},
      {{{"muniName", Value()}, {"forestOwnerName", Value()}}, "muniName missing"},
      {{{"forestOwnerEmail", Value()}}, "forestOwnerEmail missing"},
      {{{"plannerEmail", ""}, {"plannerContactPhone", "1234"}},
       "Planleggers e-post mangler. Planleggers telefon må være et gyldig telefonnummer"},
      // The buyer is checked before the seller's fields are read.
      {{{"plannerContactPhone", "per@ulvmark.invalid"}, {"forestOwnerName", Value()}},
       "Planleggers telefon må være et telefonnummer, men ser ut som en e-postadresse"},
      {{{"forestOwnerEmail", "Kari <kari@skogeier.invalid>"}},
       "Skogeiers e-post må være en gyldig e-postadresse"},
  };
  for (const Case& c : cases) {
    Job(c.job);
    EXPECT_EQ(Send().Failure, "Kunne ikke klargjøre kontrakten for Verified. " + c.failure)
        << c.failure;
  }
  // Checked once after the loop: none of the failed cases may have left an envelope behind.
  EXPECT_THAT(esign_.EnvelopeIds(), IsEmpty());
  // Puts the usable job back, so that the failures below come from the servers and not from the
  // last case.
  Job({});

  // Now the contract is ready but the account is refused, and the message carries the reason from
  // each layer down to the status code.
  app_.sync().SetSignerLogin(std::nullopt);
  EXPECT_EQ(Send().Failure,
            "Tilkobling til Verified feilet. Klarte ikke koble til Verified 1: unexpected status "
            "code from gae endpoint 403");
  app_.sync().SetSignerLogin(standin::SyncServer::SignerLogin{std::string(Esigning::kUser),
                                                              std::string(Esigning::kPassword),
                                                              std::string(Esigning::kCompany)});
  // The login works again and the error arises only when the envelope is created, which gives the
  // third of the introductory texts.
  esign_.server().Inject(standin::Fault::WithStatus(500).On(Esigning::kCreateEnvelope));
  EXPECT_THAT(Send().Failure, ::testing::StartsWith("Kunne ikke sende kontrakten til Verified. "));
  EXPECT_THAT(esign_.EnvelopeIds(), IsEmpty());

  // An organisation without silviculture jobs has no contract to send.
  app_.Update([](PlannerState& state) { state.orgConfig = std::make_shared<pb::Config>(); });
  EXPECT_EQ(Send().Failure,
            "Kunne ikke klargjøre kontrakten for Verified. feature Skogkultur not configured");
}

TEST(SkogkulturContactChecks, AddressesAndPhoneNumbers) {
  struct Case {
    std::string email;
    std::string phone;
    std::string failure;  // Empty for none.
  };
  // The phone cases sit at the limits: 4 and 16 digits are refused, while "22 33 44 5x" has enough
  // digits but holds a letter. The number in another script passes thanks to the five ordinary
  // digits after it. Among the addresses, an unclosed bracket fails as a malformed domain, but
  // "[localhost]" fails because it has no dot.
  const std::vector<Case> cases = {
      {"per@ulvmark.no", "", ""},
      {"  per.planlegger+skog@ulvmark.no ", "+47 (22) 33 44 55", ""},
      {"per@ulvmark.no", "٢٢٣٣٤٤٥٥ 12345", ""},  // Digits of another script are allowed.
      {"Per <per@ulvmark.no>", "", "R e-post må være en gyldig e-postadresse"},
      {"per@[192.168.0.1]", "", ""},  // A domain written as a literal is an address too.
      // The domain is what follows the last "@": a quoted local part may hold one of its own.
      {"\"per@ulvmark.no\"@localhost", "", "R e-post må være en gyldig e-postadresse"},
      {"\"per@kontor\"@ulvmark.no", "", ""},
      {"per@localhost", "", "R e-post må være en gyldig e-postadresse"},
      {"per@[localhost]", "", "R e-post må være en gyldig e-postadresse"},
      {"per@[10.0.0.1", "", "R e-post må være en gyldig e-postadresse"},
      {"per@@ulvmark.no", "", "R e-post må være en gyldig e-postadresse"},
      {"per..p@ulvmark.no", "", "R e-post må være en gyldig e-postadresse"},
      {"per@ulvmark.no (kontor)", "", "R e-post må være en gyldig e-postadresse"},
      {"", "", "R e-post mangler"},
      {"per@ulvmark.no", "22 33 44 5x", "R telefon må være et gyldig telefonnummer"},
      {"per@ulvmark.no", "1234", "R telefon må være et gyldig telefonnummer"},
      {"per@ulvmark.no", "1234567890123456", "R telefon må være et gyldig telefonnummer"},
      {"per@ulvmark.no", "a@b",
       "R telefon må være et telefonnummer, men ser ut som en e-postadresse"},
      {"", "12", "R e-post mangler. R telefon må være et gyldig telefonnummer"},
  };
  for (const Case& c : cases) {
    // The role "R" stands at the start of each message, so the expected texts also show how the
    // label is put together from the role and the field.
    const Status checked = validateSkogkulturVerifiedRecipient("R", c.email, c.phone);
    EXPECT_EQ(checked ? "" : checked.error().text(), c.failure) << c.email << " " << c.phone;
  }
}

}  // namespace
}  // namespace ovra::planner
