// Sends e-mail in an organisation's name, and tells the sender when one does not arrive.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "base/error/error.h"
#include "base/http/internet_client.h"
#include "base/oqtime/clock.h"
#include "base/task/context.h"
#include "base/task/guarded.h"
#include "base/task/task.h"
#include "services/oqemail/mail.h"
#include "services/oqemail/sendgrid.h"

namespace ovra::oqemail {

// A mail with a report receiver is followed in the background: its status is checked up to five
// times within nine minutes, and if it was not delivered, that receiver gets a report; if
// the last check could not tell, a report that its delivery is unknown. Between checks a mail holds
// an alarm of the clock, not a thread.
//
// Threads may share a mailer. Keep one for the life of the process: tracking ends with it.
class Mailer {
 public:
  // Without `http`, a client of its own.
  explicit Mailer(const Clock& clock = SystemClock(),
                  std::shared_ptr<http::InternetClient> http = nullptr);
  ~Mailer();

  // Returns once the service has taken the mail, each address in it once.
  Status SendMail(Mail mail);

  // Blocks until the checks that have fallen due have ended, and their reports are sent.
  void AwaitDueChecks() { checks_.Wait(); }

 private:
  struct Tracking;
  enum class Outcome { kUndelivered, kUnknown };

  void ScheduleCheck(const std::shared_ptr<Tracking>& tracking);
  // Whether another check is called for.
  bool Check(Tracking& tracking);
  void ReportFailure(const Tracking& tracking, const std::string& reason, Outcome outcome);

  const Clock& clock_;
  const SendGrid sendgrid_;
  const CancelContext lifetime_;
  task::Guarded<std::map<const Tracking*, oqtime::Alarm>> alarms_;
  task::Group checks_;
};

}  // namespace ovra::oqemail
