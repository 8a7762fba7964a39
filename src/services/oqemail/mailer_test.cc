#include "services/oqemail/mailer.h"

#include "base/oqtime/device_location.h"
#include "base/oqtime/fake_clock.h"
#include "base/oqtime/zone.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/mail/mail_service.h"

namespace ovra::oqemail {
namespace {

using standin::Fault;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr char kOrg[] = "100000010";
// Selects the status requests from the sending ones when requests are counted, routed or made to
// fail.
constexpr char kChecks[] = "GET /v3/messages";

// The name and the subject hold characters that HTML must escape, the bcc gives the mail a second
// receiver, and the second report receiver shows that only the first is told.
Mail TrackedMail() {
  return {.sender_org_num = kOrg,
          .to = {{"Kari <Li>", "kari@skog.test"}},
          .subject = "Gran & furu",
          .html_body = "<b>Hei</b>",
          .bcc = {{"Arkiv", "arkiv@skog.test"}},
          .report_to = {{"Ola", "ola@ovra.test"}, {"Per", "per@ovra.test"}}};
}

// The members depend on their order: the settings are made from the service, and the mailer uses
// the clock. Being declared last, the mailer is destroyed first, while the others still exist.
class MailerTest : public ::testing::Test {
 protected:
  // Expects exactly one check, at the end of each wait.
  void ExpectChecksAfter(std::initializer_list<Duration> waits) {
    for (const Duration wait : waits) {
      const size_t before = server().RequestCount(kChecks);
      // Stopping a millisecond short proves that the check does not come early; the last
      // millisecond then makes it due.
      Pass(wait - 1ms);
      EXPECT_EQ(server().RequestCount(kChecks), before);
      Pass(1ms);
      EXPECT_EQ(server().RequestCount(kChecks), before + 1);
    }
  }

  void Pass(Duration d) {
    clock_.Advance(d);
    // A check sets the alarm for the next one before its task ends. Without this wait the clock
    // could move on before that alarm exists, and the next check would come late.
    mailer_.AwaitDueChecks();
  }

  standin::HttpServer& server() { return service_.server(); }

