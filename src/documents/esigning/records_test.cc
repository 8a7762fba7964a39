// The envelope records, the signer rules and the recipients, without the service.
#include <gmock/gmock.h>

#include <random>

#include "base/settings/settings.h"
#include "base/text/utf8.h"
#include "base/value/json.h"
#include "documents/esigning/verified.h"
#include "testing/check/check.h"

namespace ovra::esigning {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A parse failure is reported here, yet the caller gets an empty record, so a test goes on instead
// of touching a missing value; its later failures may then be mere consequences of the first.
VerifiedEnvelopeResponse Read(std::string_view json) {
  Result<VerifiedEnvelopeResponse> read = ParseJson<VerifiedEnvelopeResponse>(json);
  EXPECT_OK(read);
  return read.value_or(VerifiedEnvelopeResponse{});
}

// Four of the five lifecycle flags. "expired" is left out so that a test can add it in its own
// spelling, as null, or not at all. There are no outer braces: the text goes into an object
// through %s.
constexpr char kFlags[] =
    R"("published": true, "completed": false, "aborted": false, "trashed": false)";

// The reader keeps two things apart: the value of a flag and whether the JSON gave one. A null
// "expired" reads as false, like an honest false, and just the list of issues tells the two apart.
TEST(EnvelopeReader, KeepsEvidenceOfMissingAndNullFields) {
  // "EXPIRED" in capitals fills the same field as "expired", so keys are matched without regard to
  // case.
  const VerifiedEnvelopeResponse complete =
      Read(Sprintf(R"({%s, "EXPIRED": false, "uid": "/envelopes/abc"})", kFlags));
  EXPECT_TRUE(complete.HasCompleteLifecycleFields());
  EXPECT_THAT(complete.LifecycleEvidenceIssues(), IsEmpty());
  EXPECT_EQ(complete.UID, "/envelopes/abc");

  const VerifiedEnvelopeResponse nulled = Read(Sprintf(R"({%s, "expired": null})", kFlags));
  EXPECT_FALSE(nulled.Expired);
  EXPECT_THAT(nulled.LifecycleEvidenceIssues(), ElementsAre("envelope_expired_missing_or_null"));
  // An empty object was read but held nothing, so each of the five flags has its own issue.
  // ElementsAre also fixes their order, which is that of the checks.
  EXPECT_THAT(Read("{}").LifecycleEvidenceIssues(),
              ElementsAre("envelope_published_missing_or_null",
                          "envelope_completed_missing_or_null", "envelope_aborted_missing_or_null",
                          "envelope_trashed_missing_or_null", "envelope_expired_missing_or_null"));

  // A record that never went through the reader is a different matter from "{}": it gives the one
  // issue "unobserved" instead of five missing fields.
  EXPECT_THAT(VerifiedEnvelopeResponse{}.LifecycleEvidenceIssues(),
              ElementsAre("envelope_lifecycle_unobserved"));
  // The free functions accept a null pointer and answer as for a record that was never read, so a
  // caller need not test for null first.
  EXPECT_THAT(LifecycleEvidenceIssues(nullptr), ElementsAre("envelope_lifecycle_unobserved"));
  EXPECT_THAT(OrderEvidenceIssues(nullptr), ElementsAre("document_evidence_unobserved"));
  EXPECT_THAT(VerifiedRecipient{}.DeliveryEvidenceIssues(),
              ElementsAre("recipient_delivery_unobserved"));
}

// Each case wraps one document in an envelope and compares the whole list of issues, so a surplus
// issue fails as much as a missing one.
TEST(EnvelopeReader, ReadsDocumentEvidence) {
  struct Case {
    const char* document;
    // Expected issues in the order they are reported; an empty list also means that
    // HasCompleteOrderEvidenceFields must be true.
    std::vector<std::string> issues;
  };
  // "completed" may be missing when "signed" is true, as in the first case, but not when it is
  // false, as in the second. "completed" does not excuse a missing "signed" in the same way, as
  // the fourth shows. Blank text counts as empty, and the two blank tags " " and "" give one issue
  // between them.
  const Case cases[] = {
      {R"({"signed": true, "rejected": false, "tags": ["a"], "signatures": []})", {}},
      {R"({"signed": false, "rejected": false, "tags": [], "signatures": []})",
       {"document_completed_missing_or_null"}},
      {R"({"signed": true, "rejected": false, "tags": null, "signatures": [{"status": " "}]})",
       {"document_tags_missing_or_null", "document_signature_status_empty"}},
      {R"({"completed": true, "rejected": false, "tags": [" ", ""], "signatures": []})",
       {"document_signed_missing_or_null", "document_tag_empty"}},
      {R"({})",
       {"document_signed_missing_or_null", "document_completed_missing_or_null",
        "document_rejected_missing_or_null", "document_tags_missing_or_null",
        "document_signatures_missing_or_null"}},
  };
  for (const Case& c : cases) {
    const VerifiedEnvelopeResponse envelope = Read(Sprintf(R"({"documents": [%s]})", c.document));
    // Has to stop the test on failure, because the next lines index Documents[0].
    ASSERT_EQ(envelope.Documents.size(), 1u);
    EXPECT_EQ(envelope.Documents[0].OrderEvidenceIssues(), c.issues) << c.document;
    EXPECT_EQ(envelope.Documents[0].HasCompleteOrderEvidenceFields(), c.issues.empty());
  }
  // A field of the wrong type is an error of the whole parse and not an evidence issue, unlike a
  // null or missing one. The message names the field that failed.
  EXPECT_THAT(ParseJson<VerifiedEnvelopeResponse>(R"({"documents": [{"tags": "x"}]})"),
              FailsWith("decode Verified document tags: "));
  EXPECT_THAT(ParseJson<VerifiedEnvelopeResponse>(R"({"documents": [{"signatures": [1]}]})"),
              FailsWith("decode Verified document signatures: "));
}

// Notifications come as an object keyed by id or as a list; both end up in one keyed container, so
// the code that reads them needs a single form.
TEST(EnvelopeReader, ReadsNotificationsAsMapOrList) {
  const VerifiedEnvelopeResponse envelope = Read(R"({"recipients": [
      {"notified": true, "completed": false, "notifications": {"a": {"status": "delivered"}}},
      {"notified": true, "completed": false,
       "notifications": [{"status": "sent"}, {"status": ""}, {"id": "x", "status": "bounced"}]},
      {"notified": null}]})");
  ASSERT_EQ(envelope.Recipients.size(), 3u);
  EXPECT_TRUE(envelope.Recipients[0].Notifications.contains("a"));
  EXPECT_THAT(envelope.Recipients[0].DeliveryEvidenceIssues(), IsEmpty());
  std::vector<std::string> keys;
  // List entries have no outer key: an entry with an "id" is kept under it, the others under their
  // position. The three entries here therefore become "0", "1" and "x".
  for (const auto& [key, n] : envelope.Recipients[1].Notifications) keys.push_back(key);
  EXPECT_THAT(keys, ElementsAre("0", "1", "x"));
  EXPECT_THAT(envelope.Recipients[1].DeliveryEvidenceIssues(),
              ElementsAre("recipient_notification_status_empty"));
  // "notified" is null and the other two fields are absent; both kinds are reported alike.
  EXPECT_THAT(
      envelope.Recipients[2].DeliveryEvidenceIssues(),
      ElementsAre("recipient_notified_missing_or_null", "recipient_completed_missing_or_null",
                  "recipient_notifications_missing_or_null"));
  // The "bounced" entry of the second recipient is enough for the whole envelope, although the
  // first recipient's mail was delivered.
  EXPECT_TRUE(envelope.Bounced());
  EXPECT_THAT(ParseJson<VerifiedEnvelopeResponse>(R"({"recipients": [{"notifications": 7}]})"),
              FailsWith("failed to unmarshal notifications as either map or slice: "));
  // The bounce status is compared with case, so "Bounced" does not count, whereas "REJECTED" in
  // the next test does count as a rejection.
  EXPECT_FALSE(Read(R"({"recipients": [{"notifications": [{"status": "Bounced"}]}]})").Bounced());
}

