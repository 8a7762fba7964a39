#include "planner/contracts/contracts.h"

#include <gmock/gmock.h>

#include <future>
#include <thread>

#include "base/cache/values.h"
#include "base/memorycache/cache.h"
#include "base/oqtime/device_location.h"
#include "base/oqtime/layout.h"
#include "base/settings/settings.h"
#include "base/text/strings.h"
#include "base/value/json.h"
#include "org/companies/registry.h"
#include "planner/contractmap/contractmap_test.h"
#include "planner/contracts/repair.h"
#include "planner/docnames/docnames.h"
#include "planner/localorders/store.h"
#include "schema/wire/wire.h"
#include "sync/attachments/local.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/cloudstorage/cloud_storage.h"
#include "testing/esigning/esigning.h"
#include "testing/pdf_generator/pdf_generator.h"
#include "testing/pdf_generator/pdf_tools.h"
#include "testing/planner/orders.h"
#include "testing/planner/planner.h"
#include "testing/planner_client/planner_client.h"

namespace ovra::planner {
namespace {

using standin::Esigning;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

constexpr char kHead[] = "head-1";
constexpr char kPdf[] = "%PDF-1.4 hogstavtale";
// Neither JSON nor a PDF, so it serves as a broken service answer, a broken stored contract and a
// broken appendix. It must hold no zero byte: the view is made from a literal, and its length
// would end there.
constexpr std::string_view kRandom = "\x0a\xff\xd8\x89PNG\x13\x37 tilfeldige byte \x01";

// Rows of the co-signer table; an empty e-mail drops the row.
std::string CoSignerRows(const std::vector<std::pair<std::string, std::string>>& rows) {
  std::vector<std::string> json;
  for (const auto& [name, email] : rows) {
    // The last digit of the phone is the number of rows already written, so it follows the place
    // in the input and counts rows without an e-mail too. With three rows the last gets "913 00
    // 002", even if the second is later dropped and the third becomes MU2.
    json.push_back(
        Sprintf(R"({"cells": [{"column": "name", "value": %q}, {"column": "email", "value": %q},)"
                R"( {"column": "phone", "value": "913 00 00%d"}]})",
                name, email, json.size()));
  }
  return R"({"rows": [)" + text::Join(json, ", ") + "]}";
}

// An order of Ulvmark numbered 2026, sold by Åse to the buyer Skogkjøp AS.
std::string Order(std::string more_head = "", std::string fields = "") {
  // `more_head` lands right after the last head field and so must begin with a comma, while
  // `fields` fills an empty object and must not. Tests also repeat a key in `more_head`, such as a
  // second "BuyerEMail", and count on the later value winning.
  return Sprintf(R"({"head": {
    "PurchaseHeadId": "head-1", "OrderNum": 2026, "MuniName": "Nord-Aurdal",
    "BuyerName": "Skogkjøp AS", "BuyerEMail": "kjoper@skogkjop.invalid",
    "BuyerContactName": "Kari Kjøper", "BuyerContactPhone": "22 33 44 55",
    "SellerName": "Åse Skogeier", "SellerEMail": "ase@skog.invalid",
    "SellerContactPhone": "+47 912 34 567"%s},
    "additionalFields": {%s}})",
                 more_head, fields);
}

class ContractsTest : public ::testing::Test {
 protected:
  ContractsTest() {
    fixture::UseOrders(app_);
    app_.app().servers().storage();
    app_.Update([&](PlannerState& state) {
      // The configurations are shared, so each change is made on a copy that then replaces the
      // pointer. Writing through the old pointer would alter a configuration that an earlier state
      // may still hold.
      auto config = std::make_shared<appconfig::Config>(*state.appConfig);
      config->SyncServerRoot = app_.sync().url();
      state.appConfig = std::move(config);
      // An empty value makes sends go to the order's real parties. With "stg." the seller and the
      // co-signers are replaced by a test identity, which would break most expected recipient
      // lists.
      state.release.SdEnv = "";
      state.memCache = std::make_shared<memorycache::Cache<std::string>>();
      auto trade = std::make_shared<standin::InMemoryPlannerClient>();
      trade->SetCachedToken(std::make_shared<standin::TradeToken>());
      state.sdClient = std::move(trade);
      auto org = std::make_shared<pb::Config>(*state.orgConfig);
      for (pb::ConfigSyncCollection& collection : *org->mutable_sync()->mutable_collections()) {
        // The uploads of the order feature go to this bucket, and the tests look for the stored
        // contract under the same name.
        if (collection.name() == fixture::kOrders) collection.set_attachmentsbucket("ordre-filer");
      }
      state.orgConfig = std::move(org);
    });
    app_.sync().SetSignerLogin(standin::SyncServer::SignerLogin{std::string(Esigning::kUser),
                                                                std::string(Esigning::kPassword),
                                                                std::string(Esigning::kCompany)});
    app_.Put(fixture::kOrders, kHead);
    app_.Update([&](PlannerState& state) {
      auto config = std::make_shared<appconfig::Config>(*state.appConfig);
      config->PdfGenerator = pdf_.url();
      state.appConfig = std::move(config);
      auto org = std::make_shared<pb::Config>(*state.orgConfig);
      pb::ConfigReport* report = org->add_reports();
      report->set_collection(fixture::kOrders);
      // The report ties the order collection to a template by its address. The template itself is
      // put on that server at the end of the constructor, before any test body can build a
      // contract.
      report->set_template_(app_.app().servers().config().url() + "/rapporter/kontrakt.html");
      state.orgConfig = std::move(org);
    });
    app_.app().servers().config().Put("rapporter/kontrakt.html", "<h1>Hogstavtale</h1>");
  }

  // An envelope with one document of that name, tagged "Skogsdrift", sent so many days from now.
  std::string AddEnvelope(std::string name, int days) {
    // Returned in the prefixed form that a send also gives. A larger `days` means a newer
    // envelope: one made with 5 counts as created 120 hours after the test clock's present time,
    // ahead of one made with 4.
    return "/envelopes/" +
           esign_.AddEnvelope(
               {.documents = {{.name = std::move(name), .tags = {"Skogsdrift"}}},
                .recipients = {{.email = "ase@skog.invalid", .label = "SE"}},
                .created = app_.app().clock().Now() + std::chrono::hours(24 * days)});
  }
  static std::string Id(std::string_view key) { return text::ReplaceAll(key, "/envelopes/", ""); }

