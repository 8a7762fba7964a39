/*
 * Plays a mail service over HTTP: it takes in mails as JSON, keeps them in memory and lists them
 * with a delivery status. Send() checks the key, the content type and the body before it stores
 * anything, and ListMessages() reads the same stored mails back. Both work on state_ under its
 * lock, as do the calls by which a test reads the mails or sets a status. Configure() gives the
 * code under test the address and key it needs.
 */
#include "testing/mail/mail_service.h"

#include <re2/re2.h>

#include <optional>
#include <set>

#include "base/crypto/random.h"
#include "base/format/format.h"
#include "base/http/url.h"
#include "base/text/encoding.h"
#include "base/text/parse.h"
#include "base/text/unicode.h"
#include "base/value/json.h"

namespace ovra::standin {
namespace {

http::Response Answer(int status, const Value& body) {
  return http::JsonResponse(status, ToJson(body).value());
}

http::Response Refusal(int status, std::string_view message) {
  // The body has the form {"errors":[{"message":"..."}]}.
  return Answer(status, ValueMap{{"errors", ValueList{ValueMap{{"message", message}}}}});
}

std::vector<std::string> Addresses(const Value& list) {
  std::vector<std::string> addresses;
  // An entry with an empty address is kept, so that CheckAddresses() refuses it for want of an
  // "@".
  for (const Value& entry : list.AsList()) addresses.push_back(entry.Get("email").AsText());
  return addresses;
}

Status CheckAddresses(const SentMail& mail) {
  if (mail.from.empty()) return Errorf("The from object must be provided for every email send.");
  if (mail.to.empty()) return Errorf("The to array is required for all personalization objects.");
  std::set<std::string> seen;
  for (const auto* list : {&mail.to, &mail.cc, &mail.bcc}) {
    for (const std::string& address : *list) {
      if (!address.contains('@')) return Errorf("Does not contain a valid address.");
      // One set serves all three lists and ignores case, so an address in "to" may not come back
      // in "cc" with other capitals.
      if (!seen.insert(text::ToLower(address)).second) {
        return Errorf("Each email address in the personalization block should be unique.");
      }
    }
  }
  return {};
}

Result<SentMail> ReadMail(std::string_view json) {
  ASSIGN_OR_RETURN(const Value body, ParseJson(json));
  const ValueList& personalizations = body.Get("personalizations").AsList();
  const ValueList& content = body.Get("content").AsList();
  if (personalizations.empty() || content.empty()) {
    return Errorf("The personalizations and content fields are required.");
  }
  // Only the first personalization and the first content are read; any others are ignored. The id
  // is 11 random bytes, written as 22 hex digits.
  SentMail mail{.id = text::HexEncode(crypto::RandomBytes(11)),
                .from = body.Get("from").Get("email").AsText(),
                .to = Addresses(personalizations[0].Get("to")),
                .cc = Addresses(personalizations[0].Get("cc")),
                .bcc = Addresses(personalizations[0].Get("bcc")),
                .subject = body.Get("subject").AsText(),
                .html = content[0].Get("value").AsText()};
  RETURN_IF_ERROR(CheckAddresses(mail));
  for (const Value& file : body.Get("attachments").AsList()) {
    // A single attachment that cannot be decoded fails the whole mail, and nothing of it is
    // stored.
    ASSIGN_OR_RETURN(std::string bytes, text::Base64Decode(file.Get("content").AsText()));
    mail.attachments.push_back(
        {file.Get("filename").AsText(), file.Get("type").AsText(), std::move(bytes)});
  }
  return mail;
}

// The service answers at most this many messages at once.
constexpr uint64_t kMostMessagesListed = 1000;

// The messages that a query asks for: those whose id begins with the prefix returned. Of the
// service's query language only the filter "msg_id LIKE 'PREFIX%'" is read; none asks for all.
std::optional<std::string> IdPrefixOfQuery(const http::Query& parameters) {
  // An empty prefix fits every id, whereas no value means that the query could not be read.
  if (!parameters.Has("query")) return "";
  static const RE2 kIdFilter(R"(msg_id LIKE '([A-Za-z0-9._-]*)%')");
  std::string prefix;
  // The whole query has to fit, so a filter with a further condition is refused rather than half
  // obeyed. "msg_id LIKE 'ab12%'" gives "ab12".
  if (!RE2::FullMatch(parameters.Get("query"), kIdFilter, &prefix)) return std::nullopt;
  return prefix;
}

}  // namespace

// The key is random, so each service accepts only clients that were configured from it.
MailService::MailService() : key_("SG." + text::HexEncode(crypto::RandomBytes(33))) {
  server_.Route("POST /v3/mail/send", [this](const Call& call) { return Send(call); });
  server_.Route("GET /v3/messages", [this](const Call& call) { return ListMessages(call); });
}

void MailService::Configure(Settings& settings, const std::string& sender_org_num) const {
  settings.Mail.Api = server_.url();
  // Adds the sender if it is not there yet, and leaves those of other organisations alone.
  settings::MailSender& sender = settings.Mail.Senders[sender_org_num];
  sender.Key = key_;
  sender.Name = "Skogkontoret";
  sender.Email = "post@skogkontoret.test";
}

std::vector<SentMail> MailService::Sent() const { return state_.Lock()->sent; }

void MailService::SetStatusFor(const std::string& address, std::string status) {
  // Kept by address, not by mail: it also changes how mails sent earlier to that address are
  // listed. The address must be spelt as in the mail, capitals included.
  state_.Lock()->statuses[address] = std::move(status);
}

bool MailService::IsAuthorized(const Call& call) const {
  return call.headers.Get("Authorization") == "Bearer " + key_;
}

http::Response MailService::Send(const Call& call) {
  if (!IsAuthorized(call)) return Refusal(401, "authorization required");
  if (call.headers.Get("Content-Type") != http::kJsonContentType) {
    return Refusal(415, "Content-Type should be application/json.");
  }
  const Result<SentMail> mail = ReadMail(call.body);
  if (!mail) return Refusal(400, mail.error().text());
  state_.Lock()->sent.push_back(*mail);
  // The id handed back here begins the "msg_id" of each of the mail's entries, so a client can
  // look them up by it.
  return {.status = 202, .headers = {{"X-Message-Id", mail->id}}};
}

http::Response MailService::ListMessages(const Call& call) const {
  if (!IsAuthorized(call)) return Refusal(401, "authorization required");
  const http::Query parameters = call.QueryParameters();
  // A limit that is absent or not a number counts as 10, while 0 and 1001 are read as numbers and
  // refused below.
  const uint64_t limit = text::ParseUint(parameters.Get("limit")).value_or(10);
  if (limit < 1 || limit > kMostMessagesListed) return Refusal(400, "limit must be 1 to 1000");
  const std::optional<std::string> prefix = IdPrefixOfQuery(parameters);
  if (!prefix) return Refusal(400, "invalid query");

  // A mail is listed once for each of its receivers.
  const auto state = state_.Lock();
  ValueList newest;
  // Backwards, because mails are stored in the order they arrive and the newest is to come first.
  for (auto mail = state->sent.rbegin(); mail != state->sent.rend(); ++mail) {
    if (!mail->id.starts_with(*prefix)) continue;
    // Numbers the receivers through "to", "cc" and "bcc" together. A mail with one "to" and one
    // "cc" gets the endings ".filter0001.0" and ".filter0002.0", so its entries have different ids
    // with the same beginning.
    int entry = 0;
    for (const auto* list : {&mail->to, &mail->cc, &mail->bcc}) {
      for (const std::string& address : *list) {
        // Tested before each entry is added, so the limit can fall in the middle of a mail: with a
        // limit of 2, a mail to three receivers shows only the first two.
        if (newest.size() == limit) return Answer(200, ValueMap{{"messages", std::move(newest)}});
        const auto status = state->statuses.find(address);
        newest.push_back(ValueMap{
            {"msg_id", Sprintf("%s.filter%04d.0", mail->id, ++entry)},
            {"from_email", mail->from},
            {"to_email", address},
            {"subject", mail->subject},
            {"status", status == state->statuses.end() ? "delivered" : status->second},
        });
      }
    }
  }
  return Answer(200, ValueMap{{"messages", std::move(newest)}});
}

}  // namespace ovra::standin