// A rejection is read from the documents, either from a signature's status in any case or from the
// document's own flag. The last line shows that a rejected signature listed under a recipient does
// not make the envelope rejected.
TEST(EnvelopeReader, TellsRejections) {
  EXPECT_TRUE(Read(R"({"documents": [{"signatures": [{"status": "REJECTED"}]}]})").Rejected());
  EXPECT_TRUE(Read(R"({"documents": [{"rejected": true}]})").Rejected());
  EXPECT_FALSE(Read(R"({"recipients": [{"signatures": [{"status": "rejected"}]}]})").Rejected());
}

// Strings together random JSON tokens and known keys, which reaches nestings and types that
// hand-written cases miss. The reader may refuse the text, but it must not crash or return a
// record that its own methods cannot handle.
TEST(EnvelopeReader, RandomInputGivesAnErrorOrARecord) {
  // The fixed seed gives the same 3000 texts in each run, so a failure can be repeated.
  std::mt19937 random(7);
  const std::string pieces[] = {"{",
                                "}",
                                "[",
                                "]",
                                ",",
                                ":",
                                "\"documents\"",
                                "\"tags\"",
                                "\"notifications\"",
                                "null",
                                "true",
                                "1",
                                "\"x\"",
                                "\xff",
                                "\"signatures\"",
                                "\"recipients\"",
                                "\"status\""};
  for (int round = 0; round < 3000; ++round) {
    std::string json;
    // Between 0 and 29 pieces; a length of 0 tries the empty text.
    const int length = static_cast<int>(random() % 30);
    for (int i = 0; i < length; ++i) json += pieces[random() % std::size(pieces)];
    const Result<VerifiedEnvelopeResponse> read = ParseJson<VerifiedEnvelopeResponse>(json);
    // A refused text is a fine outcome and is passed over. For an accepted one the two calls just
    // have to return, as nothing is known about the right answer.
    if (read) {
      (void)read->WhoSigned();
      (void)read->CustomerSignatureByEmailHash(verifiedEmailHash("a@b.no"));
      // The piece "\xff" is not valid UTF-8 and must not come out again in the written JSON. A
      // failed write becomes "", which is valid, so this line fails on bad output alone.
      EXPECT_TRUE(text::IsValidUtf8(ToJson(*read).value_or("")));
    }
  }
}