  const fixture::LogCapture log_;
  // A fixed start makes the time in a report predictable: a bounce seen after 120, 30 and 60
  // seconds is noticed at 12:03:30.
  FakeClock clock_{oqtime::Date(2025, 3, 15, 12, 0, 0, oqtime::DeviceLocation())};
  standin::MailService service_;
  const ScopedSettings settings_{[this](Settings& s) { service_.Configure(s, kOrg); }};
  Mailer mailer_{clock_};
};

TEST_F(MailerTest, SendsToEachAddressOnceAndTracksNothingUnasked) {
  // Two addresses occur twice, differing in letter case: one within `to`, one in both `to` and
  // `cc`.
  ASSERT_OK(mailer_.SendMail({
      .sender_org_num = kOrg,
      .to = {{"Åse", "ÅSE@skog.test"}, {"", "bo@skog.test"}, {"Bo", "Bo@skog.test"}},
      .subject = "Faktura",
      .html_body = "Hei",
      .attachments = {{.Content = "JVBERg==", .Type = "application/pdf", .Filename = "f.pdf"}},
      .cc = {{"Annen", "åse@skog.test"}},
      .bcc = {{"Arkiv", "arkiv@skog.test"}},
  }));
  EXPECT_EQ(
      server().Requests().at(0).body,
      R"({"from":{"name":"Skogkontoret","email":"post@skogkontoret.test"},"subject":"Faktura",)"
      R"("personalizations":[{"to":[{"name":"Åse","email":"ÅSE@skog.test"},)"
      R"({"email":"bo@skog.test"}],"bcc":[{"name":"Arkiv","email":"arkiv@skog.test"}]}],)"
      R"("content":[{"type":"text/html","value":"Hei"}],)"
      R"("attachments":[{"content":"JVBERg==","type":"application/pdf","filename":"f.pdf"}]})");
  EXPECT_EQ(clock_.PendingAlarms(), 0);
}

TEST_F(MailerTest, FailsWithoutReceiverOrSenderOrWhenRefused) {
  EXPECT_THAT(mailer_.SendMail({.sender_org_num = kOrg}), FailsWith("missing receiver e-mail"));
  // A usable second receiver does not make up for an empty address in the first.
  EXPECT_THAT(mailer_.SendMail({.sender_org_num = kOrg, .to = {{"Kari", ""}, {"", "a@b.test"}}}),
              FailsWith("missing receiver e-mail"));
  EXPECT_THAT(mailer_.SendMail({.sender_org_num = "7", .to = {{"", "a@b.test"}}}),
              FailsWith("unknown SendGrid sender orgNum 7"));
  // The three calls above were turned down before a request was made.
  EXPECT_EQ(server().RequestCount(), 0);

  // This status concerns one request only. The service's answer must reach the error text, but the
  // receiver's address must not.
  server().Inject(Fault::WithStatus(413, "too large").Once());
  const Status refused = mailer_.SendMail(TrackedMail());
  EXPECT_THAT(refused, FailsWith("email to  failed: too large"));
  EXPECT_THAT(refused.error().text(), Not(HasSubstr("kari@")));
  server().SetDown(true);
  EXPECT_THAT(mailer_.SendMail(TrackedMail()), FailsWith("/v3/mail/send"));
  // Neither the refused mail nor the one that found the server down is tracked.
  EXPECT_EQ(clock_.PendingAlarms(), 0);
}

TEST_F(MailerTest, ReportsABounceToTheFirstReportReceiver) {
  service_.SetStatusFor("kari@skog.test", "processing");
  ASSERT_OK(mailer_.SendMail(TrackedMail()));
  // Two checks find the mail under way and let the tracking go on; the third meets the bounce.
  ExpectChecksAfter({120s, 30s});
  service_.SetStatusFor("kari@skog.test", "bounce");
  ExpectChecksAfter({60s});

  const std::vector<standin::SentMail> sent = service_.Sent();
  // The mail itself and one report.
  ASSERT_EQ(sent.size(), 2);
  EXPECT_THAT(sent[1].to, ElementsAre("ola@ovra.test"));
  EXPECT_EQ(sent[1].subject, "⚠️ E-post leveringsfeil: Gran & furu");
  // Both receivers are marked, though only one bounced. The receiver's name and the subject are
  // escaped, while the original body keeps its tags.
  EXPECT_THAT(sent[1].html,
              AllOf(HasSubstr(">E-post bounced med status: bounce<"),
                    HasSubstr("<code>" + sent[0].id + "</code>"), HasSubstr("2025-03-15 12:03:30"),
                    HasSubstr("<pre>  • Kari &lt;Li&gt; (kari@skog.test) - ❌ IKKE LEVERT\n\nBCC:\n"
                              "  • Arkiv (arkiv@skog.test) - ❌ IKKE LEVERT\n</pre>"),
                    HasSubstr("Gran &amp; furu"), HasSubstr("<b>Hei</b>")));
  EXPECT_EQ(clock_.PendingAlarms(), 0);
  EXPECT_THAT(log_.Text(), Not(HasSubstr(service_.key())));
}

// The service sums up a bounce, a drop or a block at a receiver as "not_delivered".
TEST_F(MailerTest, ReportsAMailTheServiceCallsNotDelivered) {
  service_.SetStatusFor("kari@skog.test", "processed");
  ASSERT_OK(mailer_.SendMail(TrackedMail()));
  ExpectChecksAfter({120s});
  service_.SetStatusFor("kari@skog.test", "not_delivered");
  ExpectChecksAfter({30s});
  ASSERT_EQ(service_.Sent().size(), 2);
  EXPECT_THAT(service_.Sent()[1].to, ElementsAre("ola@ovra.test"));
  EXPECT_THAT(service_.Sent()[1].html,
              AllOf(HasSubstr(">E-post bounced med status: not_delivered<"),
                    HasSubstr("- ❌ IKKE LEVERT")));
  EXPECT_EQ(clock_.PendingAlarms(), 0);
}

TEST_F(MailerTest, EndsSilentlyWhenDeliveredOrStillUnderWay) {
  // No status is set for this mail, and its first check already ends the tracking.
  ASSERT_OK(mailer_.SendMail(TrackedMail()));
  ExpectChecksAfter({120s});
  EXPECT_EQ(clock_.PendingAlarms(), 0);

  service_.SetStatusFor("kari@skog.test", "processing");
  ASSERT_OK(mailer_.SendMail(TrackedMail()));
  // An answer with status 200 that is not JSON fails the first check. It uses up one of the five
  // attempts, and the remaining four find the mail under way.
  server().Inject(Fault::WithStatus(200, "<html>").Once());
  ExpectChecksAfter({120s, 30s, 60s, 120s, 180s});
  EXPECT_EQ(clock_.PendingAlarms(), 0);
  // The two mails sent above, and no report for either.
  EXPECT_EQ(service_.Sent().size(), 2);
}

TEST_F(MailerTest, ReportsTheLastStatusWhenTheFinalCheckFails) {
  service_.SetStatusFor("kari@skog.test", "processing");
  ASSERT_OK(mailer_.SendMail(TrackedMail()));
  ExpectChecksAfter({120s});
  // The fault hits the checks alone, so the report can still be sent. It stays in force for the
  // second check to the fifth.
  server().Inject(Fault::WithStatus(500).On(kChecks));
  ExpectChecksAfter({30s, 60s, 120s, 180s});
  // The reason comes from the failed fifth check, the status from the first one, which was
  // answered.
  EXPECT_THAT(
      service_.Sent().at(1).html,
      AllOf(HasSubstr("leveringsstatus etter 5 forsøk: sendGrid API error: 500"),
            HasSubstr(">processing<"), HasSubstr("- ❔ UKJENT"), Not(HasSubstr("IKKE LEVERT"))));
}

// Ten mails sent since are the account's newest ten; the check asks for this one.
TEST_F(MailerTest, FindsTheMailBehindManyNewerOnes) {
  ASSERT_OK(mailer_.SendMail(TrackedMail()));
  for (int i = 0; i < 10; ++i) {
    // These mails have no report receiver, so the single check expected below belongs to the first
    // mail.
    ASSERT_OK(mailer_.SendMail({.sender_org_num = kOrg,
                                .to = {{"", Sprintf("mottaker%d@skog.test", i)}},
                                .subject = "Faktura",
                                .html_body = "Hei"}));
  }
  ExpectChecksAfter({120s});
  EXPECT_THAT(log_.Text(), HasSubstr("Email delivered successfully"));
  EXPECT_EQ(clock_.PendingAlarms(), 0);
  // The eleven mails sent here; a report would have made twelve.
  EXPECT_EQ(service_.Sent().size(), 11);
}

// The service may list a mail late or not at all; one it never listed may well have arrived.
TEST_F(MailerTest, ReportsAMailNeverFoundAsUnknownNotUndelivered) {
  ASSERT_OK(mailer_.SendMail(TrackedMail()));
  // An answer without entries counts as a failed check, not as a status, so each of the five
  // attempts ends with the mail not found.
  server().Route(kChecks, http::JsonResponse(200, R"({"messages": []})"));
  ExpectChecksAfter({120s, 30s, 60s, 120s, 180s});
  ASSERT_EQ(service_.Sent().size(), 2);
  const standin::SentMail report = service_.Sent()[1];
  EXPECT_THAT(report.to, ElementsAre("ola@ovra.test"));
  EXPECT_EQ(report.subject, "⚠️ Ukjent leveringsstatus for e-post: Gran & furu");
  // No check ever saw a status, so the report falls back to "ukjent".
  EXPECT_THAT(report.html,
              AllOf(HasSubstr("etter 5 forsøk: message ID " + service_.Sent()[0].id + " not found"),
                    HasSubstr(">ukjent<"),
                    HasSubstr("<pre>  • Kari &lt;Li&gt; (kari@skog.test) - ❔ UKJENT\n\nBCC:\n"),
                    Not(HasSubstr("IKKE LEVERT")), Not(HasSubstr("Leveringsfeil"))));
  EXPECT_THAT(log_.Text(), AllOf(HasSubstr("WARN Delivery status unknown for Message ID "),
                                 Not(HasSubstr("Delivery failure detected"))));
}

TEST_F(MailerTest, MatchesTheIdWithoutItsBracketsAndLogsAReportThatFails) {
  // The brackets are trimmed when the mail is sent, so the checks ask for "abc".
  server().Inject(
      Fault::WithResponse({.status = 202, .headers = {{"X-Message-Id", "[abc]"}}}).Once());
  ASSERT_OK(mailer_.SendMail(TrackedMail()));
  // An empty id and one that merely contains "abc" must not match. If either did, its "delivered"
  // would end the tracking here.
  server().Route(kChecks, http::JsonResponse(200, R"({"messages": [
      {"msg_id": "", "status": "delivered"}, {"msg_id": "xabc", "status": "delivered"}]})"));
  ExpectChecksAfter({120s});
  EXPECT_THAT(log_.Text(), HasSubstr("attempt 1/5 failed: message ID abc not found yet"));

