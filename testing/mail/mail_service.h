// A stand-in for the SendGrid v3 Web API: one account that takes mail and tells what became of it.
//
//   standin::MailService mail;
//   ScopedSettings settings([&](Settings& s) { mail.Configure(s, org_num); });
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/settings/settings.h"
#include "base/task/guarded.h"
#include "testing/http/server.h"

namespace ovra::standin {

struct SentMail {
  struct File {
    std::string name;
    std::string type;
    std::string bytes;
  };

  std::string id;
  std::string from;  // Addresses, without their names.
  std::vector<std::string> to;
  std::vector<std::string> cc;
  std::vector<std::string> bcc;
  std::string subject;
  std::string html;
  std::vector<File> attachments;
};

// Like the real one it refuses a wrong key, a mail without sender or receiver, an address named
// twice, and an attachment that is not base64. Its message list is newest first, up to the
// "limit" asked for (10 unless said, at most 1,000), and takes the one filter
// "query=msg_id LIKE 'PREFIX%'". Threads may share it.
class MailService {
 public:
  MailService();

  // Points the settings here, and lets the organisation send through this account.
  void Configure(Settings& settings, const std::string& sender_org_num) const;

  HttpServer& server() { return server_; }
  const std::string& key() const { return key_; }

  // The mails taken so far, in order.
  std::vector<SentMail> Sent() const;

  // The status of every mail, past or future, at this receiver. Others are "delivered".
  void SetStatusFor(const std::string& address, std::string status);

 private:
  struct State {
    std::vector<SentMail> sent;
    std::map<std::string, std::string> statuses;
  };

  bool IsAuthorized(const Call& call) const;
  http::Response Send(const Call& call);
  http::Response ListMessages(const Call& call) const;

  const std::string key_;
  task::Guarded<State> state_;
  HttpServer server_;
};

}  // namespace ovra::standin