// Labels hold short codes or role words and become role words; verifiedRoleCode goes the other
// way, from role word to code.
TEST(Signers, RolesAndLabels) {
  struct Case {
    const char* label;
    const char* role;  // verifiedLabelRole
  };
  // Digits are carried over as they stand, so "MU01" becomes "cosigner01"; that such a number is
  // not valid for a contract is settled later, by validCoSignerCode. "MU1x" fails because "1x" is
  // not all digits, and "signer" because it names no party.
  const Case cases[] = {{"VK", "buyer"},
                        {" se ", "seller"},
                        {"mu", "cosigner"},
                        {"MU0", "cosigner0"},
                        {"MU01", "cosigner01"},
                        {"MU1x", ""},
                        {"buyer", "buyer"},
                        {"Cosigner3", "cosigner3"},
                        {"XX", ""},
                        {"", ""},
                        {"signer", ""}};
  for (const Case& c : cases) EXPECT_EQ(verifiedLabelRole(c.label), c.role) << c.label;
  EXPECT_EQ(verifiedRoleCode(" Cosigner12 "), "MU12");
  EXPECT_EQ(verifiedRoleCode("cosigner"), "MU");
  // What follows "cosigner" must be digits alone; "-1" is not, so there is no code.
  EXPECT_EQ(verifiedRoleCode("cosigner-1"), "");
  // "signer" is said of whoever signs and tells no party apart, so it counts as no role.
  EXPECT_EQ(verifiedSemanticRole(" Signer "), "");
}