  // Turns the answer into one line per candidate, in the order given, so that a single comparison
  // covers ranking, status and flags.
  std::vector<std::string> Candidates() {
    const ByteResult found = VerifiedContractRepairCandidates(env(), state(), kHead);
    EXPECT_EQ(found.Failure, "");
    const auto list = wire::Decode<pb::PBVerifiedContractRepairCandidates>(found.Bytes).value();
    std::vector<std::string> out;
    for (const auto& c : list.candidates()) {
      out.push_back(Sprintf("%s %s%s%s%s", c.envelopeid(), c.status(),
                            c.selectable() ? " selectable" : "", c.current() ? " current" : "",
                            c.recommended() ? " recommended" : ""));
    }
    return out;
  }

  PlannerEnv& env() { return app_.env(); }
  PlannerStatePtr state() { return app_.state(); }

  void StoreOrder(const std::string& json) {
    // An assertion that fails here ends this helper and not the test that called it; the test runs
    // on with whatever order was stored before.
    ASSERT_EQ(localorders::PersistPurchaseOrderLocally(env(), state(), kHead, json).Failure, "");
  }
  // Links the order to the envelope, as the app does after a send.
  void Link(std::string_view envelope, std::string fields = "") {
    // The order is written anew from the plain Order, so head changes from an earlier StoreOrder
    // are lost. Extra fields are joined in front of the envelope id, which is why they need a
    // comma after them.
    if (!fields.empty()) fields += ", ";
    StoreOrder(Order("", fields + Sprintf(R"("verifiedContractEnvelopeKey": %q)", envelope)));
  }

  StringResult Send(bool test_run = false) {
    return SendContractToVerified(env(), state(), kPdf, kHead, test_run);
  }

  // Label, name, e-mail and telephone of each recipient of the envelope.
  std::vector<std::string> Recipients(std::string_view key) {
    std::vector<std::string> out;
    // The id is accepted with or without its prefix, as the replacement leaves a bare id
    // unchanged.
    const Value envelope = esign_.Envelope(text::ReplaceAll(key, "/envelopes/", ""));
    for (const Value& r : envelope.Get("recipients").AsList()) {
      out.push_back(r.Get("role").Get("label").AsText() + " " + r.Get("givenName").AsText() + " " +
                    r.Get("familyName").AsText() + " " + r.Get("email").AsText() + " " +
                    r.Get("telephone").AsText());
    }
    return out;
  }

  std::string ContractName() { return ContractFileName(env(), state(), kHead); }

  standin::PdfGenerator pdf_;
  fixture::PlannerApp app_;
  Esigning esign_{app_.app().clock()};
  const ScopedSettings settings_{[&](Settings& s) {
    s.Documents.Esigning = esign_.url();
    s.Servers.OqAuthPrefix = "hello";
    s.Servers.OqAuthKey = "6B6c316e";
    // Outside production this address stands in for those of the seller and the co-signers; the
    // test that blanks it expects the send to be refused.
    s.Planner.StagingContactEmail = "signering-test@ovra.invalid";
  }};
};

TEST_F(ContractsTest, ASendReachesBuyerSellerAndCoSignersWithTheOrdersTags) {
  // The repeated keys blank the buyer's and the seller's own addresses to force both fallbacks.
  // The middle co-signer has no address and is dropped, and the last has no name and gets one made
  // from its number.
  StoreOrder(Order(
      R"(, "BuyerEMail": "", "SellerEMail": "", "SellerContactEMail": "kontakt@skog.invalid")",
      R"("coSigners": )" + CoSignerRows({{"Kari Medeier", "kari@medeier.invalid"},
                                         {"Uten Adresse", ""},
                                         {"", "ola@medeier.invalid"}})));
  const StringResult sent = Send();
  ASSERT_EQ(sent.Failure, "");
  ASSERT_THAT(esign_.EnvelopeIds(), SizeIs(1));
  EXPECT_EQ(sent.Success, "/envelopes/" + esign_.EnvelopeIds()[0]);
  // The buyer without an address is sent with the user's; the seller with the contact's.
  EXPECT_THAT(Recipients(sent.Success),
              ElementsAre("VK Skogkjøp AS kari@ulvmark.no +4722334455",
                          "SE Åse Skogeier kontakt@skog.invalid +4791234567",
                          "MU1 Kari Medeier kari@medeier.invalid +4791300000",
                          "MU2 Medunderskriver 2 ola@medeier.invalid +4791300002"));
  const Value document = esign_.Envelope(esign_.EnvelopeIds()[0]).Get("documents").AsList().at(0);
  EXPECT_EQ(document.Get("name").AsText(), ContractName());
  EXPECT_THAT(ContractName(), HasSubstr("AVTALE_HOGST__2026__"));
  // Compared as JSON text, so the order of the tags counts: buyer, municipality, the buyer's
  // contact, and then the fixed tag.
  EXPECT_EQ(ToJson(document.Get("tags")).value(),
            R"(["Skogkjøp AS","Nord-Aurdal","Kari Kjøper","Skogsdrift"])");
  EXPECT_THAT(esign_.UploadedPdfs(esign_.EnvelopeIds()[0]), ElementsAre(kPdf));
}

TEST_F(ContractsTest, OutsideProductionSellerAndCoSignersGetTheTestIdentity) {
  // The state is read when the send runs, so switching the environment after the fixture is built
  // is enough.
  app_.Update([](PlannerState& state) { state.release.SdEnv = "stg."; });
  StoreOrder(
      Order("", R"("coSigners": )" + CoSignerRows({{"Kari Medeier", "kari@medeier.invalid"}})));
  const StringResult sent = Send();
  ASSERT_EQ(sent.Failure, "");
  // The buyer keeps the name and address from the order even here. For the others the name and the
  // e-mail are exchanged, but the phone numbers are still those of the order.
  EXPECT_THAT(Recipients(sent.Success),
              ElementsAre("VK Skogkjøp AS kjoper@skogkjop.invalid +4722334455",
                          "SE Test Bruker signering-test@ovra.invalid +4791234567",
                          "MU1 Test Medunderskriver 1 signering-test@ovra.invalid +4791300000"));

  // Without a test address nobody would be asked: the send is refused.
  const ScopedSettings unset([](Settings& s) { s.Planner.StagingContactEmail = ""; });
  EXPECT_EQ(Send().Failure,
            "Mangler selgers e-post. the setting planner.stagingContactEmail is not set");
  // The one envelope is from the first send; the refused one added none.
  EXPECT_THAT(esign_.EnvelopeIds(), SizeIs(1));
}

TEST_F(ContractsTest, ATestRunDescribesTheSendAndCreatesNoEnvelope) {
  StoreOrder(Order());
  // A test run answers through the failure text and leaves `Success` empty, so a caller must know
  // it asked for one before treating the text as an error.
  const StringResult described = Send(true);
  EXPECT_EQ(described.Success, "");
  EXPECT_EQ(described.Failure,
            "Kjøper: Skogkjøp AS, e-post: kjoper@skogkjop.invalid\n\n"
            "Selger: Åse Skogeier, e-post: ase@skog.invalid\n\n"
            "Medunderskrivere:\n(ingen)\n\n"
            "Dokumenter: \n" +
                ContractName());
  EXPECT_THAT(esign_.EnvelopeIds(), IsEmpty());
}