  // "abc.1" begins with the sent id and does match, and "dropped" counts as a failure.
  server().Route(kChecks, http::JsonResponse(
                              200, R"({"messages": [{"msg_id": "abc.1", "status": "dropped"}]})"));
  // Now the report itself is refused. The log tells of it without the address of its receiver.
  server().Inject(Fault::WithStatus(500).On("/v3/mail/send"));
  ExpectChecksAfter({30s});
  EXPECT_THAT(log_.Text(), HasSubstr("ERROR Failed to send delivery failure report to : "));
  EXPECT_THAT(log_.Text(), Not(HasSubstr("ola@")));
}

// The service lists the mail once for each receiver, under the sent id and a suffix.
TEST_F(MailerTest, ReportsABounceOfAnyReceiverAndEndsOnlyWhenAllHaveIt) {
  ASSERT_OK(mailer_.SendMail(TrackedMail()));
  std::string id = service_.Sent().at(0).id;
  // Takes the id by reference, so that the same function answers for the second mail once the id
  // is replaced.
  const auto answer = [&](std::string_view first, std::string_view second) {
    server().Route(kChecks, http::JsonResponse(200, Sprintf(R"({"messages": [
        {"msg_id": "%s.filter0001.0", "to_email": "kari@skog.test", "status": "%s"},
        {"msg_id": "%s.filter0002.0", "to_email": "arkiv@skog.test", "status": "%s"}]})",
                                                            id, first, id, second)));
  };
  // One receiver has the mail and the other does not, so the mail as a whole is still under way
  // and an alarm stays set.
  answer("delivered", "processing");
  ExpectChecksAfter({120s, 30s});
  EXPECT_EQ(clock_.PendingAlarms(), 1);
  // The bounce decides although a delivered entry stands before it.
  answer("delivered", "bounce");
  ExpectChecksAfter({60s});
  ASSERT_EQ(service_.Sent().size(), 2);
  EXPECT_THAT(service_.Sent()[1].html, HasSubstr(">E-post bounced med status: bounce<"));
  EXPECT_EQ(clock_.PendingAlarms(), 0);

  ASSERT_OK(mailer_.SendMail(TrackedMail()));
  // Index 2, because the report on the first mail was sent in between.
  id = service_.Sent().at(2).id;
  answer("delivered", "delivered");
  ExpectChecksAfter({120s});
  EXPECT_EQ(clock_.PendingAlarms(), 0);
  EXPECT_EQ(service_.Sent().size(), 3);
}