// A contract needs the buyer, the seller and exactly the stated number of co-signers, in any
// order.
TEST(Signers, RequiredSignatures) {
  struct Case {
    std::vector<std::string> signers;
    int64_t co_signers;
    bool complete;
  };
  // Two plain "MU" satisfy a count of 2, but "MU" beside "MU1" does not, since numbered and
  // unnumbered codes may not be mixed. Numbers must run from 1 without gaps: "MU2" alone fails for
  // a count of 1 though the count fits. Codes are compared with case, and one unknown signer
  // spoils the list even when both parties have signed.
  const Case cases[] = {
      {{"VK", "SE"}, 0, true},
      {{"VK"}, 0, false},
      {{"VK", "SE", "MU1"}, 0, false},
      {{"VK", "SE", "MU1", "MU2"}, 2, true},
      {{"MU2", "SE", "MU1", "VK"}, 2, true},
      {{"VK", "SE", "MU", "MU"}, 2, true},
      {{"VK", "SE", "MU", "MU1"}, 2, false},
      {{"VK", "SE", "MU2"}, 1, false},
      {{"VK", "SE", "MU01"}, 1, false},
      {{"VK", "SE", "unknown"}, 0, false},
      {{"VK", "SE", "mu1"}, 1, false},
      {{"VK", "SE"}, -1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HasRequiredContractSignatures(c.signers, c.co_signers), c.complete)
        << testing::PrintToString(c.signers) << " " << c.co_signers;
  }
}

// The domain tests below rely on the settings in force listing this domain as a buyer's and the
// next one as neutral; if those settings change, these constants must follow.
constexpr char kBuyerDomain[] = "buyer-a.ovra.invalid";
constexpr char kNeutralDomain[] = "neutral.ovra.invalid";

// One signature as it stands in a document. The arguments are put into the JSON unescaped, so they
// may hold no quotes or backslashes; an empty argument gives an empty string and not a missing
// field.
std::string Signature(std::string_view recipient, std::string_view email, std::string_view date,
                      std::string_view status = "signed") {
  return Sprintf(R"({"status": "%s", "email": "%s", "date": "%s", "recipient": {"uid": "%s"}})",
                 status, email, date, recipient);
}

// An envelope with a single document. The recipients and signatures are comma-separated objects
// without brackets, while the tags bring their own.
std::string Envelope(std::string_view recipients, std::string_view signatures,
                     std::string_view tags = "[]") {
  return Sprintf(R"({"recipients": [%s], "documents": [{"tags": %s, "signatures": [%s]}]})",
                 recipients, tags, signatures);
}

// The signatures are listed out of time order, with a repeat, a stranger and one not yet made, to
// show what WhoSigned drops and how it sorts.
TEST(Signers, WhoSignedInSigningOrder) {
  const std::string recipients =
      R"({"uid": "r1", "email": "kjoper@firma.no", "role": {"name": "signer", "label": "VK"}},
         {"uid": "r2", "email": "selger@epost.no", "role": {"name": "signer", "label": "SE"}})";
  const std::string signatures = Signature("r2", "selger@epost.no", "2025-03-05T10:00:00Z") + "," +
                                 Signature("r1", "kjoper@firma.no", "2025-03-05T09:00:00Z") + "," +
                                 Signature("r1", "kjoper@firma.no", "2025-03-05T11:00:00Z") + "," +
                                 Signature("", "fremmed@x.no", "2025-03-05T12:00:00Z") + "," +
                                 Signature("r2", "", "2025-03-05T08:00:00Z", "pending");
  // The second signature of r1 has the same key as the first and is dropped, and the pending one
  // is not counted even though its date is the earliest. That leaves VK at 09:00, SE at 10:00 and
  // the stranger at 12:00, who matches no recipient and is "unknown".
  EXPECT_THAT(Read(Envelope(recipients, signatures)).WhoSigned(),
              ElementsAre("VK", "SE", "unknown"));
  // One outdated document replaces the whole list by the single word "aborted", although the
  // signatures are the same as above.
  EXPECT_THAT(Read(Envelope(recipients, signatures, R"(["Utdatert"])")).WhoSigned(),
              ElementsAre("aborted"));
  EXPECT_THAT(Read(Envelope(recipients, "")).WhoSigned(), IsEmpty());
  VerifiedEnvelopeResponse aborted = Read(Envelope(recipients, signatures));
  // The flag alone, without the tag, has the same effect.
  aborted.Aborted = true;
  EXPECT_THAT(aborted.WhoSigned(), ElementsAre("aborted"));
}