TEST_F(ContractsTest, TheSilvicultureContractGoesSecondOrIsLeftOutAndTheUserTold) {
  StoreOrder(Order("", R"("includeSkogkulturContract": true, "skogkulturGlobalId": "job-9")"));
  // Taking the events also empties the list, so each call gives the messages that came since the
  // last.
  const auto user_messages = [&] {
    std::vector<std::string> messages;
    for (const pb::PBCallback& event : app_.events().Take()) {
      if (event.has_usermessage()) messages.push_back(event.usermessage().message());
    }
    return messages;
  };
  // Throws away whatever storing the order may have reported, so that the checks below see the
  // messages of the sends alone.
  user_messages();

  // The job has no stored contract yet: the harvest contract goes alone.
  const StringResult alone = Send();
  // A silviculture contract that cannot be found does not stop the harvest contract: the send
  // succeeds, and the loss is told in a user message instead of in `Failure`.
  ASSERT_EQ(alone.Failure, "");
  EXPECT_THAT(esign_.UploadedPdfs(esign_.EnvelopeIds().at(0)), ElementsAre(kPdf));
  EXPECT_THAT(user_messages(), ElementsAre("Skogkulturkontrakten kom ikke med i signeringen"));

  // Once the job of Kari Nordmann has its contract, it is the envelope's second document, under
  // its own name and tags, and the signers are still those of the harvest contract.
  app_.app().Open(fixture::kJobs, {{"plannerEmail"},
                                   {"plannerContactName"},
                                   {"plannerOrgName"},
                                   {"plannerContactPhone"},
                                   {"forestOwnerEmail"},
                                   {"forestOwnerPhone"}});
  // The job has an e-mail and a phone for both the planner and the forest owner, all different
  // from the order's. Should the signers be taken from the job by mistake, the recipients at the
  // end would show it.
  app_.Put(fixture::kJobs, "job-9",
           {{"plannerEmail", "per@ulvmark.invalid"},
            {"plannerContactName", "Per Planlegger"},
            {"plannerOrgName", "Ulvmark"},
            {"plannerContactPhone", "+47 22 33 44 55"},
            {"muniName", "Elverum"},
            {"forestOwnerEmail", "kari@skogeier.invalid"},
            {"forestOwnerName", "Kari Nordmann"},
            {"forestOwnerPhone", "900 00 001"}});
  constexpr char kSilviculture[] = "%PDF-1.4 skogkulturavtale";
  // This attachment of the job is what the second send picks up; its bytes differ from kPdf so
  // that the order of the two uploads can be told.
  ASSERT_OK(syncattachments::CreateAttachment(app_.app().dbs(), fixture::kJobs, "job-9",
                                              "skogeierkontrakt.pdf", kSilviculture));
  const StringResult both = Send();
  ASSERT_EQ(both.Failure, "");
  ASSERT_THAT(esign_.EnvelopeIds(), SizeIs(2));
  EXPECT_THAT(user_messages(), IsEmpty());
  const std::string id = Id(both.Success);
  EXPECT_THAT(esign_.UploadedPdfs(id), ElementsAre(kPdf, kSilviculture));
  const Value envelope = esign_.Envelope(id);
  const ValueList& documents = envelope.Get("documents").AsList();
  ASSERT_THAT(documents, SizeIs(2));
  EXPECT_EQ(documents[0].Get("name").AsText(), ContractName());
  // The owner's name is put in capitals with an underscore for the blank. The layout text is a
  // pattern for year, month and day without separators, so 3 February 2026 gives "20260203".
  EXPECT_EQ(documents[1].Get("name").AsText(),
            "AVTALE_SK__KARI_NORDMANN__" +
                oqtime::Format(DocumentTime(*state()), "20060102", oqtime::DeviceLocation()) +
                ".pdf");
  EXPECT_THAT(ToJson(documents[1].Get("tags")).value(), HasSubstr(R"("Skogkultur")"));
  EXPECT_THAT(Recipients(both.Success),
              ElementsAre("VK Skogkjøp AS kjoper@skogkjop.invalid +4722334455",
                          "SE Åse Skogeier ase@skog.invalid +4791234567"));
}

TEST_F(ContractsTest, MissingPartiesAreRefusedBeforeAnythingIsSent) {
  // Each text must match the order's JSON to the letter, its comma included. If it did not,
  // nothing would be removed and the complete order would be sent; if the comma stayed behind, the
  // JSON would be broken.
  const struct {
    std::string head;
    std::string failure;
  } cases[] = {
      {R"("BuyerName": "Skogkjøp AS",)", "Mangler kjøpers navn"},
      {R"("SellerName": "Åse Skogeier",)", "Mangler selgers navn"},
      {R"("SellerEMail": "ase@skog.invalid",)", "Mangler selgers e-post"},
  };
  for (const auto& c : cases) {
    StoreOrder(text::ReplaceAll(Order(), c.head, ""));
    EXPECT_EQ(Send().Failure, c.failure) << c.head;
  }
  // A buyer without an address, sent by a user without one, would never be asked to sign.
  app_.Update([](PlannerState& state) { state.email = ""; });
  // Both sources of the buyer's address are now empty: the order's own, and the user's, which a
  // send otherwise falls back on.
  StoreOrder(Order(R"(, "BuyerEMail": "")"));
  EXPECT_EQ(Send().Failure, "Mangler kjøpers e-post");
  EXPECT_THAT(esign_.EnvelopeIds(), IsEmpty());
}

TEST_F(ContractsTest, TwoSendsAtOnceGiveOneEnvelope) {
  StoreOrder(Order());
  // The first send waits in the service while the second starts.
  esign_.server().Inject(standin::Fault::Stall().On(Esigning::kCreateEnvelope).Once());
  auto first = std::async(std::launch::async, [&] { return Send(); });
  // Waiting here makes sure that the first send holds the order's guard before the second begins.
  // Without it the second could come first and take the stall itself.
  esign_.server().AwaitStalled();
  // The guard refuses at once instead of queueing; a second send that waited for the first would
  // hang here, since the first is released afterwards.
  EXPECT_EQ(Send().Failure, "Kontrakt allerde på vei");
  // The release has to come before `get`, which waits for the first send to end.
  esign_.server().ReleaseStalled();
  EXPECT_EQ(first.get().Failure, "");
  EXPECT_THAT(esign_.EnvelopeIds(), SizeIs(1));
}