// The service may list a mail for some of its receivers before the others.
TEST_F(MailerTest, WaitsForEveryReceiverToBeListedBeforeCallingAMailDelivered) {
  ASSERT_OK(mailer_.SendMail(TrackedMail()));
  std::string id = service_.Sent().at(0).id;
  const auto entry = [&](int n, std::string_view to, std::string_view status) {
    return Sprintf(R"({"msg_id": "%s.filter%04d.0", "to_email": "%s", "status": "%s"})", id, n, to,
                   status);
  };
  // The only entry says "delivered", but the bcc receiver is not listed yet, so the check must
  // treat the mail as still under way.
  server().Route(
      kChecks, http::JsonResponse(
                   200, Sprintf(R"({"messages": [%s]})", entry(1, "kari@skog.test", "delivered"))));
  ExpectChecksAfter({120s});
  EXPECT_EQ(clock_.PendingAlarms(), 1);
  EXPECT_THAT(log_.Text(), Not(HasSubstr("Email delivered successfully")));

  server().Route(kChecks,
                 http::JsonResponse(200, Sprintf(R"({"messages": [%s, %s]})",
                                                 entry(1, "kari@skog.test", "delivered"),
                                                 entry(2, "ARKIV@skog.test", "not_delivered"))));
  ExpectChecksAfter({30s});
  ASSERT_EQ(service_.Sent().size(), 2);
  EXPECT_THAT(service_.Sent()[1].html, HasSubstr(">E-post bounced med status: not_delivered<"));

  ASSERT_OK(mailer_.SendMail(TrackedMail()));
  id = service_.Sent().at(2).id;
  // The first address differs from the sent one in letter case and must still count as listed, or
  // the tracking would go on.
  server().Route(kChecks,
                 http::JsonResponse(200, Sprintf(R"({"messages": [%s, %s]})",
                                                 entry(1, "Kari@skog.test", "delivered"),
                                                 entry(2, "arkiv@skog.test", "delivered"))));
  ExpectChecksAfter({120s});
  EXPECT_EQ(clock_.PendingAlarms(), 0);
  EXPECT_EQ(service_.Sent().size(), 3);
}