// A signature that names neither a recipient nor an address is nobody's, even when one recipient
// has no address either: counted as that co-signer's, it completed a contract no one signed for.
TEST(Signers, ASignatureWithoutRecipientOrAddressIsNobodys) {
  const std::string recipients =
      R"({"uid": "r1", "email": "kjoper@firma.no", "role": {"label": "VK"}},
         {"uid": "r2", "email": "selger@epost.no", "role": {"label": "SE"}},
         {"uid": "r3", "email": "", "role": {"label": "MU1"}})";
  // The blank in the third signature matters: its address is trimmed to "", which would equal the
  // empty address of r3 if empty addresses were compared at all.
  const std::string signatures = Signature("r1", "kjoper@firma.no", "2025-03-05T09:00:00Z") + "," +
                                 Signature("r2", "selger@epost.no", "2025-03-05T10:00:00Z") + "," +
                                 Signature("", " ", "2025-03-05T11:00:00Z");
  const std::vector<std::string> signers = Read(Envelope(recipients, signatures)).WhoSigned();
  EXPECT_THAT(signers, ElementsAre("VK", "SE", "unknown"));
  // "unknown" is not a party code, so the list is refused outright, whatever the number of
  // co-signers.
  EXPECT_FALSE(HasRequiredContractSignatures(signers, 1));
}

// No recipient here has a role that names a party, "signer" being none, so the signers are told
// apart by the domains of their addresses.
TEST(Signers, WithoutRolesTheMailDomainDecides) {
  const std::string recipients =
      R"({"uid": "r1", "email": "a@buyer-a.ovra.invalid", "role": {"name": "signer"}},
         {"uid": "r2", "email": "b@neutral.ovra.invalid"},
         {"uid": "r3", "email": "c@gmail.invalid"})";
  // In order: r1 has no address on the signature, so the recipient's own is used and gives VK; the
  // neutral domain gives "unknown"; r3 has another domain and gives SE; an address with a display
  // name is not a plain one and gives "unknown"; the last names no recipient, but its domain gives
  // VK.
  const std::string signatures =
      Signature("r1", "", "2025-01-01T01:00:00Z") + "," +
      Signature("r2", "b@neutral.ovra.invalid", "2025-01-01T02:00:00Z") + "," +
      Signature("r3", "C@Gmail.invalid", "2025-01-01T03:00:00Z") + "," +
      Signature("", "Ola <d@gmail.invalid>", "2025-01-01T04:00:00Z") + "," +
      Signature("", "e@buyer-a.ovra.invalid", "2025-01-01T05:00:00Z");
  EXPECT_THAT(Read(Envelope(recipients, signatures)).WhoSigned(),
              ElementsAre("VK", "unknown", "SE", "unknown", "VK"));
  EXPECT_EQ(verifiedSignerCode("", std::string("x@") + kBuyerDomain, true), "VK");
  EXPECT_EQ(verifiedSignerCode("", std::string("x@") + kNeutralDomain, true), "unknown");
  {
    // Both the address and the setting are lowered beyond ASCII before they are compared; with
    // ASCII lowering "ØY.invalid" would miss "øy.invalid" and the buyer would pass for the seller.
    const ScopedSettings nordic([](Settings& s) {
      s.Documents.EsigningBuyerMailDomains = {"skogeier.invalid", "øy.invalid"};
    });
    EXPECT_EQ(verifiedSignerCode("", "Per@ØY.invalid", true), "VK");
  }

  // Once one recipient has a role, the domains count for nothing.
  const std::string labelled =
      R"({"uid": "r1", "email": "a@buyer-a.ovra.invalid", "role": {"label": "VK"}})";
  // By its domain this stranger would be taken for the seller. The label VK on r1 switches the
  // domains off for the whole envelope, and the stranger stays "unknown".
  EXPECT_THAT(Read(Envelope(labelled, Signature("", "z@other.invalid", "2025-01-01T01:00:00Z")))
                  .WhoSigned(),
              ElementsAre("unknown"));

  // With no buyer and no neutral domain set, a plain address falls through to the seller, so the
  // address that gave VK above now gives SE.
  const ScopedSettings none([](Settings& s) {
    s.Documents.EsigningBuyerMailDomains.clear();
    s.Documents.EsigningNeutralMailDomain = "";
  });
  EXPECT_EQ(verifiedSignerCode("", std::string("x@") + kBuyerDomain, true), "SE");
}