TEST_F(ContractsTest, AnOpenEnvelopeRefusesChangesUntilWithdrawn) {
  StoreOrder(Order());
  const StringResult sent = Send();
  ASSERT_EQ(sent.Failure, "");
  // Until the order holds the id, nothing in it tells the library of the envelope, so the refusals
  // below depend on this step.
  Link(sent.Success);
  const std::string refused = "Kontrakten er sendt til signering. Trekk den tilbake først.";

  EXPECT_EQ(Send().Failure, refused);
  // An empty watermark asks for the final contract, which is the kind that an open envelope
  // blocks.
  EXPECT_EQ(CreateContractForHeadID(env(), state(), kHead, "", false).Failure, refused);
  EXPECT_THAT(esign_.EnvelopeIds(), SizeIs(1));

  // Withdrawn unsigned, the envelope is aborted; the order still holds its id, so a send is
  // refused as signed (aborted) until the link is removed.
  ASSERT_TRUE(AbortSigningContractForEnvelopeID(env(), state(), sent.Success).Success);
  EXPECT_TRUE(esign_.Envelope(esign_.EnvelopeIds()[0]).Get("aborted").AsBool());
  EXPECT_EQ(WhoSignedEnvelope(env(), state(), sent.Success).Bytes, R"(["aborted"])");
  EXPECT_EQ(Send().Failure, "Kontrakten er allerede signert");
  // Rules out just the refusal for an open envelope; how the build ends otherwise is not settled
  // here.
  EXPECT_NE(CreateContractForHeadID(env(), state(), kHead, "", false).Failure, refused);
  // Storing the plain order drops the envelope id, and with it the reason for refusing, so the
  // next send makes a second envelope.
  StoreOrder(Order());
  EXPECT_EQ(Send().Failure, "");
  EXPECT_THAT(esign_.EnvelopeIds(), SizeIs(2));
}

TEST_F(ContractsTest, WithdrawingASignedEnvelopeTagsItOutdated) {
  StoreOrder(Order());
  const StringResult sent = Send();
  ASSERT_EQ(sent.Failure, "");
  const std::string id = esign_.EnvelopeIds()[0];
  // Recipients count from 0 in the order they were sent, buyer first and then seller, so 1 is the
  // seller, as the "SE" below confirms.
  esign_.Sign(id, 1, app_.app().clock().Now());
  // The memo answers for the envelope as it was ...
  EXPECT_EQ(WhoSignedEnvelope(env(), state(), sent.Success).Bytes, R"(["SE"])");
  ASSERT_TRUE(AbortSigningContractForEnvelopeID(env(), state(), sent.Success).Success);
  EXPECT_FALSE(esign_.Envelope(id).Get("aborted").AsBool());
  // The new tag is added behind the existing ones, which must survive.
  EXPECT_EQ(ToJson(esign_.Envelope(id).Get("documents").AsList().at(0).Get("tags")).value(),
            R"(["Skogkjøp AS","Nord-Aurdal","Kari Kjøper","Skogsdrift","Utdatert"])");
  // ... until the withdrawal drops it.
  EXPECT_EQ(WhoSignedEnvelope(env(), state(), sent.Success).Bytes, R"(["aborted"])");

  // An outdated envelope no longer holds the contract back.
  Link(sent.Success);
  // The refusal is no longer the one for an open envelope. The link still stands and the envelope
  // counts as finished, so the send stops on that instead.
  EXPECT_EQ(Send().Failure, "Kontrakten er allerede signert");

  // Tagging that fails still withdraws.
  esign_.server().Inject(standin::Fault::WithStatus(500).On(Esigning::kTagDocument));
  // The fault has no limit on its use, so every attempt at tagging fails, and the withdrawal still
  // reports success.
  EXPECT_TRUE(AbortSigningContractForEnvelopeID(env(), state(), sent.Success).Success);
}

// Not knowing who signed, a withdrawal leaves the envelope alone: the seller may have signed it.
TEST_F(ContractsTest, AWithdrawalThatCannotTellWhoSignedChangesNothing) {
  StoreOrder(Order());
  const StringResult sent = Send();
  ASSERT_EQ(sent.Failure, "");
  const std::string id = esign_.EnvelopeIds()[0];
  esign_.Sign(id, 1, app_.app().clock().Now());
  const auto tags = [&] {
    return ToJson(esign_.Envelope(id).Get("documents").AsList().at(0).Get("tags")).value();
  };
  // Taken before any fault, as the measure for each round below.
  const std::string untouched = tags();

  // A failed read tells nothing of who signed, nor does an answer that holds no envelope.
  for (const std::string_view answer : {"", "null", "{}"}) {
    SCOPED_TRACE(answer);
    // The empty text stands for a 503, while the two others arrive as good answers with status 200
    // and useless content. Each fault hits one read and is then used up, so the next round, and
    // the last attempt after the loop, do not meet an old one.
    esign_.server().Inject((answer.empty() ? standin::Fault::WithStatus(503)
                                           : standin::Fault::WithStatus(200, std::string(answer)))
                               .On(Esigning::kGetEnvelope)
                               .Once());
    const BoolResult failed = AbortSigningContractForEnvelopeID(env(), state(), sent.Success);
    EXPECT_FALSE(failed.Success);
    // The text ends in a blank because the cause follows it. Had the unknown been taken as "nobody
    // signed", the envelope with the seller's signature would have been aborted.
    EXPECT_THAT(failed.Failure, HasSubstr("Klarte ikke sjekke om kontrakten har blitt signert. "));
    EXPECT_FALSE(esign_.Envelope(id).Get("aborted").AsBool());
    EXPECT_EQ(tags(), untouched);
  }

  // Tried again once the service answers, the signed envelope is marked outdated.
  ASSERT_TRUE(AbortSigningContractForEnvelopeID(env(), state(), sent.Success).Success);
  EXPECT_FALSE(esign_.Envelope(id).Get("aborted").AsBool());
  EXPECT_THAT(tags(), HasSubstr(R"("Utdatert")"));
}

// A who-signed call while the withdrawal runs keeps no answer that outlives it.
TEST_F(ContractsTest, AWithdrawalLeavesNoMemoOfTheEnvelopeAsItWas) {
  StoreOrder(Order());
  const StringResult sent = Send();
  ASSERT_EQ(sent.Failure, "");
  esign_.server().Inject(standin::Fault::Stall().On(Esigning::kAbort).Once());
  auto withdrawn = std::async(std::launch::async, [&] {
    return AbortSigningContractForEnvelopeID(env(), state(), sent.Success);
  });
  esign_.server().AwaitStalled();
  // The abort is held back in the service, so this reading truthfully finds nobody signed and
  // nothing aborted. It could also put that answer in the memo.
  EXPECT_EQ(WhoSignedEnvelope(env(), state(), sent.Success).Bytes, "[]");
  esign_.server().ReleaseStalled();
  ASSERT_TRUE(withdrawn.get().Success);
  // Clearing the memo before the abort alone would not pass: the reading above would have filled
  // it again, and "[]" would come back here.
  EXPECT_EQ(WhoSignedEnvelope(env(), state(), sent.Success).Bytes, R"(["aborted"])");
}