TEST_F(MailerTest, GivesUpAStalledCheckAndStopsTrackingWhenDestroyed) {
  // A mailer of the test's own, so that it can be destroyed while a check is running.
  auto mailer = std::make_unique<Mailer>(clock_);
  server().Inject(Fault::Stall().On(kChecks));
  ASSERT_OK(mailer->SendMail(TrackedMail()));
  // The clock is moved directly here. Pass would wait for the check to end, and it stalls until
  // the time limit on the same clock is reached.
  clock_.Advance(120s);
  // The request must have arrived before the clock moves on, so that the next 60 seconds run out
  // its time limit.
  server().AwaitStalled();
  clock_.Advance(60s);
  mailer->AwaitDueChecks();
  EXPECT_THAT(log_.Text(), HasSubstr("attempt 1/5 failed: HTTP request failed after 1m0s: "));

  ASSERT_OK(mailer->SendMail(TrackedMail()));
  // This makes the second check of the first mail due. The second mail's first check is still 90
  // seconds away, so one tracking has a request running and the other a pending alarm.
  clock_.Advance(30s);
  server().AwaitRequests(2, kChecks);
  // Has to return although the clock stands still: the running request is cancelled, not timed
  // out, and the pending alarm is dropped.
  mailer.reset();
  EXPECT_EQ(clock_.PendingAlarms(), 0);
  // Only the two mails; giving up a check on destruction sends no report.
  EXPECT_EQ(service_.Sent().size(), 2);
}

TEST(MailReceivers, ContainAnAddressInAnyCase) {
  const MailReceivers receivers = {{"Åse", "åse@skog.test"}};
  EXPECT_TRUE(ContainsEmail(receivers, "ÅSE@Skog.test"));
  // Letter case is ignored, but a leading space is not trimmed away.
  EXPECT_FALSE(ContainsEmail(receivers, " åse@skog.test"));
}

}  // namespace
}  // namespace ovra::oqemail
