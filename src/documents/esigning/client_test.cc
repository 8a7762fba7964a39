// The client against the stand-in of the service: the token, sending a contract, and reading and
// searching envelopes.
#include <gmock/gmock.h>

#include <thread>

#include "base/http/errors.h"
#include "base/oqtime/fake_clock.h"
#include "base/settings/settings.h"
#include "base/value/json.h"
#include "documents/esigning/verified.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/esigning/esigning.h"

namespace ovra::esigning {
namespace {

using standin::Esigning;
using standin::Fault;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Gives each test its own clock, its own service and settings that lead the client to that
// service. Time moves only when a test moves the clock, so expiry can be checked to the second.
class Client : public ::testing::Test {
 protected:
  // A failed login is recorded as a test failure and comes back as null, because a helper that
  // returns a value cannot end the test. That is why callers compare the result with nullptr
  // before they use it.
  std::shared_ptr<Verified> Connect() {
    Result<std::shared_ptr<Verified>> made = NewVerifiedContext({}, Esigning::Account(), clock_);
    EXPECT_OK(made);
    return made.value_or(nullptr);
  }

  // A contract for a buyer, a seller and two co-signers.
  static std::vector<VerifiedRecipientsRequest> Parties() {
    // The position in this list is the index that Sign, Reject and Bounce take: 0 is the buyer, 1
    // the seller, 2 and 3 the co-signers. Reordering the list changes who signs in the tests.
    return {
        NewVerifiedRecipientsRequest("kjoper@buyer-a.ovra.invalid", "Kari Kjøper", "1", "email")
            .WithSignerLabel("VK"),
        NewVerifiedRecipientsRequest("selger@epost.invalid", "Sigurd Selger", "2", "email")
            .WithSignerLabel("SE"),
        NewVerifiedRecipientsRequest("mu1@epost.invalid", "Mona Med", "3", "email")
            .WithSignerLabel("MU1"),
        NewVerifiedRecipientsRequest("mu2@epost.invalid", "Mats Med", "4", "email")
            .WithSignerLabel("MU2"),
    };
  }

  static SignDoc Contract() {
    // The quotation marks in the file name have to come through the JSON unharmed; the sending
    // test compares the whole name.
    return {.FileName = "AVTALE_HOGST__123456__Ola \"Lia\"__20250305.pdf",
            .PDF = "%PDF-1.4 contract",
            .Tags = {"Kari", "Lia"}};
  }

