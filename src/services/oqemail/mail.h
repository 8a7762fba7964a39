// An e-mail and its receivers, as plain values.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/value/record.h"

namespace ovra::oqemail {

// In JSON, the form in which configuration documents list receivers.
struct Recipient {
  std::string Name;
  std::string Email;

  bool operator==(const Recipient&) const = default;
};
RECORD(Recipient) = {FIELD(Name), FIELD(Email)};

using MailReceivers = std::vector<Recipient>;

// Whether some receiver has the address, in any letter case.
bool ContainsEmail(const MailReceivers& receivers, std::string_view email);

// The list as JSON, for messages.
std::string String(const MailReceivers& receivers);

// Leaves each address, in any letter case, only where it first occurs in `to`, `cc` and `bcc`. The
// mail service refuses a mail that names one twice.
void RemoveDuplicates(MailReceivers& to, MailReceivers& cc, MailReceivers& bcc);

struct Attachment {
  std::string Content;  // The file's bytes in standard base64.
  std::string Type;     // "application/pdf"
  std::string Name;
  std::string Filename;
  std::string Disposition;  // "attachment"
  std::string ContentID;
};
RECORD(Attachment) = {
    FIELD(Content, "content", kOmitEmpty),
    FIELD(Type, "type", kOmitEmpty),
    FIELD(Name, "name", kOmitEmpty),
    FIELD(Filename, "filename", kOmitEmpty),
    FIELD(Disposition, "disposition", kOmitEmpty),
    FIELD(ContentID, "content_id", kOmitEmpty),
};

struct Mail {
  std::string sender_org_num;  // One of the setting mail.senders.
  MailReceivers to;
  std::string subject;
  std::string html_body;
  std::vector<Attachment> attachments;
  MailReceivers cc;
  MailReceivers bcc;
  // The first of these is told if the mail does not arrive. With none, delivery is not tracked.
  MailReceivers report_to;
};

}  // namespace ovra::oqemail
