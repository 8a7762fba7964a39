/*
 * Fills envelope, document and recipient records from JSON and notes beside each one which of the
 * fields that decisions rest on were missing, null or, for some strings in lists, blank. Each
 * reader clears its record, reads the fields and then looks at the same JSON node again, because a
 * flag left at false looks just like one sent as false. A record's own flag says that the read
 * finished without an issue, and Evidence turns that flag and the issue list into the answer for
 * callers. Rejected and Bounced go by the field values alone, so a false from them has to be
 * weighed with the evidence.
 */
#include "documents/esigning/envelope.h"

#include <algorithm>

#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/value/json.h"

namespace ovra::esigning {
namespace {

// The member of `key` as the record reader finds it: exactly that key, else one that differs
// only in case; the last of several.
std::optional<JsonNode> Member(const JsonNode& object, std::string_view key) {
  std::optional<JsonNode> exact, folded;
  for (const JsonMember& member : object.Members()) {
    if (member.key == key) {
      exact = member.value;
    } else if (text::EqualFoldAscii(member.key, key)) {
      folded = member.value;
    }
  }
  // An exact key wins even when it holds null: for {"signed": null, "Signed": true} this gives the
  // null, and Present then says false. The choice has to match the record reader's, or an issue
  // could be about another member than the one that filled the field.
  return exact ? exact : folded;
}

// Whether the key is present with a value other than null.
bool Present(const JsonNode& object, std::string_view key) {
  const std::optional<JsonNode> member = Member(object, key);
  return member && !member->IsNull();
}

void IssueIfMissing(const JsonNode& object, std::string_view key, std::string issue,
                    std::vector<std::string>& issues) {
  if (!Present(object, key)) issues.push_back(std::move(issue));
}

// False for an empty list, so a list that was sent with nothing in it raises no blank issue.
template <class Item>
bool AnyBlank(const std::vector<Item>& items, std::string Item::* member) {
  return std::ranges::any_of(items, [&](const Item& item) { return text::IsBlank(item.*member); });
}

// Not complete and yet without issues is the state of a record that was default-constructed or
// whose read failed early, as the readers set the flag exactly when their list is empty. Such a
// record must not pass for one with nothing to report, so it gets the unobserved word.
std::vector<std::string> Evidence(bool complete, const std::vector<std::string>& issues,
                                  std::string_view unobserved) {
  if (!complete && issues.empty()) return {std::string(unobserved)};
  return issues;
}

// Takes an object, keyed by its own member names, or a list, keyed by id or position. Both build a
// map aside and move it to `out` at the end, so a failure leaves `out` as it was.
Status ReadNotifications(const JsonNode& node, std::map<std::string, VerifiedNotification>& out) {
  if (node.kind() == JsonKind::kObject) {
    std::map<std::string, VerifiedNotification> by_key;
    bool read = true;
    for (const JsonMember& member : node.Members()) {
      VerifiedNotification notification;
      if (!ReadJson(member.value, notification)) {
        // The entry's own error is dropped here. The node is an object and so fails the list check
        // below, and the caller gets that mismatch instead.
        read = false;
        break;
      }
      by_key[std::string(member.key)] = std::move(notification);
    }
    if (read) {
      out = std::move(by_key);
      return {};
    }
  }
  if (node.kind() != JsonKind::kList) {
    return Errorf("failed to unmarshal notifications as either map or slice: %w",
                  node.Mismatch("a list of notifications"));
  }
  std::map<std::string, VerifiedNotification> by_key;
  size_t position = 0;
  for (const JsonNode element : node.Elements()) {
    VerifiedNotification notification;
    if (const Status read = ReadJson(element, notification); !read) {
      return Errorf("failed to unmarshal notifications as either map or slice: %w", read.error());
    }
    // The position counts every element, with or without an id: for ids "a", "", "c" the keys are
    // "a", "1" and "c". If two elements come to the same key, the later one replaces the earlier.
    std::string key = notification.Id.empty() ? Sprintf("%d", position) : notification.Id;
    by_key[std::move(key)] = std::move(notification);
    ++position;
  }
  out = std::move(by_key);
  return {};
}

}  // namespace

Status UnmarshalJSON(const JsonNode& node, VerifiedEnvelopeResponse& envelope) {
  // Clears flag and issues too, so a reused record keeps nothing from an earlier read, and a
  // failure in the next step leaves it reporting as unobserved.
  envelope = {};
  RETURN_IF_ERROR(ReadFields(node, envelope));
  static constexpr std::pair<const char*, const char*> kLifecycle[] = {
      {"published", "envelope_published_missing_or_null"},
      {"completed", "envelope_completed_missing_or_null"},
      {"aborted", "envelope_aborted_missing_or_null"},
      {"trashed", "envelope_trashed_missing_or_null"},
      {"expired", "envelope_expired_missing_or_null"},
  };
  for (const auto& [key, issue] : kLifecycle) {
    IssueIfMissing(node, key, issue, envelope.lifecycleIssues_);
  }
  // Set last, after the checks have filled the list; an early return must leave it false.
  envelope.lifecycleFieldsSet_ = envelope.lifecycleIssues_.empty();
  return {};
}

Status UnmarshalJSON(const JsonNode& node, VerifiedDocument& document) {
  document = {};
  // The two lists are read on their own first, so that their failures say which list it was.
  if (const std::optional<JsonNode> tags = Member(node, "tags"); tags && !tags->IsNull()) {
    // Read for the error alone and then discarded; ReadFields fills the document's own list
    // further down.
    std::vector<std::string> read;
    RETURN_IF_ERROR(ReadJson(*tags, read), "decode Verified document tags");
  }
  if (const std::optional<JsonNode> signatures = Member(node, "signatures");
      signatures && !signatures->IsNull()) {
    std::vector<VerifiedDocumentSignature> read;
    RETURN_IF_ERROR(ReadJson(*signatures, read), "decode Verified document signatures");
  }
  RETURN_IF_ERROR(ReadFields(node, document));

  std::vector<std::string>& issues = document.orderEvidenceIssues_;
  IssueIfMissing(node, "signed", "document_signed_missing_or_null", issues);
  // A signed document needs no word on completion: {"signed": true} without "completed" raises no
  // issue for it, while {"signed": false} without it does.
  if (!(Present(node, "signed") && document.Signed)) {
    IssueIfMissing(node, "completed", "document_completed_missing_or_null", issues);
  }
  IssueIfMissing(node, "rejected", "document_rejected_missing_or_null", issues);
  IssueIfMissing(node, "tags", "document_tags_missing_or_null", issues);
  // Adds one issue however many tags are blank. An empty list passes, whereas a missing or null
  // one was noted above.
  if (std::ranges::any_of(document.Tags, [](const std::string& t) { return text::IsBlank(t); })) {
    issues.push_back("document_tag_empty");
  }
  IssueIfMissing(node, "signatures", "document_signatures_missing_or_null", issues);
  if (AnyBlank(document.Signatures, &VerifiedDocumentSignature::Status)) {
    issues.push_back("document_signature_status_empty");
  }
  document.orderEvidenceFieldsSet_ = issues.empty();
  return {};
}

Status UnmarshalJSON(const JsonNode& node, VerifiedRecipient& recipient) {
  recipient = {};
  RETURN_IF_ERROR(ReadFields(node, recipient));
  // The field is marked kNoJson because its JSON has two shapes, so it is read by hand here.
  // Missing or null leaves the map empty and is noted as an issue below.
  const std::optional<JsonNode> notifications = Member(node, "notifications");
  if (notifications && !notifications->IsNull()) {
    RETURN_IF_ERROR(ReadNotifications(*notifications, recipient.Notifications));
  }
  std::vector<std::string>& issues = recipient.deliveryIssues_;
  IssueIfMissing(node, "notified", "recipient_notified_missing_or_null", issues);
  IssueIfMissing(node, "completed", "recipient_completed_missing_or_null", issues);
  IssueIfMissing(node, "notifications", "recipient_notifications_missing_or_null", issues);
  if (std::ranges::any_of(recipient.Notifications,
                          [](const auto& entry) { return text::IsBlank(entry.second.Status); })) {
    issues.push_back("recipient_notification_status_empty");
  }
  recipient.deliveryFieldsSet_ = issues.empty();
  return {};
}

// A null pointer gives the same word as a record that was not read, so callers need not tell the
// two apart. The next two functions do likewise for their kinds.
std::vector<std::string> LifecycleEvidenceIssues(const VerifiedEnvelopeResponse* envelope) {
  if (envelope == nullptr) return {"envelope_lifecycle_unobserved"};
  return envelope->LifecycleEvidenceIssues();
}

std::vector<std::string> OrderEvidenceIssues(const VerifiedDocument* document) {
  if (document == nullptr) return {"document_evidence_unobserved"};
  return document->OrderEvidenceIssues();
}

std::vector<std::string> DeliveryEvidenceIssues(const VerifiedRecipient* recipient) {
  if (recipient == nullptr) return {"recipient_delivery_unobserved"};
  return recipient->DeliveryEvidenceIssues();
}

std::vector<std::string> VerifiedEnvelopeResponse::LifecycleEvidenceIssues() const {
  return Evidence(lifecycleFieldsSet_, lifecycleIssues_, "envelope_lifecycle_unobserved");
}

// False both for a record that was not read and for one read with issues; LifecycleEvidenceIssues
// tells which.
bool VerifiedEnvelopeResponse::HasCompleteLifecycleFields() const { return lifecycleFieldsSet_; }

std::vector<std::string> VerifiedDocument::OrderEvidenceIssues() const {
  return Evidence(orderEvidenceFieldsSet_, orderEvidenceIssues_, "document_evidence_unobserved");
}

bool VerifiedDocument::HasCompleteOrderEvidenceFields() const { return orderEvidenceFieldsSet_; }

// Compares exactly, letter case included: "utdatert" does not match kOutdatedTag.
bool VerifiedDocument::HasTag(std::string_view tag) const {
  return std::ranges::find(Tags, tag) != Tags.end();
}

std::vector<std::string> VerifiedRecipient::DeliveryEvidenceIssues() const {
  return Evidence(deliveryFieldsSet_, deliveryIssues_, "recipient_delivery_unobserved");
}

bool VerifiedRecipient::HasCompleteDeliveryFields() const { return deliveryFieldsSet_; }

// Goes by the signatures listed under the documents, not those under the recipients. With no
// documents it is false.
bool VerifiedEnvelopeResponse::Rejected() const {
  return std::ranges::any_of(Documents, [](const VerifiedDocument& document) {
    return document.Rejected ||
           std::ranges::any_of(document.Signatures, [](const VerifiedDocumentSignature& s) {
             return text::EqualFold(s.Status, "rejected");
           });
  });
}

// Sees one notification per key, so an entry that was replaced while reading has no say. Unlike
// the test in Rejected, case counts: "Bounced" does not match.
bool VerifiedEnvelopeResponse::Bounced() const {
  return std::ranges::any_of(Recipients, [](const VerifiedRecipient& recipient) {
    return std::ranges::any_of(recipient.Notifications,
                               [](const auto& entry) { return entry.second.Status == "bounced"; });
  });
}

}  // namespace ovra::esigning
