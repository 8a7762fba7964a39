/*
 * Hands a mail to SendGrid and, if it names a report receiver, follows it with a chain of delayed
 * checks. Each link is an alarm that spawns a task; the task checks once and sets the next alarm
 * only if the outcome is still open. A failure, or a last check without an answer, leads to a
 * report that goes out through the same sending path. Pending alarms sit in a locked map keyed by
 * the tracked mail, which the destructor empties.
 */
#include "services/oqemail/mailer.h"

#include <array>

#include "base/http/client.h"
#include "base/log/log.h"
#include "base/settings/settings.h"
#include "services/oqemail/failure_report.h"

namespace ovra::oqemail {
namespace {

// Each wait counts from the end of the check before it. If checks take no time, they run 120, 150,
// 210, 330 and 510 seconds after sending.
constexpr std::array<Duration, 5> kWaitsBeforeChecks = {120s, 30s, 60s, 120s, 180s};
constexpr size_t kMaxChecks = kWaitsBeforeChecks.size();

// Fails for an organisation without a sender and for a sender without a key, so neither case gets
// as far as a request.
Result<settings::MailSender> SenderFor(const std::string& org_num) {
  const auto& senders = GetSettings().Mail.Senders;
  const auto sender = senders.find(org_num);
  if (sender == senders.end()) return Errorf("unknown SendGrid sender orgNum %v", org_num);
  if (!sender->second.Key.IsSet()) {
    return Errorf("the setting mail.senders.%s.key is not set", org_num);
  }
  return sender->second;
}

}  // namespace

// One mail that is being followed. Its checks run one after another, so it needs no lock.
struct Mailer::Tracking {
  Mail mail;
  std::vector<std::string> receivers;  // The addresses of all of `mail`'s receivers.
  std::string key;
  std::string message_id;
  // Checks begun so far, which is also the index of the wait before the next one. It must be below
  // kMaxChecks when a check is scheduled.
  size_t checks = 0;
  // Survives checks that fail, so that a report can still name the last status seen.
  std::string last_status;
};

Mailer::Mailer(const Clock& clock, std::shared_ptr<http::InternetClient> http)
    : clock_(clock), sendgrid_(http ? std::move(http) : std::make_shared<http::Client>(), clock) {}

Mailer::~Mailer() {
  // The order matters. Cancelling first ends a running request and keeps new alarms from being
  // set, then the pending alarms are dropped, and last come the tasks already spawned, which still
  // use this object.
  lifetime_.Cancel();
  alarms_.Store({});
  checks_.Wait();
}

Status Mailer::SendMail(Mail mail) {
  // Only the first receiver is tested. Removing duplicates starts with `to` and keeps first
  // occurrences, so that receiver is still there afterwards.
  if (mail.to.empty() || mail.to.front().Email.empty()) return Errorf("missing receiver e-mail");
  ASSIGN_OR_RETURN(const settings::MailSender sender, SenderFor(mail.sender_org_num));
  RemoveDuplicates(mail.to, mail.cc, mail.bcc);
  ASSIGN_OR_RETURN(const std::string message_id, sendgrid_.Send(sender, mail));

  if (!mail.report_to.empty() && !message_id.empty()) {
    log::Infof("Starting background delivery tracking for Message ID: %s", message_id);
    mail.attachments.clear();  // A report does not repeat them.
    std::vector<std::string> receivers;
    // The addresses are collected before the mail is moved into the tracking, and after duplicates
    // are gone.
    for (const MailReceivers* list : {&mail.to, &mail.cc, &mail.bcc}) {
      for (const Recipient& receiver : *list) receivers.push_back(receiver.Email);
    }
    ScheduleCheck(std::make_shared<Tracking>(Tracking{.mail = std::move(mail),
                                                      .receivers = std::move(receivers),
                                                      .key = sender.Key.value(),
                                                      .message_id = message_id}));
  }
  return {};
}

void Mailer::ScheduleCheck(const std::shared_ptr<Tracking>& tracking) {
  // The closure shares ownership of the tracking, which keeps it alive from alarm to check and on
  // to the next alarm.
  const auto check = [this, tracking] {
    // The lock is released at the end of this statement. The check then runs without it, and
    // ScheduleCheck can take it again.
    alarms_.Lock()->erase(tracking.get());
    if (Check(*tracking)) ScheduleCheck(tracking);
  };
  const auto alarms = alarms_.Lock();
  // Tested under the lock, so that no alarm is set after the destructor has taken them all.
  if (lifetime_.Done()) return;
  (*alarms)[tracking.get()] = clock_.AfterFunc(kWaitsBeforeChecks.at(tracking->checks),
                                               [this, check] { checks_.Spawn(check); });
}

bool Mailer::Check(Tracking& tracking) {
  const size_t attempt = ++tracking.checks;
  const bool is_last = attempt == kMaxChecks;
  const Result<DeliveryStatus> delivery = sendgrid_.CheckSpecificEmailStatus(
      lifetime_, tracking.key, tracking.message_id, tracking.receivers);
  // Once the mailer is being destroyed, an error may come from the cancellation alone, and must
  // not count as an outcome to report.
  if (lifetime_.Done()) return false;

  if (!delivery) {
    log::Warnf("Delivery tracking attempt %d/%d failed: %v", attempt, kMaxChecks, delivery.error());
    if (is_last) {
      // Not found, or not answered: the mail may well have arrived.
      ReportFailure(tracking,
                    Sprintf("Kunne ikke verifisere leveringsstatus etter %d forsøk: %v", kMaxChecks,
                            delivery.error()),
                    Outcome::kUnknown);
    }
    return !is_last;
  }
  tracking.last_status = delivery->status;
  if (delivery->failed) {
    ReportFailure(tracking, Sprintf("E-post bounced med status: %s", delivery->status),
                  Outcome::kUndelivered);
    return false;
  }
  if (delivery->status == "delivered") {
    log::Infof("Delivery tracking for Message ID %s: Email delivered successfully",
               tracking.message_id);
    return false;
  }
  log::Infof("Delivery tracking attempt %d/%d: Status=%s, continuing...", attempt, kMaxChecks,
             delivery->status);
  // A mail still under way at the fifth check is dropped without a report: the service answered,
  // and named no failure.
  return !is_last;
}

void Mailer::ReportFailure(const Tracking& tracking, const std::string& reason, Outcome outcome) {
  const bool unknown = outcome == Outcome::kUnknown;
  if (unknown) {
    log::Warnf("Delivery status unknown for Message ID %s: %s", tracking.message_id, reason);
  } else {
    log::Warnf("Delivery failure detected for Message ID %s: %s", tracking.message_id, reason);
  }
  // There is a first entry, since SendMail tracks only mails with a report receiver.
  const Recipient& receiver = tracking.mail.report_to.front();
  Result<Mail> report = NewFailureReport(tracking.mail, receiver,
                                         {.message_id = tracking.message_id,
                                          .status = tracking.last_status,
                                          .reason = reason,
                                          .noticed = clock_.Now(),
                                          .unknown = unknown});
  // SendMail sets no alarm for the report, so this call does not start a second chain. A report
  // that fails is logged and not tried again.
  if (const Status sent = report ? SendMail(*std::move(report)) : Status(report.error()); !sent) {
    // The receiver's address is personal data: the lines leave it out.
    log::Errorf("Failed to send delivery failure report to %s: %v", "", sent.error());
    return;
  }
  log::Infof("Delivery failure report sent to %s for Message ID %s", "", tracking.message_id);
}

}  // namespace ovra::oqemail
