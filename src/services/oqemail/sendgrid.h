// The two calls of the SendGrid v3 Web API that the mailer makes, at the setting mail.api.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/http/internet_client.h"
#include "base/oqtime/clock.h"
#include "base/settings/settings.h"
#include "services/oqemail/mail.h"

namespace ovra::oqemail {

struct MailAddress {
  std::string Name;
  std::string Email;
};
RECORD(MailAddress) = {FIELD(Name, "name", kOmitEmpty), FIELD(Email, "email", kOmitEmpty)};

std::vector<MailAddress> ToSendGrid(const MailReceivers& receivers);

// What has become of a mail so far.
struct DeliveryStatus {
  std::string status;   // "processed", "delivered", "not_delivered" and so on.
  bool failed = false;  // It bounced, was dropped or was not delivered.
};

// Threads may share it.
class SendGrid {
 public:
  SendGrid(std::shared_ptr<http::InternetClient> http, const Clock& clock)
      : http_(std::move(http)), clock_(clock) {}

  // Answers the id under which the service took the mail, which may be empty.
  Result<std::string> Send(const settings::MailSender& sender, const Mail& mail) const;

  // Asks the service for the mail by its id, and answers how it went for its receivers as a
  // whole; not finding it is an error. It is delivered only once the service lists each of the
  // `receivers`' addresses as having it: the service may list some receivers later than others.
  Result<DeliveryStatus> CheckSpecificEmailStatus(const Context& ctx, std::string_view key,
                                                  std::string_view message_id,
                                                  const std::vector<std::string>& receivers) const;

 private:
  const std::shared_ptr<http::InternetClient> http_;
  const Clock& clock_;
};

}  // namespace ovra::oqemail