TEST_F(ContractsTest, AThirdWhoSignedCallBeyondTheLimitIsRefused) {
  app_.Update([](PlannerState& state) {
    auto config = std::make_shared<appconfig::Config>(*state.appConfig);
    // Two slots, so that two held readings use up the limit and a third call has none left.
    config->NumConcurrentVerifiedCalls = 2;
    state.appConfig = std::move(config);
  });
  const std::string a = "/envelopes/" + esign_.AddEnvelope({});
  const std::string b = "/envelopes/" + esign_.AddEnvelope({});
  const std::string c = "/envelopes/" + esign_.AddEnvelope({});
  ASSERT_EQ(WhoSignedEnvelope(env(), state(), c).Failure, "");  // Now in the memo.

  // From here on readings stay in the service until let go. The envelope for the memo therefore
  // had to be read before this line.
  esign_.HoldEnvelopeReads(true);
  auto first = std::async(std::launch::async, [&] { return WhoSignedEnvelope(env(), state(), a); });
  auto second =
      std::async(std::launch::async, [&] { return WhoSignedEnvelope(env(), state(), b); });
  // Both slots must be taken before the third call. Starting the threads is not enough, as neither
  // may have reached the service yet.
  while (esign_.EnvelopeReadsInFlight() < 2)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The id is the one the second call is already reading, and it is refused all the same: a call
  // does not join a running one for the same envelope.
  EXPECT_EQ(WhoSignedEnvelope(env(), state(), b).Failure,
            "For mange samtidige forespørsler mot Verified");
  EXPECT_EQ(WhoSignedEnvelope(env(), state(), c).Bytes, "[]");  // A memo hit is answered.
  esign_.HoldEnvelopeReads(false);
  EXPECT_EQ(first.get().Bytes, "[]");
  EXPECT_EQ(second.get().Bytes, "[]");
  // Finished calls give their slots back, so the count returns to zero.
  EXPECT_EQ(env().whoSignedCalls().InFlight(), 0);
  // An empty id gets its own failure text, unlike that of a service that cannot be read.
  EXPECT_EQ(WhoSignedEnvelope(env(), state(), "").Failure, "Ugyldig envelopeID");
}

// An envelope answer that holds no envelope says nothing of one still out for signing.
TEST_F(ContractsTest, AnEmptyEnvelopeAnswerSendsNoSecondContract) {
  StoreOrder(Order());
  const StringResult sent = Send();
  ASSERT_EQ(sent.Failure, "");
  Link(sent.Success);
  // The check made before a send reads through this operation, not the one that a withdrawal uses.
  // Taking "null" as an envelope that is gone would let the send go ahead and leave two contracts
  // out for signing.
  esign_.server().Inject(standin::Fault::WithStatus(200, "null").On(Esigning::kQueryOne));
  EXPECT_THAT(Send().Failure, HasSubstr("Klarte ikke sjekke om kontrakten har blitt signert"));
  EXPECT_THAT(esign_.EnvelopeIds(), SizeIs(1));
}

TEST_F(ContractsTest, RandomBytesAsEnvelopeAnswerFailClearly) {
  StoreOrder(Order());
  const StringResult sent = Send();
  ASSERT_EQ(sent.Failure, "");
  Link(sent.Success);
  // The who-signed call and the send read the envelope through different operations, so both are
  // made to answer with garbage.
  esign_.server().Inject(
      standin::Fault::WithStatus(200, std::string(kRandom)).On(Esigning::kGetEnvelope));
  esign_.server().Inject(
      standin::Fault::WithStatus(200, std::string(kRandom)).On(Esigning::kQueryOne));
  {
    // The log has its lines; nothing else writes to standard error.
    const fixture::LogCapture log;
    ::testing::internal::CaptureStderr();
    EXPECT_THAT(WhoSignedEnvelope(env(), state(), sent.Success).Failure,
                HasSubstr("Klarte ikke sjekke om kontrakten har blitt signert"));
    EXPECT_THAT(Send().Failure, HasSubstr("Klarte ikke sjekke om kontrakten har blitt signert"));
    // Fetching the text also ends the capture, so it has to follow both calls and stay in this
    // block.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_THAT(log.Text(), HasSubstr("WARN Klarte ikke sjekke om kontrakten har blitt signert"));
  }
  EXPECT_THAT(esign_.EnvelopeIds(), SizeIs(1));
}

TEST_F(ContractsTest, RepairRanksTheOrdersEnvelopesAndRecommendsTheFirst) {
  const std::string waiting = AddEnvelope("AVTALE_HOGST__2026__Åse__20260101.pdf", 1);
  const std::string signed_ = AddEnvelope("AVTALE_HOGST__2026__Åse__20260102.pdf", 2);
  const std::string outdated = AddEnvelope("AVTALE_HOGST__2026__Åse__20260103.pdf", 3);
  const std::string bounced = AddEnvelope("AVTALE_HOGST__2026__Åse__20260104.pdf", 4);
  // Another order's contract, dated in 2026 and newest of all.
  const std::string other = AddEnvelope("AVTALE_HOGST__2027__Per__20260105.pdf", 5);
  // The statuses are set so that age and rank disagree: the finished envelope is from day 2, the
  // open one from day 1 and the bounced one from day 4.
  esign_.SetFlag(Id(signed_), "completed", true);
  esign_.TagDocument(Id(outdated), 0, "Utdatert");
  esign_.Bounce(Id(bounced), 0);
  Link(waiting);

  // Status decides before age. The bounced envelope of day 4 comes after the open one of day 1,
  // and the outdated one comes last. The contract of order 2027 is left out although "2026" is
  // part of its date. The recommended envelope need not be the linked one.
  EXPECT_THAT(Candidates(), ElementsAre(signed_ + " Ferdig signert selectable recommended",
                                        waiting + " Venter på signering selectable current",
                                        bounced + " E-post avvist", outdated + " Avbrutt"));

  const auto validate = [&](std::string_view chosen) {
    return ValidateVerifiedContractRepair(env(), state(), kHead, chosen);
  };
  // The repair checks the chosen envelope again by itself, so an id that was never among the
  // candidates is refused too.
  EXPECT_EQ(validate(other).Failure,
            "Klarte ikke kontrollere kontrakten i Verified. kontrakten tilhører ikke denne ordren");
  EXPECT_EQ(validate(outdated).Failure,
            "Klarte ikke kontrollere kontrakten i Verified. kontrakten kan ikke kobles til fordi "
            "status er avbrutt");
  EXPECT_EQ(validate("").Failure,
            "Klarte ikke kontrollere kontrakten i Verified. mangler kontraktkobling");
  const ByteResult chosen = validate(signed_);
  ASSERT_EQ(chosen.Failure, "");
  EXPECT_TRUE(wire::Decode<pb::PBVerifiedContractRepairCandidate>(chosen.Bytes)->signed_());

  // The newest envelope with the order's own document, not the other order's dated 2026.
  EXPECT_EQ(EnvelopeIdForOrderNum(env(), state(), 2026).Success, bounced);
  EXPECT_EQ(EnvelopeIdForOrderNum(env(), state(), 2027).Success, other);
  EXPECT_EQ(EnvelopeIdForOrderNum(env(), state(), 31).Failure,
            "Ingen kontrakter funnet med ordrenummer 31");

  // When none may be linked, none is recommended.
  esign_.SetFlag(Id(signed_), "aborted", true);
  // With these two gone, the bounced and the outdated envelopes are left, and neither could be
  // selected before.
  esign_.SetFlag(Id(waiting), "trashed", true);
  for (const std::string& c : Candidates())
    EXPECT_THAT(c, ::testing::Not(HasSubstr("recommended")));

  // The later key wins, so the order's number becomes 0, which counts as having none. Both repair
  // calls then fail for that reason, even for an envelope that was accepted above.
  StoreOrder(Order(R"(, "OrderNum": 0)"));
  EXPECT_EQ(VerifiedContractRepairCandidates(env(), state(), kHead).Failure,
            "Søket etter kontrakter i Verified feilet. mangler ordrenummer");
  EXPECT_EQ(validate(signed_).Failure, "Mangler ordrenummer");
}

