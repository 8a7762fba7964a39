/*
 * Compares and prunes receiver lists by address alone, without regard to letter case; names play
 * no part.
 */
#include "services/oqemail/mail.h"

#include <algorithm>
#include <set>

#include "base/text/unicode.h"
#include "base/value/json.h"

namespace ovra::oqemail {

bool ContainsEmail(const MailReceivers& receivers, std::string_view email) {
  return std::ranges::any_of(
      receivers, [&](const Recipient& receiver) { return text::EqualFold(receiver.Email, email); });
}

// A list that cannot be written as JSON gives an empty text, not an error.
std::string String(const MailReceivers& receivers) { return ToJson(receivers).value_or(""); }

void RemoveDuplicates(MailReceivers& to, MailReceivers& cc, MailReceivers& bcc) {
  std::set<std::string> seen;
  for (MailReceivers* list : {&to, &cc, &bcc}) {
    MailReceivers kept;
    for (Recipient& receiver : *list) {
      // The insertion succeeds only for a new address, so the first receiver with it wins, along
      // with the name given there.
      if (seen.insert(text::ToLower(receiver.Email)).second) kept.push_back(std::move(receiver));
    }
    *list = std::move(kept);
  }
}

}  // namespace ovra::oqemail