  // The order of these three members matters: the service is built with the clock, and the
  // settings read the service's address. Members are built in the order of declaration and
  // destroyed in reverse.
  FakeClock clock_;
  Esigning esign_{clock_};
  const ScopedSettings settings_{[&](Settings& s) { s.Documents.Esigning = esign_.url(); }};
};

TEST_F(Client, TokenIsRenewedAMinuteBeforeItExpires) {
  esign_.SetTokenLifetime(120s);
  const std::shared_ptr<Verified> verified = Connect();
  ASSERT_NE(verified, nullptr);
  ASSERT_OK_AND_ASSIGN(const Time expires, verified->TokenExpiresAt());
  EXPECT_EQ(expires, oqtime::Add(clock_.Now(), 120s));
  // With a lifetime of 120 seconds, 61 remain after this step and the token still holds. One
  // second later exactly 60 remain, and that already counts as expired.
  clock_.Advance(59s);
  EXPECT_FALSE(verified->TokenExpired());
  clock_.Advance(1s);
  EXPECT_TRUE(verified->TokenExpired());

  // The login carries the account in a Basic header and no namespace, unlike the calls that follow
  // it.
  const http::Request login = esign_.server().Requests(Esigning::kAuth).at(0);
  EXPECT_EQ(login.url, "/api/auth?withoutIpLock=1");
  EXPECT_FALSE(login.headers.Has("x-namespace"));
  EXPECT_TRUE(login.headers.Get("Authorization").starts_with("Basic "));
}

// The expiry is the service's time: a computer whose clock is behind kept a token the service
// refused, and one whose clock is ahead fetched a new token for every call.
TEST_F(Client, TokenExpiryIsJudgedOnTheServicesClock) {
  esign_.SetTokenLifetime(3600s);
  // A negative value puts the computer ahead of the service, so one loop covers both directions.
  for (const Duration behind : {2h, -2h}) {
    SCOPED_TRACE(Sprintf("computer behind by %v", behind));
    // The client gets this clock while the service stays on clock_, which is what lets the two
    // disagree by two hours.
    FakeClock computer(oqtime::Add(clock_.Now(), -behind));
    ASSERT_OK_AND_ASSIGN(const std::shared_ptr<Verified> verified,
                         NewVerifiedContext({}, Esigning::Account(), computer));
    EXPECT_FALSE(verified->TokenExpired());
    EXPECT_OK(verified->QueryEnvelopes(0, 1));
    // 3540 seconds is the lifetime of 3600 less the margin of one minute, so the token expires for
    // the client while the service would still take it. Both clocks advance, as real time passes
    // for both.
    clock_.Advance(3540s);
    computer.Advance(3540s);
    EXPECT_TRUE(verified->TokenExpired());
    // Moving the service's clock alone is enough here: it completes the 3600 seconds, and the
    // refusal comes from the service.
    clock_.Advance(60s);
    EXPECT_FALSE(verified->QueryEnvelopes(0, 1).has_value());  // The service refuses it now.
  }
}

// A clock that is set while a token is held moves the computer's time but not the service's: a
// clock put back must not keep a token that the service refuses, and a machine that slept with the
// token must not keep it either.
TEST_F(Client, TokenExpiryOutlastsTheComputersClockBeingSet) {
  esign_.SetTokenLifetime(3600s);
  FakeClock computer(oqtime::Add(clock_.Now(), 2h));
  ASSERT_OK_AND_ASSIGN(const std::shared_ptr<Verified> verified,
                       NewVerifiedContext({}, Esigning::Account(), computer));
  // Set changes the wall time without any time passing, whereas Advance lets time pass. The token
  // is therefore as fresh as before and must not be given up.
  computer.Set(clock_.Now());  // Put right, two hours back.
  EXPECT_FALSE(verified->TokenExpired());
  clock_.Advance(3540s);
  // Judged by the wall time alone, the token would now seem to have more than two hours left; the
  // time that has really passed is what ends it.
  computer.Advance(3540s);
  EXPECT_TRUE(verified->TokenExpired());
  clock_.Advance(60s);
  EXPECT_FALSE(verified->QueryEnvelopes(0, 1).has_value());  // The service refuses it now.

  // Asleep for an hour: the wall clock moves on, the time since start does not.
  ASSERT_OK_AND_ASSIGN(const std::shared_ptr<Verified> slept,
                       NewVerifiedContext({}, Esigning::Account(), clock_));
  // The opposite case: no time has passed by the steady count, but the wall time has moved by the
  // whole lifetime. Either measure has to be enough to expire the token.
  clock_.Set(oqtime::Add(clock_.Now(), 3600s));
  EXPECT_TRUE(slept->TokenExpired());
}

TEST_F(Client, ReadsEveryFormOfTheExpiry) {
  const Time at = oqtime::FromUnix(1700000000);
  // A whole number, a fraction and a text of digits must give the same second; 1700000000.9 is cut
  // down, not rounded up.
  for (const Value& exp : {Value(int64_t{1700000000}), Value(1700000000.9), Value("1700000000")}) {
    const Verified verified("c", esign_.IssueToken(exp), clock_);
    EXPECT_EQ(verified.TokenExpiresAt(), at) << exp.String();
  }
  const fixture::LogCapture log;
  // With an expiry that cannot be read the token counts as expired, so the client logs in again
  // instead of relying on a token of unknown age.
  for (const Value& exp : {Value(true), Value()}) {
    const Verified verified("c", esign_.IssueToken(exp), clock_);
    EXPECT_THAT(verified.TokenExpiresAt(), FailsWith("unsupported exp claim type"));
    EXPECT_TRUE(verified.TokenExpired());
  }
  EXPECT_THAT(Verified("c", "", clock_).TokenExpiresAt(), FailsWith("verified token missing"));
  EXPECT_THAT(log.Text(), HasSubstr("WARN Unable to parse Verified token expiry, forcing refresh"));
  // At 61 seconds before the expiry the token is just outside the margin of one minute and still
  // counts as valid.
  clock_.Set(oqtime::Add(at, -61s));
  EXPECT_FALSE(Verified("c", esign_.IssueToken(Value(int64_t{1700000000})), clock_).TokenExpired());
}

TEST_F(Client, RefusedLoginSaysStatusAndBody) {
  Esigning::Account();
  Credential wrong = Esigning::Account();
  wrong.Password = "feil-passord";
  const fixture::LogCapture log;
  // The account is right but for the password, so the 401 comes from the service and its body
  // becomes part of the error.
  const auto made = NewVerifiedContext({}, wrong, clock_);
  EXPECT_THAT(made, FailsWith("/api/auth?withoutIpLock=1 got unexpected status code 401: invalid "
                              "credentials"));
  // The error quotes what the service answered, never what was sent: the password may appear
  // neither here nor in the log.
  EXPECT_THAT(made.error().text(), Not(HasSubstr("feil-passord")));
  EXPECT_THAT(log.Text(), Not(HasSubstr("feil-passord")));
}

TEST_F(Client, SendsAContractForSigning) {
  const std::shared_ptr<Verified> verified = Connect();
  ASSERT_NE(verified, nullptr);
  // Opened after the login, so the checks on the log below concern the sending alone.
  const fixture::LogCapture log;
  ASSERT_OK_AND_ASSIGN(const std::optional<std::string> key,
                       verified->CreateSignDoc("Skog & Co", Parties(), {Contract()}));
  ASSERT_TRUE(key.has_value());
  ASSERT_THAT(esign_.EnvelopeIds(), testing::SizeIs(1));
  const std::string id = esign_.EnvelopeIds()[0];
  // The key has no "/api" in front; a caller that uses performRequest directly has to add it, as
  // the DELETE at the end of this test does.
  EXPECT_EQ(*key, "/envelopes/" + id);

  const Value envelope = esign_.Envelope(id);
  // The envelope must end up published. Signing is not sequential, which is what allows the seller
  // to sign before the buyer further down.
  EXPECT_TRUE(envelope.Get("published").AsBool());
  EXPECT_FALSE(envelope.Get("sequentialSigning").AsBool());
  EXPECT_EQ(envelope.Get("greeting").AsText(), "Skog & Co har sendt deg en avtale for signering:");
  EXPECT_EQ(envelope.Get("automaticReminders").Number(), 0);
  const Value& document = envelope.Get("documents").AsList().at(0);
  EXPECT_EQ(document.Get("name").AsText(), Contract().FileName);
  // Comparing the JSON text checks the order and the number of the tags as well as their values.
  EXPECT_EQ(ToJson(document.Get("tags")).value(), R"(["Kari","Lia"])");
  EXPECT_THAT(esign_.UploadedPdfs(id), ElementsAre("%PDF-1.4 contract"));
  std::vector<std::string> labels;
  // The recipients must keep the order of Parties(), since the signing steps below address them by
  // index.
  for (const Value& recipient : envelope.Get("recipients").AsList()) {
    labels.push_back(recipient.Get("role").Get("label").AsText());
  }
  EXPECT_THAT(labels, ElementsAre("VK", "SE", "MU1", "MU2"));

  const std::vector<http::Request> uploads = esign_.uploads().Requests();
  ASSERT_EQ(uploads.size(), 1u);
  // The PDF goes to a separate storage server, which must receive neither the token nor the
  // namespace.
  EXPECT_FALSE(uploads[0].headers.Has("Authorization"));
  EXPECT_FALSE(uploads[0].headers.Has("x-namespace"));
  EXPECT_FALSE(uploads[0].headers.Has("Content-Type"));
  const http::Request created = esign_.server().Requests(Esigning::kCreateEnvelope).at(0);
  // The envelope is created empty; the document, the recipients and the settings follow in
  // requests of their own.
  EXPECT_EQ(created.body, "{}");
  EXPECT_EQ(created.headers.Get("x-namespace"), "/companies/company-7");
  EXPECT_EQ(created.headers.Get("Content-Type"), "application/json;charset=UTF-8");
  const http::Request doc = esign_.server().Requests(Esigning::kAddDocument).at(0);
  EXPECT_THAT(doc.body, HasSubstr(R"("descriptor":{"attachments":[{"label":"Attachment",)"));
  // Neither the names nor the addresses of the parties may reach the log.
  EXPECT_THAT(log.Text(), Not(HasSubstr("Kari")));
  EXPECT_THAT(log.Text(), Not(HasSubstr("selger@")));

  // The parties sign, the seller first; the buyer's signature is the earlier.
  const Time now = clock_.Now();
  esign_.Sign(id, 1, oqtime::Add(now, 2h));
  esign_.Sign(id, 0, oqtime::Add(now, 1h));
  esign_.Sign(id, 2, oqtime::Add(now, 3h));
  ASSERT_OK_AND_ASSIGN(std::vector<std::string> signers, verified->WhoSigned(*key));
  EXPECT_THAT(signers, ElementsAre("VK", "SE", "MU1"));
  // For two co-signers, the buyer, the seller and one co-signer are not enough; only the fourth
  // signature completes the contract.
  EXPECT_FALSE(HasRequiredContractSignatures(signers, 2));
  esign_.Sign(id, 3, oqtime::Add(now, 4h));
  ASSERT_OK_AND_ASSIGN(signers, verified->WhoSigned(*key));
  EXPECT_TRUE(HasRequiredContractSignatures(signers, 2));

  // A replaced contract counts as aborted; a deleted envelope has no signers.
  ASSERT_OK(verified->AddTags(*key, {kOutdatedTag, "Kari"}));
  EXPECT_EQ(ToJson(esign_.Envelope(id).Get("documents").AsList().at(0).Get("tags")).value(),
            R"(["Kari","Lia","Utdatert"])");
  // The tag outweighs the four signatures: the list holds the single word "aborted" and no labels.
  EXPECT_THAT(verified->WhoSigned(*key).value(), ElementsAre("aborted"));
  // The outdated mark does not stop the PDF from being fetched.
  ASSERT_OK_AND_ASSIGN(const std::string pdf, verified->DownloadPDF(*key));
  EXPECT_EQ(pdf, "%PDF-1.4 contract");
  ASSERT_TRUE(verified->performRequest("/api" + *key, std::nullopt, "DELETE").response);
  EXPECT_THAT(verified->WhoSigned(*key).value(), IsEmpty());
}

TEST_F(Client, TheStandInCountsEnvelopeReadsInFlight) {
  const std::shared_ptr<Verified> verified = Connect();
  ASSERT_NE(verified, nullptr);
  const std::string key = "/envelopes/" + esign_.AddEnvelope({.documents = {{.name = "x"}}});
  esign_.HoldEnvelopeReads(true);
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i) {
    // Each reader waits inside the service while reads are held, so all three are in flight
    // together before the test goes on.
    readers.emplace_back([&] { EXPECT_OK(verified->WhoSigned(key)); });
  }
  while (esign_.EnvelopeReadsInFlight() < 3) std::this_thread::yield();
  // The reads must be released before the threads are joined, or join would wait for answers that
  // never come.
  esign_.HoldEnvelopeReads(false);
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(esign_.EnvelopeReadsInFlight(), 0);
  // The peak keeps its value of 3 after the current count has gone back to 0.
  EXPECT_EQ(esign_.MostEnvelopeReadsInFlight(), 3);
}

TEST_F(Client, RejectedAndBouncedContracts) {
  const std::shared_ptr<Verified> verified = Connect();
  ASSERT_NE(verified, nullptr);
  ASSERT_OK_AND_ASSIGN(const auto key, verified->CreateSignDoc("S", Parties(), {Contract()}));
  const std::string id = esign_.EnvelopeIds().at(0);
  esign_.Sign(id, 0, clock_.Now());
  esign_.Reject(id, 1, clock_.Now());
  // One rejection replaces the whole answer: the signature of the buyer is no longer listed.
  EXPECT_THAT(verified->WhoSigned(*key).value(), ElementsAre("rejected"));
  // A bounce in turn outweighs the rejection, although the envelope now has a signature, a
  // rejection and a bounce.
  esign_.Bounce(id, 2);
  EXPECT_THAT(verified->WhoSigned(*key).value(), ElementsAre("bounced"));
}

// An answer that holds no envelope does not say that nobody signed: taken so, a withdrawal aborted
// an envelope that the parties had signed.
TEST_F(Client, WhoSignedFailsOnAnAnswerWithoutAnEnvelope) {
  const std::shared_ptr<Verified> verified = Connect();
  ASSERT_NE(verified, nullptr);
  ASSERT_OK_AND_ASSIGN(const auto key, verified->CreateSignDoc("S", Parties(), {Contract()}));
  esign_.Sign(esign_.EnvelopeIds().at(0), 0, clock_.Now());
  // Reading the signature first shows that the key works, so the failures below are due to the
  // bodies alone.
  ASSERT_THAT(verified->WhoSigned(*key).value(), ElementsAre("VK"));
  // A uid made of blanks counts as no uid, just like an empty object or null.
  for (const std::string_view body : {"null", "{}", R"({"uid": " "})"}) {
    SCOPED_TRACE(body);
    esign_.server().Route(Esigning::kGetEnvelope, http::JsonResponse(200, std::string(body)));
    EXPECT_THAT(verified->WhoSigned(*key), FailsWith("unsupported Verified envelope response"));
  }
}

TEST_F(Client, AFailedStepLeavesNoEnvelope) {
  const std::shared_ptr<Verified> verified = Connect();
  ASSERT_NE(verified, nullptr);
  struct Case {
    std::string_view route;
    std::string error;
  };
  // Each row makes one step fail after the envelope has been created, from adding the document to
  // publishing. The error of the label step names the label but hides the address.
  const Case cases[] = {
      {Esigning::kAddDocument, "got unexpected status code 500"},
      {Esigning::kFileSlot, ""},  // Its status is not looked at; its answer is no slot.
      {Esigning::kUpload, "upload failed with status code 500"},
      {Esigning::kTagDocument, "got unexpected status code 500"},
      {Esigning::kAddRecipient, "got unexpected status code 500"},
      {Esigning::kLabelRecipient, "storing Verified recipient label \"VK\" for <redacted>: PUT"},
      {Esigning::kConfigure, "got unexpected status code 500"},
      {Esigning::kPublish, "got unexpected status code 500"},
  };
  for (const Case& c : cases) {
    // Uploads go to the storage server and not to the API, so the fault has to be planted there
    // for that row.
    standin::HttpServer& server = c.route == Esigning::kUpload ? esign_.uploads() : esign_.server();
    server.Inject(Fault::WithStatus(500).On(c.route));
    EXPECT_THAT(verified->CreateSignDoc("S", Parties(), {Contract()}), FailsWith(c.error))
        << c.route;
    // The fault is removed before the next row, so that each row fails in its own step.
    server.ClearFaults();
    EXPECT_THAT(esign_.EnvelopeIds(), IsEmpty()) << c.route;
  }
  const size_t deletes = esign_.server().RequestCount(Esigning::kDelete);
  // One delete for each row proves that an envelope was really created and then removed, which an
  // empty list alone would not show.
  EXPECT_EQ(deletes, std::size(cases));

  // An upload that the storage answers other than 200 fails too.
  esign_.uploads().Inject(Fault::WithStatus(201).On(Esigning::kUpload));
  // The upload is stricter than the other calls: performRequest takes 201 as success, the upload
  // accepts only 200.
  EXPECT_THAT(verified->CreateSignDoc("S", Parties(), {Contract()}),
              FailsWith("upload failed with status code 201"));
  esign_.uploads().ClearFaults();

  // Without the "Location" of a document or a recipient nothing further can be addressed.
  esign_.DropLocation(true);
  EXPECT_THAT(verified->CreateSignDoc("S", Parties(), {Contract()}),
              FailsWith("document POST returned no Location header"));
  EXPECT_THAT(esign_.EnvelopeIds(), IsEmpty());

  // A delete that fails too is logged.
  esign_.DropLocation(false);
  esign_.server().Inject(Fault::WithStatus(500).On(Esigning::kPublish));
  // Both the publishing and the clean-up fail here. The caller must still get the first error, the
  // 500, while the 503 of the delete goes to the log.
  esign_.server().Inject(Fault::WithStatus(503).On(Esigning::kDelete));
  const fixture::LogCapture log;
  EXPECT_THAT(verified->CreateSignDoc("S", Parties(), {Contract()}), FailsWith("500"));
  EXPECT_THAT(log.Text(), HasSubstr("ERROR Verified envelope /api/envelopes/"));
  EXPECT_THAT(log.Text(), HasSubstr("not deleted after failed send: DELETE"));
}

TEST_F(Client, NothingIsSentForBadLabelsOrNoDocuments) {
  const std::shared_ptr<Verified> verified = Connect();
  ASSERT_NE(verified, nullptr);
  // Forgets the login, so that the count of 0 below speaks of the sending alone.
  esign_.server().ClearRequests();
  std::vector<VerifiedRecipientsRequest> parties = Parties();
  parties[3].Role.Label = "";
  // Labels are all or none: three labelled parties out of four are refused, while four without
  // labels are accepted further down.
  EXPECT_THAT(verified->CreateSignDoc("S", parties, {Contract()}), FailsWith("3 of 4 labelled"));
  parties[3].Role.Label = "XX";
  EXPECT_THAT(verified->CreateSignDoc("S", parties, {Contract()}),
              FailsWith("label \"XX\" for <redacted> is not a party code"));
  // An empty list of documents is no error; the call succeeds without a key, because no envelope
  // was made.
  ASSERT_OK_AND_ASSIGN(const auto none, verified->CreateSignDoc("S", Parties(), {}));
  EXPECT_FALSE(none.has_value());
  EXPECT_EQ(esign_.server().RequestCount(), 0u);

  // Unlabelled recipients get no label request.
  std::vector<VerifiedRecipientsRequest> plain = Parties();
  for (VerifiedRecipientsRequest& party : plain) party.Role.Label = "";
  ASSERT_OK(verified->CreateSignDoc("", plain, {Contract()}));
  EXPECT_EQ(esign_.server().RequestCount(Esigning::kLabelRecipient), 0u);
  // An empty sender name is not replaced, so the greeting begins with the blank that would have
  // followed the name.
  EXPECT_EQ(esign_.Envelope(esign_.EnvelopeIds().at(0)).Get("greeting").AsText(),
            " har sendt deg en avtale for signering:");
}

TEST_F(Client, AnEnvelopeWithoutKeyOrWithABadStatusGoesNoFurther) {
  const std::shared_ptr<Verified> verified = Connect();
  ASSERT_NE(verified, nullptr);
  // The service answers 201 but leaves out the uid, without which no later request could address
  // the envelope.
  esign_.DropUid(true);
  EXPECT_THAT(verified->CreateSignDoc("S", Parties(), {Contract()}),
              FailsWith("missing envelope UID for response code 201"));
  esign_.DropUid(false);
  // 300 lies just above the range of success, so it is refused even though it is not an error code
  // of HTTP.
  esign_.server().Inject(Fault::WithStatus(300).On(Esigning::kCreateEnvelope));
  const fixture::LogCapture log;
  EXPECT_THAT(verified->CreateSignDoc("S", Parties(), {Contract()}),
              FailsWith("unable to create envelope, server replied 300"));
  // This failure logs the headers of the answer, so the check below makes sure that no token text
  // comes along.
  EXPECT_THAT(log.Text(), HasSubstr("Headers was map["));
  EXPECT_THAT(log.Text(), Not(HasSubstr("JWT")));
  // Counts both attempts above: neither went on to add its document.
  EXPECT_EQ(esign_.server().RequestCount(Esigning::kAddDocument), 0u);
}

TEST_F(Client, RequestCoreTellsSuccessByStatus) {
  const std::shared_ptr<Verified> verified = Connect();
  ASSERT_NE(verified, nullptr);
  standin::HttpServer& server = esign_.server();
  // 299 and 300 stand on either side of the upper bound, and 204 covers an answer without a body.
  for (const int status : {201, 202, 204, 299, 300, 404}) {
    server.Route("POST /status", http::Response{.status = status});
    const VerifiedAnswer answer = verified->performRequest("/status", "raw text", "POST");
    // The response is present even when the status makes an error, so a caller can still look at
    // the code.
    ASSERT_TRUE(answer.response.has_value());
    EXPECT_EQ(answer.response->status, status);
    EXPECT_EQ(answer.error.has_value(), status < 200 || status > 299) << status;
    if (answer.error) {
      EXPECT_THAT(
          answer.error->text(),
          HasSubstr(Sprintf("POST %s/status got unexpected status code %d", esign_.url(), status)));
    }
  }
  // A text goes out as it is, without the quotation marks that JSON would put round it; without a
  // body the request is empty.
  EXPECT_EQ(server.Requests("POST /status").at(0).body, "raw text");
  ASSERT_TRUE(verified->performRequest("/status", std::nullopt, "POST").response);
  EXPECT_EQ(server.Requests("POST /status").back().body, "");

  const std::string id = esign_.AddEnvelope({.documents = {{.name = "x"}}});
  // Aborting asks for a particular status: 200 passes in performRequest but is refused here.
  server.Route(Esigning::kAbort, http::Response{.status = 200});
  EXPECT_THAT(verified->AbortEnvelope("/envelopes/" + id),
              FailsWith("envelope abort got unexpected status code 200"));
}

TEST_F(Client, AbortsAndTagsEnvelopes) {
  const std::shared_ptr<Verified> verified = Connect();
  ASSERT_NE(verified, nullptr);
  const std::string id = esign_.AddEnvelope({.documents = {{.name = "x", .tags = {"a"}}}});
  ASSERT_OK(verified->AbortEnvelope("/envelopes/" + id));
  EXPECT_THAT(verified->WhoSigned("/envelopes/" + id).value(), ElementsAre("aborted"));

  // No documents: nothing to tag, and success.
  const std::string empty = esign_.AddEnvelope({});
  EXPECT_OK(verified->AddTags("/envelopes/" + empty, {"b"}));
  // The success above came without any tag request, so it does not hide a call that failed.
  EXPECT_EQ(esign_.server().RequestCount(Esigning::kTagDocument), 0u);
  EXPECT_THAT(verified->DownloadPDF("/envelopes/" + empty),
              FailsWith("no documents for envelope /envelopes/" + empty));
  // This envelope has a document but no PDF behind it, and the error differs from the one for an
  // envelope without documents.
  EXPECT_THAT(verified->DownloadPDF("/envelopes/" + id), FailsWith("missing url"));

  // A tag request that fails, or a first document without a uid, is the caller's error.
  esign_.server().Inject(Fault::WithStatus(500).On(Esigning::kTagDocument));
  EXPECT_THAT(verified->AddTags("/envelopes/" + id, {"b"}), FailsWith("500"));
  esign_.server().ClearFaults();
  // The tag request is addressed by the uid of the first document, so without it AddTags has to
  // stop.
  esign_.DropField("documents.uid");
  EXPECT_THAT(verified->AddTags("/envelopes/" + id, {"b"}),
              FailsWith("missing doc UID for first doc"));
}

// An answer that holds no envelope is no envelope: read as one, an envelope still out for signing
// looked unpublished, and a signed one that was being replaced was left without its mark.
TEST_F(Client, AnAnswerWithoutAnEnvelopeFails) {
  const std::shared_ptr<Verified> verified = Connect();
  ASSERT_NE(verified, nullptr);
  const std::string key =
      "/envelopes/" + esign_.AddEnvelope({.documents = {{.name = "AVTALE_HOGST__7__x.pdf"}}});
  // The third body has a list of documents and still fails, because it has no uid.
  for (const std::string_view body : {"null", "{}", R"({"documents": []})"}) {
    SCOPED_TRACE(body);
    // Two routes need replacing: QueryEnvelope reads through the query route, AddTags and
    // DownloadPDF through the envelope itself.
    esign_.server().Route(Esigning::kQueryOne, http::JsonResponse(200, std::string(body)));
    EXPECT_THAT(verified->QueryEnvelope(key), FailsWith("unsupported Verified envelope response"));
    esign_.server().Route(Esigning::kGetEnvelope, http::JsonResponse(200, std::string(body)));
    EXPECT_THAT(verified->AddTags(key, {kOutdatedTag}),
                FailsWith("unsupported Verified envelope response"));
    EXPECT_THAT(verified->DownloadPDF(key), FailsWith("unsupported Verified envelope response"));
  }
  // AddTags must stop at the unreadable envelope, before it writes a tag.
  EXPECT_EQ(esign_.server().RequestCount(Esigning::kTagDocument), 0u);
}

TEST_F(Client, QueriesKeepTheirLimits) {
  const std::shared_ptr<Verified> verified = Connect();
  ASSERT_NE(verified, nullptr);
  const Time start = clock_.Now();
  // Makes five envelopes a minute apart, numbered 100 to 104. The even ones carry the tag
  // "Kontrakt", and 104, the newest, has no document id, which hides it from the ordinary contract
  // searches.
  for (int i = 0; i < 5; ++i) {
    esign_.AddEnvelope({.documents = {{.name = Sprintf("AVTALE_HOGST__10%d__x.pdf", i),
                                       .tags = {i % 2 == 0 ? "Kontrakt" : "Annet"},
                                       .with_id = i != 4}},
                        .created = oqtime::Add(start, std::chrono::minutes(i))});
  }
  const auto names = [](const Result<std::vector<VerifiedEnvelopeResponse>>& found) {
    std::vector<std::string> out;
    for (const auto& e : found.value_or(std::vector<VerifiedEnvelopeResponse>{})) {
      // The prefix "AVTALE_HOGST__" is 14 characters long, so this picks out the three digits
      // after it.
      out.push_back(e.Documents.at(0).Name.substr(14, 3));
    }
    return out;
  };
  // The newest comes first and the tag matches whatever its case. 103 and 101 have another tag and
  // 104 has no document id, which leaves 102 and 100.
  EXPECT_THAT(names(verified->QueryContractsMatching("10[0-4]", "kontrakt", 10)),
              ElementsAre("102", "100"));
  EXPECT_THAT(names(verified->QueryContractsMatching("10", "", 2)), ElementsAre("103", "102"));
  // The last argument, false, drops the demand for a document id, and so 104 is found; the
  // ordinary search below does not see it.
  EXPECT_THAT(names(verified->queryContractsMatchingContext({}, "104", "", 100, false)),
              ElementsAre("104"));
  EXPECT_THAT(names(verified->QueryContractsMatching("104", "", 100)), IsEmpty());
  // Skips one and takes two. The one skipped is 104, so this query counts envelopes without a
  // document id; otherwise the answer would be 102 and 101.
  EXPECT_THAT(names(verified->QueryEnvelopes(1, 2)), ElementsAre("103", "102"));

  esign_.server().ClearRequests();
  // The values just outside the range are refused before anything is sent; the limit of 100 is
  // accepted below.
  for (const int limit : {0, 101}) {
    EXPECT_THAT(verified->QueryContractsMatching("1", "", limit),
                FailsWith("Verified envelope search limit must be between 1 and 100"));
  }
  EXPECT_EQ(esign_.server().RequestCount(), 0u);
  const http::Request sent = [&] {
    (void)verified->QueryContractsMatching("1", "t", 100);
    return esign_.server().Requests().at(0);
  }();
  EXPECT_EQ(sent.QueryParameters().Get("filters"),
            R"({"and":[{"field":"documents.id","op":"exists","value":true},)"
            R"({"field":"documents.name","op":"regex","value":"1"},)"
            R"({"field":"documents.tags","op":"in","value":["t"]}]})");
  EXPECT_EQ(sent.QueryParameters().Get("limit"), "100");

  // One envelope by key or by id.
  const std::string id = esign_.EnvelopeIds().at(0);
  ASSERT_OK_AND_ASSIGN(const VerifiedEnvelopeResponse by_key,
                       verified->QueryEnvelope("/envelopes/" + id));
  ASSERT_OK_AND_ASSIGN(const VerifiedEnvelopeResponse by_id, verified->QueryEnvelope(id));
  EXPECT_EQ(by_key.UID, by_id.UID);
  const auto missing = verified->QueryEnvelope("nosuchid");
  ASSERT_FALSE(missing);
  // The status is kept in the type of the error, so a caller can tell a missing envelope from
  // other failures without reading the text.
  ASSERT_NE(missing.error().As<HTTPStatusError>(), nullptr);
  EXPECT_EQ(missing.error().As<HTTPStatusError>()->StatusCode, 404);
  EXPECT_EQ(missing.error().text(), "Verified query returned HTTP 404");

  // Answers of exactly 4 MiB are read; one byte more is refused.
  esign_.PadQueryAnswers(kMaxQueryAnswerBytes);
  // Four are found, not five, because 104 has no document id.
  EXPECT_THAT(names(verified->QueryContractsMatching("10", "", 100)), testing::SizeIs(4));
  EXPECT_OK(verified->QueryEnvelope(id));
  esign_.PadQueryAnswers(kMaxQueryAnswerBytes + 1);
  EXPECT_THAT(verified->QueryContractsMatching("10", "", 100),
              FailsWith("Verified envelope search response exceeds 4194304 bytes"));
  EXPECT_THAT(verified->QueryEnvelope(id),
              FailsWith("Verified envelope response exceeds 4194304 bytes"));
  // The padding has to go before the bodies below are tried, or their answers could fail on size.
  esign_.PadQueryAnswers(std::nullopt);

  // Null is not a list and is an error, while the empty list below is a proper answer that found
  // nothing.
  esign_.server().Route(Esigning::kSearch, http::JsonResponse(200, "null"));
  EXPECT_THAT(verified->QueryContractsMatching("10", "", 1),
              FailsWith("unsupported Verified envelope search response"));
  esign_.server().Route(Esigning::kSearch, http::JsonResponse(200, "[]"));
  EXPECT_THAT(names(verified->QueryContractsMatching("10", "", 1)), IsEmpty());
  esign_.server().Route(Esigning::kSearch, http::JsonResponse(200, "[{\"documents\": 7}]"));
  EXPECT_THAT(verified->QueryContractsMatching("10", "", 1),
              FailsWith("decode Verified envelope search response: "));
  // The body is a valid empty list, but the status decides: a 500 must not read as nothing found.
  esign_.server().Route(Esigning::kSearch, http::JsonResponse(500, "[]"));
  EXPECT_THAT(verified->QueryContractsMatching("10", "", 1),
              FailsWith("Verified query returned HTTP 500"));
}

// The planner searches by the contract's file name, which holds the seller's name: a search that
// fails says where it went without it.
TEST_F(Client, AFailedSearchNamesNoPattern) {
  const std::shared_ptr<Verified> verified = Connect();
  ASSERT_NE(verified, nullptr);
  const fixture::LogCapture log;
  // The connection breaks without an answer, so the error comes from the transport and holds the
  // address of the request, where the pattern travels as a parameter.
  esign_.server().Inject(Fault::Drop().On(Esigning::kSearch));
  const auto failed =
      verified->QueryContractsMatching("^AVTALE_HOGST__7__OLA_NORDMANN__", "skogsdrift", 20);
  ASSERT_FALSE(failed);
  // Only the value of the filter is taken out; the path, the offset and the limit stay, so the
  // failed search can still be recognised.
  EXPECT_THAT(failed.error().text(),
              HasSubstr("/api/query-new/envelopes?filters=&from=0&limit=20"));
  EXPECT_THAT(failed.error().text(), Not(HasSubstr("NORDMANN")));
  // Taking the pattern out must not change the type of the error, which callers may test for.
  EXPECT_NE(failed.error().As<http::UrlError>(), nullptr);
  EXPECT_THAT(log.Text(), Not(HasSubstr("NORDMANN")));
}

TEST_F(Client, ComparesOrderSearches) {
  const std::shared_ptr<Verified> verified = Connect();
  ASSERT_NE(verified, nullptr);
  // Two envelopes belong to the same order, and only the first has a document id. The search that
  // demands one therefore counts 1, the search that does not counts 2.
  const std::string known = esign_.AddEnvelope({.documents = {{.name = "AVTALE_HOGST__555__a"}}});
  esign_.AddEnvelope({.documents = {{.name = "AVTALE_HOGST__555__b", .with_id = false}}});
  ASSERT_OK_AND_ASSIGN(const OrderSearchComparison comparison,
                       verified->CompareOrderSearchContext({}, "555", known));
  EXPECT_EQ(comparison.WithDocumentID.HitCount, 1);
  EXPECT_TRUE(comparison.WithDocumentID.KnownEnvelopeFound);
  EXPECT_EQ(comparison.WithoutDocumentID.HitCount, 2);

  esign_.server().ClearRequests();
  // Thirteen digits are too many for an order number, and an envelope id may not hold a blank or
  // an exclamation mark. Both are refused before a request is made.
  EXPECT_THAT(verified->CompareOrderSearchContext({}, "1234567890123", known),
              FailsWith("invalid Verified search diagnostic selectors"));
  EXPECT_THAT(verified->CompareOrderSearchContext({}, "555", "bad id!"),
              FailsWith("invalid Verified search diagnostic selectors"));
  EXPECT_EQ(esign_.server().RequestCount(), 0u);

  // Raises the matches to 21 with a document id and 22 in all. The comparison then has to fail,
  // because counts from a list that was cut short would mislead.
  for (int i = 0; i < 20; ++i) {
    esign_.AddEnvelope({.documents = {{.name = Sprintf("AVTALE_HOGST__555__%d", i)}}});
  }
  EXPECT_THAT(verified->CompareOrderSearchContext({}, "555", known),
              FailsWith("Verified diagnostic search exceeded the safe candidate window"));
}

}  // namespace
}  // namespace ovra::esigning