TEST_F(ContractsTest, TheEnvelopeOfAnOrderNumberIsFoundBehindNewerContractsThatHoldTheNumber) {
  const std::string own = AddEnvelope("AVTALE_HOGST__2026__Åse__20260101.pdf", 1);
  // Newer contracts of other orders whose names hold 2026 in their dates or numbers, more than
  // one search answers at once.
  for (int i = 0; i < 25; ++i) {
    // The first name is "AVTALE_HOGST__12026__Per__20260201.pdf" and the last
    // "AVTALE_HOGST__12050__Per__20260225.pdf". All their dates begin with 2026, and the number
    // 12026 ends in it. They are created on days 2 to 26, so each is newer than the order's own
    // contract of day 1.
    AddEnvelope(Sprintf("AVTALE_HOGST__%d__Per__2026%04d.pdf", 12026 + i, 201 + i), 2 + i);
  }
  EXPECT_EQ(EnvelopeIdForOrderNum(env(), state(), 2026).Success, own);
  // A contract named in the earlier form is found too, and the newest of both wins.
  const std::string earlier = AddEnvelope("Hogstavtale - 2026 - Åse Skogeier.pdf", 40);
  EXPECT_EQ(EnvelopeIdForOrderNum(env(), state(), 2026).Success, earlier);
}

TEST_F(ContractsTest, AWatermarkedBuildIsReturnedAndWritesNothing) {
  app_.Open("UMRireroro");
  StoreOrder(Order());
  const ByteResult draft = CreateContractForHeadID(env(), state(), kHead, "UTKAST", false);
  ASSERT_EQ(draft.Failure, "");
  EXPECT_OK(standin::QpdfCheck(draft.Bytes));
  EXPECT_THAT(standin::PdfToText(draft.Bytes).value(), HasSubstr("Hogstavtale"));
  // A draft must leave no trace in the store, or a later reading would hand out a watermarked text
  // as the final contract.
  EXPECT_EQ(cache::BytesFromCache(*state()->cacheServer, "contractPdfKey head-1").value(),
            std::nullopt);
  EXPECT_EQ(ContractForHeadID(env(), state(), kHead).Bytes, "");

  const ByteResult html = CreateContractForHeadID(env(), state(), kHead, "UTKAST", true);
  ASSERT_EQ(html.Failure, "");
  EXPECT_THAT(html.Bytes, HasSubstr("<h1>Hogstavtale"));
}

TEST_F(ContractsTest, AnAppendixIsForContractorsAndMergesAfterTheContract) {
  StoreOrder(Order());
  // The appendix is empty here too, yet the company is what gets refused. The checks run in the
  // order company, appendix, stored contract, and the next two refusals show the rest of it.
  EXPECT_EQ(AddContractAppendix(env(), state(), kHead, "").Failure,
            "Vedlegg er kun tilgjengelig for entreprenørselskaper");
  app_.Update([](PlannerState& state) { state.orgNum = companies::ContractorB().orgnum(); });
  StoreOrder(Order());  // In the contractor's list of orders.
  EXPECT_EQ(AddContractAppendix(env(), state(), kHead, "").Failure, "Ingen vedleggsdata mottatt");
  const std::string appendix = standin::LinesToPdf(standin::HtmlToLines("<p>Vedlegg</p>"));
  EXPECT_EQ(AddContractAppendix(env(), state(), kHead, appendix).Failure,
            "Fant ingen kontrakt å legge til vedlegg til. Opprett kontrakt først.");

  // Random bytes as the stored contract: a clear failure, and the entry stays as it was.
  ASSERT_OK(cache::BytesToCache(*state()->cacheServer, "contractPdfKey head-1", kRandom));
  {
    // The PDF toolkit's own complaints stay off standard error.
    const fixture::LogCapture log;
    ::testing::internal::CaptureStderr();
    // In this call the stored contract is the broken part; in the next one both parts are.
    EXPECT_THAT(AddContractAppendix(env(), state(), kHead, appendix).Failure,
                HasSubstr("Klarte ikke slå sammen kontrakt og vedlegg. "));
    EXPECT_THAT(AddContractAppendix(env(), state(), kHead, kRandom).Failure,
                HasSubstr("Klarte ikke slå sammen kontrakt og vedlegg. "));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  }
  // A merge that fails must not write anything back over the stored contract.
  EXPECT_EQ(cache::BytesFromCache(*state()->cacheServer, "contractPdfKey head-1").value(),
            std::string(kRandom));

  ASSERT_OK(cache::BytesToCache(*state()->cacheServer, "contractPdfKey head-1",
                                standin::LinesToPdf(standin::HtmlToLines("<p>Kontrakt</p>"))));
  ASSERT_EQ(AddContractAppendix(env(), state(), kHead, appendix).Failure, "");
  // The attachment is named by its day, so the second merge gets a file of its own beside the
  // first.
  app_.app().clock().Advance(std::chrono::hours(24));  // The next day's file.
  const ByteResult twice = AddContractAppendix(env(), state(), kHead, appendix);
  ASSERT_EQ(twice.Failure, "");
  EXPECT_OK(standin::QpdfCheck(twice.Bytes));
  const std::string text = standin::PdfToText(twice.Bytes).value();
  EXPECT_LT(text.find("Kontrakt"), text.find("Vedlegg"));
  // The first and the last place of the word differ, so it occurs at least twice: the second merge
  // was built on the result of the first and not on the bare contract.
  EXPECT_NE(text.find("Vedlegg"), text.rfind("Vedlegg"));
  // The bucket holds it, and the reading gives it back.
  const ByteResult read = ContractForHeadID(env(), state(), kHead);
  EXPECT_EQ(read.Failure, "");
  EXPECT_EQ(read.Bytes, twice.Bytes);

  // While the contract is out for signing, no appendix is added.
  const StringResult sent = Send();
  ASSERT_EQ(sent.Failure, "");
  // Being sent is not enough to block an appendix; the order has to hold the envelope's id.
  Link(sent.Success);
  EXPECT_EQ(AddContractAppendix(env(), state(), kHead, appendix).Failure,
            "Kontrakten er sendt til signering. Trekk den tilbake først.");
}