// The customer is known by the hash of an address alone, so the hash must not depend on blanks or
// capitals in the way the address was typed.
TEST(Signers, CustomerByEmailHash) {
  const std::string hash = verifiedEmailHash("ola@epost.no");
  EXPECT_EQ(verifiedEmailHash("  OLA@Epost.no "), hash);
  // SHA-256 has 32 bytes, written as 64 hex digits.
  EXPECT_EQ(hash.size(), 64u);
  // A blank address gives no hash rather than the hash of nothing; otherwise all recipients
  // without an address would seem to be one customer.
  EXPECT_EQ(verifiedEmailHash(" "), "");
  // Letters beyond ASCII are lowered too: the same address in capitals is the same customer.
  EXPECT_EQ(verifiedEmailHash(" ÅSE@ØYA.NO "), verifiedEmailHash("åse@øya.no"));
  // The signature carries no address and is tied to the customer by the uid r1 alone, whose
  // address matches once it is lowered.
  EXPECT_EQ(Read(Envelope(R"({"uid": "r1", "email": "ÅSE@epost.no", "role": {"label": "SE"}})",
                          Signature("r1", "", "2025-01-01T01:00:00Z")))
                .CustomerSignatureByEmailHash(verifiedEmailHash("åse@epost.no"))
                .Status,
            "signed");

  const std::string seller = R"({"uid": "r1", "email": "ola@epost.no", "role": {"label": "SE"}})";
  const auto result = [&](std::string_view recipients, std::string_view signatures) {
    return Read(Envelope(recipients, signatures)).CustomerSignatureByEmailHash(hash);
  };
  // A recipient with this address exists but has decided nothing yet, so the answer is "pending"
  // and not "unknown".
  EXPECT_EQ(result(seller, "").Status, "pending");
  // A rejection after a signature takes over both the status and the date.
  const CustomerSignatureResult rejected_last =
      result(seller, Signature("r1", "ola@epost.no", "2025-01-01T01:00:00Z") + "," +
                         Signature("r1", "", "2025-01-02T01:00:00Z", "rejected"));
  EXPECT_EQ(rejected_last.Status, "rejected");
  // 1735779600 is 2025-01-02T01:00:00Z, the date of the rejection.
  EXPECT_EQ(rejected_last.SigningAt, oqtime::FromUnix(1735779600));
  // The same two decisions in the other order: a signature after a rejection changes nothing, so
  // the date stays 1735693200, which is 2025-01-01T01:00:00Z.
  const CustomerSignatureResult signed_last =
      result(seller, Signature("r1", "", "2025-01-01T01:00:00Z", "rejected") + "," +
                         Signature("r1", "", "2025-01-02T01:00:00Z"));
  EXPECT_EQ(signed_last.Status, "rejected");
  EXPECT_EQ(signed_last.SigningAt, oqtime::FromUnix(1735693200));
  EXPECT_EQ(result(seller, Signature("r1", "", "2025-01-01T01:00:00Z")).Status, "signed");

  // Two recipients with different uids share the address once it is lowered, and neither is marked
  // as the seller. The customer is then found but cannot be told apart, hence Matched with the
  // status "unknown".
  const std::string two =
      R"({"uid": "r1", "email": "ola@epost.no"}, {"uid": "r2", "email": "OLA@epost.no"})";
  const CustomerSignatureResult ambiguous = result(two, "");
  EXPECT_TRUE(ambiguous.Matched);
  EXPECT_EQ(ambiguous.Status, "unknown");
  // An empty hash must match nobody, not even a recipient without an address.
  EXPECT_FALSE(Read("{}").CustomerSignatureByEmailHash("").Matched);
}

