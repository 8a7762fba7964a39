#include "services/oqemail/sendgrid.h"

#include <algorithm>
#include <optional>
#include <set>

#include "base/http/errors.h"
#include "base/http/url.h"
#include "base/log/log.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/value/json.h"

namespace ovra::oqemail {
namespace {

// Enough for the largest mail that the service takes, over a poor connection.
constexpr Duration kSendTimeout = 10min;
constexpr Duration kActivityTimeout = 60s;
constexpr int64_t kMaxAnswerBytes = 16 << 20;
// The most messages the service lists at once. A mail is listed once for each receiver, and it
// takes no more than 1,000 receivers, so this is all of one mail's entries.
constexpr int kMaxActivityEntries = 1000;

struct Personalization {
  std::vector<MailAddress> To;
  std::vector<MailAddress> Cc;
  std::vector<MailAddress> Bcc;
};
RECORD(Personalization) = {
    FIELD(To, "to", kOmitEmpty),
    FIELD(Cc, "cc", kOmitEmpty),
    FIELD(Bcc, "bcc", kOmitEmpty),
};

struct Content {
  std::string Type;
  std::string Text;
};
RECORD(Content) = {FIELD(Type, "type"), FIELD(Text, "value", kOmitEmpty)};

struct SendRequest {
  MailAddress From;
  std::string Subject;
  std::vector<Personalization> Personalizations;
  std::vector<Content> Contents;
  std::vector<Attachment> Attachments;
};
RECORD(SendRequest) = {
    FIELD(From, "from"),
    FIELD(Subject, "subject", kOmitEmpty),
    FIELD(Personalizations, "personalizations"),
    FIELD(Contents, "content"),
    FIELD(Attachments, "attachments", kOmitEmpty),
};

// The service says more about a message; only this much is used.
struct EmailActivityEvent {
  std::string MsgID;  // The id that sending answered, and a suffix for each receiver.
  std::string ToEmail;
  std::string Status;
};
RECORD(EmailActivityEvent) = {
    FIELD(MsgID, "msg_id"),
    FIELD(ToEmail, "to_email"),
    FIELD(Status, "status"),
};

struct EmailActivityResponse {
  std::vector<EmailActivityEvent> Messages;
};
RECORD(EmailActivityResponse) = {FIELD(Messages, "messages")};

Result<http::Request> ApiRequest(const Context& ctx, std::string_view method, std::string_view path,
                                 std::string_view key) {
  ASSIGN_OR_RETURN(const std::string base_url, GetSettings().Mail.Api.Require());
  http::Request request{.method = std::string(method),
                        .url = text::Concat({base_url, path}),
                        .context = ctx,
                        .transfer = {.max_response_bytes = kMaxAnswerBytes}};
  request.headers.SetBearerToken(key);
  return request;
}

Result<std::string> SendBody(const settings::MailSender& sender, const Mail& mail) {
  return ToJson(SendRequest{
      .From = {sender.Name.value(), sender.Email.value()},
      .Subject = mail.subject,
      .Personalizations = {{ToSendGrid(mail.to), ToSendGrid(mail.cc), ToSendGrid(mail.bcc)}},
      .Contents = {{"text/html", mail.html_body}},
      .Attachments = mail.attachments});
}

bool IsIdCharacter(char c) { return text::IsAsciiAlnum(c) || c == '.' || c == '-' || c == '_'; }

// The entries of one mail: those whose id begins with the id that sending answered. The id goes
// into the service's query language, so one that could change the query is not looked up.
Result<std::string> ActivityPath(std::string_view message_id) {
  if (message_id.empty() || !std::ranges::all_of(message_id, IsIdCharacter)) {
    return Errorf("message ID %q cannot be looked up", message_id);
  }
  const std::string query = Sprintf("msg_id LIKE '%s%%'", message_id);
  return Sprintf("/v3/messages?limit=%d&query=%s", kMaxActivityEntries,
                 text::ReplaceAll(http::QueryEscape(query), "+", "%20"));
}

// The service sums a mail's events up as "processed", "delivered" or "not_delivered"; the last
// stands for a bounce, a drop or a block. The events' own names may stand there too.
bool IsFailure(std::string_view status) {
  return status == "not_delivered" || status == "bounce" || status == "dropped";
}

// The service lists a mail once for each receiver. The first that failed decides; else the first
// still under way; "delivered" only once every receiver has it. A receiver not listed yet is still
// under way.
Result<DeliveryStatus> StatusOfAllReceivers(const EmailActivityResponse& activity,
                                            std::string_view message_id,
                                            const std::vector<std::string>& receivers) {
  std::optional<DeliveryStatus> found;
  std::set<std::string> listed;
  for (const auto& [id, to, status] : activity.Messages) {
    if (id.empty() || !id.starts_with(message_id)) continue;
    if (IsFailure(status)) return DeliveryStatus{status, true};
    if (!found || (found->status == "delivered" && status != "delivered")) {
      found = DeliveryStatus{status, false};
    }
    listed.insert(text::ToLower(to));
  }
  if (!found) return Errorf("message ID %s not found yet (may take a few minutes)", message_id);
  if (found->status == "delivered" &&
      !std::ranges::all_of(receivers, [&](const std::string& address) {
        return listed.contains(text::ToLower(address));
      })) {
    return DeliveryStatus{"processed", false};
  }
  return *found;
}

}  // namespace

std::vector<MailAddress> ToSendGrid(const MailReceivers& receivers) {
  std::vector<MailAddress> addresses;
  for (const Recipient& receiver : receivers) addresses.push_back({receiver.Name, receiver.Email});
  return addresses;
}

Result<std::string> SendGrid::Send(const settings::MailSender& sender, const Mail& mail) const {
  const CancelContext limited = Context().WithTimeout(kSendTimeout, clock_);
  ASSIGN_OR_RETURN(http::Request request,
                   ApiRequest(limited, "POST", "/v3/mail/send", sender.Key.value()));
  request.headers.Set("Accept", http::kJsonContentType);
  request.headers.Set("Content-Type", http::kJsonContentType);
  ASSIGN_OR_RETURN(request.body, SendBody(sender, mail));

  ASSIGN_OR_RETURN(const http::Response response, http_->Do(std::move(request)));
  if (response.status >= 300) {
    // The receivers' addresses are personal data: this text and the log line below leave them
    // out.
    return Errorf("email to %s failed: %v", "", response.body);
  }
  const std::string message_id(text::Trim(response.headers.Get("X-Message-Id"), "[]"));
  log::Infof("SendMail to %s code: %v, Message-ID: %s", "", response.status, message_id);
  return message_id;
}

Result<DeliveryStatus> SendGrid::CheckSpecificEmailStatus(
    const Context& ctx, std::string_view key, std::string_view message_id,
    const std::vector<std::string>& receivers) const {
  ASSIGN_OR_RETURN(const std::string path, ActivityPath(message_id));
  const Duration start = clock_.Monotonic();
  const CancelContext limited = ctx.WithTimeout(kActivityTimeout, clock_);
  ASSIGN_OR_RETURN(http::Request request, ApiRequest(limited, "GET", path, key));
  const Result<http::Response> response = http_->Do(std::move(request));
  if (!response) {
    if (response.error().Is(http::kInvalidRequest)) return response.error();
    return Errorf("HTTP request failed after %v: %w", clock_.Monotonic() - start, response.error());
  }
  if (response->status != 200) return Errorf("sendGrid API error: %d", response->status);

  ASSIGN_OR_RETURN(const auto activity, ParseJson<EmailActivityResponse>(response->body));
  return StatusOfAllReceivers(activity, message_id, receivers);
}

}  // namespace ovra::oqemail