// Both merges of one day are stored under that day's name; the reading gives the later back.
TEST_F(ContractsTest, TheSecondAppendixOfADayIsTheContractReadBack) {
  // Set before the order is stored, because the local list of orders belongs to the organisation
  // number.
  app_.Update([](PlannerState& state) { state.orgNum = companies::ContractorB().orgnum(); });
  StoreOrder(Order());
  ASSERT_OK(cache::BytesToCache(*state()->cacheServer, "contractPdfKey head-1",
                                standin::LinesToPdf(standin::HtmlToLines("<p>Kontrakt</p>"))));
  const ByteResult first = AddContractAppendix(
      env(), state(), kHead, standin::LinesToPdf(standin::HtmlToLines("<p>Vedlegg en</p>")));
  ASSERT_EQ(first.Failure, "");
  const ByteResult second = AddContractAppendix(
      env(), state(), kHead, standin::LinesToPdf(standin::HtmlToLines("<p>Vedlegg to</p>")));
  ASSERT_EQ(second.Failure, "");
  // If the two merges were equal, the comparison at the end could not tell which of them was read
  // back.
  ASSERT_NE(second.Bytes, first.Bytes);

  const ByteResult read = ContractForHeadID(env(), state(), kHead);
  EXPECT_EQ(read.Failure, "");
  EXPECT_EQ(read.Bytes, second.Bytes);
  const std::string text = standin::PdfToText(read.Bytes).value();
  EXPECT_LT(text.find("Vedlegg en"), text.find("Vedlegg to"));
}

// A contract whose upload failed is the one read back, not the older one in the bucket; the next
// reading that reaches the bucket sends it there.
TEST_F(ContractsTest, AContractThatIsNotUploadedYetIsNotReplacedByTheBucketsOlderOne) {
  app_.Update([](PlannerState& state) { state.orgNum = companies::ContractorB().orgnum(); });
  StoreOrder(Order());
  ASSERT_OK(cache::BytesToCache(*state()->cacheServer, "contractPdfKey head-1",
                                standin::LinesToPdf(standin::HtmlToLines("<p>Kontrakt</p>"))));
  const ByteResult uploaded = AddContractAppendix(
      env(), state(), kHead, standin::LinesToPdf(standin::HtmlToLines("<p>Vedlegg en</p>")));
  ASSERT_EQ(uploaded.Failure, "");

  standin::HttpServer& bucket = app_.app().servers().storage().server();
  // Uploads alone fail, and go on failing until the faults are cleared. Readings still reach the
  // bucket and find the older contract there, which is the one that must not win.
  bucket.Inject(standin::Fault::WithStatus(503).On(standin::CloudStorage::kUpload));
  std::string newest;
  for (const int days :
       {0, 1}) {  // Under the name of the bucket's copy, and under a name of its own.
    // The first round adds 0 hours and keeps the name of the bucket's copy. The second adds 24 and
    // so gives a new name that the bucket does not have.
    app_.app().clock().Advance(std::chrono::hours(24 * days));
    const ByteResult newer = AddContractAppendix(
        env(), state(), kHead, standin::LinesToPdf(standin::HtmlToLines("<p>Vedlegg to</p>")));
    // A failed upload is not a failure of the appendix: the merged PDF is stored locally and
    // returned.
    ASSERT_EQ(newer.Failure, "");
    // Read twice, as the first reading could return the right contract and yet leave the older one
    // in its place for the next.
    EXPECT_EQ(ContractForHeadID(env(), state(), kHead).Bytes, newer.Bytes) << days;
    EXPECT_EQ(ContractForHeadID(env(), state(), kHead).Bytes, newer.Bytes) << days;
    newest = newer.Bytes;
  }

  bucket.ClearFaults();
  // Nothing is stored anew here; the reading itself sends the waiting contract, which the check of
  // the bucket below confirms.
  EXPECT_EQ(ContractForHeadID(env(), state(), kHead).Bytes, newest);
  const std::string name =
      std::string(kHead) + "/contract-" +
      oqtime::Format(DocumentTime(*state()), "20060102", oqtime::Zone::Local()) + ".pdf";
  EXPECT_EQ(app_.app().servers().storage().Data("ordre-filer", name), newest) << name;

  // A list of orders that cannot be read may hold the order: the read fails, not "no contract".
  ASSERT_OK(cache::BytesToCache(*state()->cacheServer, "local_orders_" + state()->orgNum, "[{"));
  // The list has just been replaced by broken JSON. An order that is truly not listed gives an
  // empty answer without failure, so the two cases must be kept apart.
  const ByteResult unread = ContractForHeadID(env(), state(), kHead);
  EXPECT_EQ(unread.Bytes, "");
  EXPECT_THAT(unread.Failure, ::testing::StartsWith("Lasting av ordre feilet. "));
}

// The kvistra order of the data map's tests, whose final contract is rendered through a template
// that shows the map's parts, and stored in the orders' bucket.
class KvistraContractTest : public ContractMapTest {
 protected:
  static constexpr char kBucket[] = "ordre-filer";