TEST(Recipients, SplitsNames) {
  const std::string sixty(60, 'a');
  const std::string long_first(55, 'b');
  struct Case {
    std::string name, given, family;
  };
  // The first word is the given name and the rest the family name; a single word serves as both,
  // so neither is empty unless the whole name is blank. Each part is cut to 50 bytes on its own:
  // 55 letters before " Hansen" shrink to 50 and leave the family name whole.
  const Case cases[] = {
      {"Ola Nordmann", "Ola", "Nordmann"},
      {"Kari", "Kari", "Kari"},
      {"  ", "", ""},
      {"Anne   Marie Hansen Berg", "Anne", "Marie Hansen Berg"},
      {"Ola " + sixty, "Ola", sixty.substr(0, 50)},
      {long_first + " Hansen", long_first.substr(0, 50), "Hansen"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(splitVerifiedRecipientName(c.name), std::make_pair(c.given, c.family)) << c.name;
  }
  // A cut inside a character moves back to its start.
  const std::string umlauts = std::string(49, 'x') + "æøå";
  EXPECT_EQ(truncateVerifiedRecipientName(umlauts), std::string(49, 'x'));

  // Mixes blanks, letters of two bytes and the lone lead byte "\xc3", which starts a character
  // that may never be finished. Just the limit is checked, since it must hold for broken text too.
  std::mt19937 random(3);
  for (int round = 0; round < 2000; ++round) {
    std::string name;
    const int length = static_cast<int>(random() % 140);
    for (int i = 0; i < length; ++i) {
      const char* pieces[] = {" ", "a", "ø", "\t", "Åse", "\xc3", "bb"};
      name += pieces[random() % 7];
    }
    const auto [given, family] = splitVerifiedRecipientName(name);
    // The size is in bytes, not characters, so a name of two-byte letters holds about half as many
    // of them.
    EXPECT_LE(given.size(), kRecipientNameLimit);
    EXPECT_LE(family.size(), kRecipientNameLimit);
  }
}

TEST(Recipients, BuildsRequestsAndChecksLabels) {
  // The blanks round the address and the telephone number are trimmed here, before the request is
  // built.
  const VerifiedRecipientsRequest ola =
      NewVerifiedRecipientsRequest(" ola@epost.no ", "Ola Nordmann", " 900 ", "email");
  EXPECT_EQ(ola.String(), "Ola Nordmann, e-post: ola@epost.no");
  EXPECT_EQ(ola.Telephone, "900");
  // Comparing the full text fixes the order of the keys as well. Empty fields such as "company"
  // are written as "", but an empty label is left out of "role".
  EXPECT_EQ(ToJson(ola).value(),
            R"({"company":"","email":"ola@epost.no","familyName":"Nordmann","givenName":"Ola",)"
            R"("language":"nb_NO","organizationNumber":"","telephone":"900",)"
            R"("notificationMethod":"email","signingMethod":"email","order":100,)"
            R"("role":{"action":"sign","name":"signer"}})");
  // The label is set on a copy, with its blanks trimmed; the next check shows that the original
  // keeps none, so one request can serve for several labels.
  const VerifiedRecipientsRequest labelled = ola.WithSignerLabel(" VK ");
  EXPECT_EQ(labelled.Role.Label, "VK");
  EXPECT_EQ(ola.Role.Label, "");

  // "mu1" in small letters passes here, since labels are read without regard to case.
  EXPECT_OK(validateRecipientLabels(
      {ola.WithSignerLabel("VK"), ola.WithSignerLabel("SE"), ola.WithSignerLabel("mu1")}));
  EXPECT_OK(validateRecipientLabels({ola, ola, ola}));
  // Half-labelled lists are refused: one role in an envelope switches off the mail domains, so the
  // signer without a label could no longer be recognised.
  EXPECT_THAT(validateRecipientLabels({ola.WithSignerLabel("VK"), ola.WithSignerLabel("SE"), ola}),
              FailsWith("must all carry a party label or none: 2 of 3 labelled"));
  const Status bad = validateRecipientLabels({ola.WithSignerLabel("XX")});
  // The message may quote the label but not the recipient, whose name and address are replaced.
  EXPECT_THAT(bad,
              FailsWith(R"(verified recipient label "XX" for <redacted> is not a party code)"));

  VerifiedRecipientsRequests both;
  both.BuyerName = "Kari";
  both.BuyerOrgName = "Skog AS";
  both.MuniName = "Lia";
  both.AddTags(std::string("Kontrakt"), std::string(""));
  // The tags come out in a fixed order and not in the order in which the fields were set, with
  // added tags at the end. An empty added tag is kept as well.
  EXPECT_THAT(both.Tags(), ElementsAre("Kari", "Lia", "Skog AS", "Kontrakt", ""));
  VerifiedTagsBody body{.Tags = std::vector<std::string>{"a"}};
  // "a" is already held and is not added twice; "A" differs in case and counts as a tag of its
  // own.
  body.Add({"b", "a", "A"});
  EXPECT_THAT(*body.Tags, ElementsAre("a", "b", "A"));
}

TEST(Orders, FindsTheOrderOfADocument) {
  const auto named = [](std::string name) {
    VerifiedDocument document;
    document.Name = std::move(name);
    return document;
  };
  // The number is found between double underscores or between spaced dashes. With the same
  // argument the AVTALE_SK name gives none, although a number stands in the same place, and a name
  // without a number gives an empty text.
  EXPECT_EQ(named("AVTALE_HOGST__123456__Ola__20240101.pdf").orderNum(false), "123456");
  EXPECT_EQ(named("Kontrakt - 123456 - Ola").orderNum(false), "123456");
  EXPECT_EQ(named("AVTALE_SK__99__x").orderNum(false), "");
  EXPECT_EQ(named("AVTALE_HOGST").orderNum(false), "");

  // For order 123 one document is outdated and the other is not, so there is no single answer. The
  // third has order 1234, of which 123 is just a beginning, and must not be mixed up with it.
  const VerifiedEnvelopeResponse envelope = Read(R"({"documents": [
      {"name": "AVTALE_HOGST__123__b.pdf", "tags": ["Utdatert"]},
      {"name": "AVTALE_HOGST__123__a.pdf", "tags": []},
      {"name": "AVTALE_HOGST__1234__a.pdf"}]})");
  EXPECT_THAT(ResolveDocumentForOrder(&envelope, "123"),
              FailsWith("conflicting Verified order document validity"));
  // The same conflict that ResolveDocumentForOrder reports as an error becomes a plain "not found"
  // here.
  EXPECT_FALSE(DocumentForOrder(&envelope, "123").found);
  const DocumentForOrderResult found = DocumentForOrder(&envelope, "1234");
  ASSERT_TRUE(found.found);
  EXPECT_EQ(found.document->Name, "AVTALE_HOGST__1234__a.pdf");
  EXPECT_FALSE(DocumentForOrder(nullptr, "1234").found);

  // Neither of the two is outdated, so there is no conflict; the choice falls on the "a" name
  // although it stands second in the list.
  VerifiedEnvelopeResponse same = Read(R"({"documents": [
      {"name": "AVTALE_HOGST__7__b.pdf"}, {"name": "AVTALE_HOGST__7__a.pdf"}]})");
  EXPECT_EQ(DocumentForOrder(&same, "7").document->Name, "AVTALE_HOGST__7__a.pdf");
}

