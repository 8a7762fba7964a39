// The mail that tells a sender, in Norwegian, that a mail of theirs did not arrive, or that the
// service could not say whether it did.
#pragma once

#include <string>

#include "base/error/error.h"
#include "base/oqtime/time.h"
#include "services/oqemail/mail.h"

namespace ovra::oqemail {

struct DeliveryFailure {
  std::string message_id;
  std::string status;  // The last one known, if any.
  std::string reason;
  Time noticed;
  // The service never told what became of the mail: its receivers are listed as unknown, not as
  // not reached.
  bool unknown = false;
};

// The report has no report receiver of its own, so it is never tracked in its turn.
Result<Mail> NewFailureReport(const Mail& failed, const Recipient& receiver,
                              const DeliveryFailure& failure);

}  // namespace ovra::oqemail