  KvistraContractTest() {
    app_.app().servers().storage();
    app_.Update([&](PlannerState& state) {
      auto config = std::make_shared<appconfig::Config>(*state.appConfig);
      config->PdfGenerator = pdf_.url();
      state.appConfig = std::move(config);
      auto org = std::make_shared<pb::Config>(*state.orgConfig);
      // Changed on the copy before it becomes the state's configuration, together with the report
      // that names the template.
      WithBucket(*org);
      pb::ConfigReport* report = org->add_reports();
      report->set_collection(kOrderForm);
      report->set_template_(app_.app().servers().config().url() + "/rapporter/kontrakt.html");
      state.orgConfig = std::move(org);
    });
    // Sections in `{{#...}}` repeat for each entry of a list, and `{{.}}` is the entry itself, so
    // three months come out as "Mai 24;Juni 24;Juli 24;". Each part has its own paragraph, and the
    // test can compare the result line by line.
    app_.app().servers().config().Put("rapporter/kontrakt.html", R"(<h1>{{title}}</h1>
<p>Ordre {{purchaseOrderNum}}, hentested {{pickupLocationName}}, leverandør {{levNr}}</p>
{{#priceListTable}}<p>Sortiment {{AssNum}}: {{Price}} ({{PriceList}})</p>{{/priceListTable}}
<p>Måneder {{#priceListTableMonths}}{{.}};{{/priceListTableMonths}} sum {{priceListTotalSum}}</p>
<p>Inntekt {{estimatedTotalIncome_formatted}}, netto {{estimatedNetAfterForestryFund_formatted}}</p>
{{#additionalFields.coSigners}}<p>Medunderskriver {{name}}</p>{{/additionalFields.coSigners}}
{{#responsibilitySections}}<p>{{title}}: {{responsible}} / {{billing}}</p>{{/responsibilitySections}}
{{#extraWorkRows}}<p>Tillegg {{title}} {{pris}} {{kommentar}}</p>{{/extraWorkRows}}
{{#mapImages}}<p>Kart {{comment}}</p>{{/mapImages}}
<p>Føre var {{foreVar.varslet}}, {{company.name}}</p>)");
  }

  // Static and given the configuration to change, so that the second planner of the test can be
  // set up the same way.
  static void WithBucket(pb::Config& org) {
    for (pb::ConfigSyncCollection& collection : *org.mutable_sync()->mutable_collections()) {
      if (collection.name() == kOrderForm) collection.set_attachmentsbucket(kBucket);
    }
  }

  standin::PdfGenerator pdf_;
};

TEST_F(KvistraContractTest, TheFinalContractShowsTheDataMapAndAnotherFolderReadsItBack) {
  PutKvistraOrder();
  const std::string lines =
      "AVTALE - Sluttavvirkning\n"
      "Ordre 512-2, hentested Vegkryss/Bru, leverandør 4242\n"
      "Sortiment 110: 300 (Avtalt pris)\n"
      "Sortiment 120: 413* (13)\n"
      "Måneder Mai 24;Juni 24;Juli 24; sum 190\n"
      "Inntekt 61 520, netto 35 418\n"
      "Medunderskriver Kari Medeier\n"
      "Medunderskriver Ola Medeier\n"
      "Skilting: Selger / Kjøper\n";
  const ByteResult html = CreateContractForHeadID(env(), state(), "h-1", "", true);
  ASSERT_EQ(html.Failure, "");
  // Compares the beginning of the page, up to the length of the expected text. The parts that come
  // later in the template are looked for one by one below.
  EXPECT_EQ(standin::HtmlToLines(html.Bytes).substr(0, lines.size()), lines) << html.Bytes;
  EXPECT_THAT(html.Bytes, HasSubstr("<p>Tillegg Manuell felling 5000 Bratt</p>"));
  EXPECT_THAT(html.Bytes, HasSubstr("<p>Kart Nord</p>"));
  EXPECT_THAT(html.Bytes, HasSubstr("<p>Føre var Ja, Kvistra</p>"));

  // An offer goes back to the user alone; the final contract is stored.
  const ByteResult offer = CreateContractForHeadID(env(), state(), "h-1", "UTKAST", false);
  ASSERT_EQ(offer.Failure, "");
  // The watermark changes the heading as well: the same order is headed "AVTALE" without one and
  // "TILBUD" with one.
  EXPECT_THAT(standin::PdfToText(offer.Bytes).value(), HasSubstr("TILBUD - Sluttavvirkning"));
  standin::CloudStorage& bucket = app_.app().servers().storage();
  // Two builds have run by now, a final one as HTML and an offer as PDF, and neither has stored
  // anything. It takes both an empty watermark and a PDF.
  EXPECT_THAT(bucket.Names(kBucket), IsEmpty());

  const ByteResult contract = CreateContractForHeadID(env(), state(), "h-1", "", false);
  ASSERT_EQ(contract.Failure, "");
  ASSERT_OK(standin::QpdfCheck(contract.Bytes));
  const std::string text = standin::PdfToText(contract.Bytes).value();
  EXPECT_THAT(text, HasSubstr("Ordre 512-2, hentested Vegkryss/Bru"));
  EXPECT_THAT(text, HasSubstr("Inntekt 61 520, netto 35 418"));
  // The object's name begins with the head id, followed by the day's attachment name, for example
  // "h-1/contract-20260203.pdf".
  const std::string stored =
      "h-1/contract-" +
      oqtime::Format(DocumentTime(*state()), "20060102", oqtime::DeviceLocation()) + ".pdf";
  EXPECT_THAT(bucket.Names(kBucket), Contains(stored));
  EXPECT_EQ(bucket.Data(kBucket, stored), contract.Bytes);

  // A planner of the same organisation in a folder of its own, where the order is just stored,
  // reads the contract from the bucket.
  fixture::PlannerApp other;
  fixture::UseOrders(other);
  other.Update([](PlannerState& state) {
    auto org = std::make_shared<pb::Config>(*state.orgConfig);
    WithBucket(*org);
    state.orgConfig = std::move(org);
  });
  other.Put(fixture::kOrders, "h-1");
  // The order has to be in this planner's local list; otherwise the reading would answer with an
  // empty text and no failure, without the contract.
  ASSERT_EQ(localorders::PersistPurchaseOrderLocally(other.env(), other.state(), "h-1",
                                                     ToJson(KvistraOrder()).value())
                .Failure,
            "");
  const ByteResult read = ContractForHeadID(other.env(), other.state(), "h-1");
  EXPECT_EQ(read.Failure, "");
  // This planner never built the contract, so equal bytes show that they came by way of the
  // bucket.
  EXPECT_EQ(read.Bytes, contract.Bytes);
}

TEST_F(ContractsTest, PhonesGetTheNorwegianPrefixUnlessTheyHaveOne) {
  EXPECT_EQ(preparePhone(std::nullopt), "");
  // The blanks go first, giving "91234567", and then the prefix is put in front. A number that
  // begins with "+" loses its blanks but keeps its own country code.
  EXPECT_EQ(preparePhone("912 34 567"), "+4791234567");
  EXPECT_EQ(preparePhone("+46 70 123"), "+4670123");
  // Text of nothing but blanks is not the same as no phone: nothing is left of it, and the prefix
  // stands alone.
  EXPECT_EQ(preparePhone("   "), "+47");
}

}  // namespace
}  // namespace ovra::planner