TEST(Orders, ReasonsToDisregardAnEnvelope) {
  // Published, not completed, and one notification bounced: nothing but the bounce speaks against
  // the envelope.
  VerifiedEnvelopeResponse bounced = Read(Sprintf(
      R"({%s, "expired": false, "recipients": [{"notifications": [{"status": "bounced"}]}],
          "documents": [{"name": "x"}]})",
      kFlags));
  EXPECT_THAT(OrderEnvelopeExclusionReasons(&bounced, &bounced.Documents[0]),
              ElementsAre("bounced"));
  // Once the envelope is completed the bounced mail no longer matters, as the signatures came in
  // all the same.
  bounced.Completed = true;
  EXPECT_THAT(OrderEnvelopeExclusionReasons(&bounced, &bounced.Documents[0]), IsEmpty());
  // A null document means there is no evidence to judge by. The document above lacks its evidence
  // fields too, but merely lacking them does not give this reason.
  EXPECT_THAT(OrderEnvelopeExclusionReasons(&bounced, nullptr), ElementsAre("missing_evidence"));

  // "published" is absent and so reads as false, which gives "unpublished". The reasons add up
  // instead of stopping at the first, envelope flags before those of the document.
  VerifiedEnvelopeResponse all = Read(R"({"aborted": true, "trashed": true, "expired": true,
      "documents": [{"name": "x", "rejected": true, "tags": ["Utdatert"]}]})");
  EXPECT_THAT(OrderEnvelopeExclusionReasons(&all, &all.Documents[0]),
              ElementsAre("unpublished", "aborted", "trashed", "expired", "rejected", "outdated"));
}

}  // namespace
}  // namespace ovra::esigning
