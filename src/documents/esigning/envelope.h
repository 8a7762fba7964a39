// The envelopes of the e-signing service as it answers them: an envelope with its documents and
// recipients, read strictly, with the evidence of what the answer left out.
//
// Signing decisions rest on a few status fields. An answer that lacks one, or holds null in its
// place, reads as false, but the record keeps an evidence issue for it, so that a caller can tell
// "not signed" from "the service did not say". Keys are matched without regard to letter case and
// unknown keys are skipped. Records are plain values; one read once may be shared by threads.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "base/oqtime/time.h"
#include "base/value/record.h"
#include "base/value/value.h"

namespace ovra {
class JsonNode;
}

namespace ovra::esigning {

// The tag of a contract document that has been replaced.
inline constexpr char kOutdatedTag[] = "Utdatert";

struct VerifiedFileRef {
  std::string Name, Url, Id, Uid;  // The url is a path below "/api".
};
RECORD(VerifiedFileRef) = {
    FIELD(Name, "name"),
    FIELD(Url, "url"),
    FIELD(Id, "id"),
    FIELD(Uid, "uid"),
};

struct VerifiedDocumentFiles {
  VerifiedFileRef Document, SignedDocument;
};
RECORD(VerifiedDocumentFiles) = {
    FIELD(Document, "document"),
    FIELD(SignedDocument, "signedDocument"),
};

struct VerifiedAttachmentSlot {
  int64_t NumMin = 0, NumMax = 0;
  std::string Label;
};
RECORD(VerifiedAttachmentSlot) = {
    FIELD(NumMin, "numMin"),
    FIELD(NumMax, "numMax"),
    FIELD(Label, "label"),
};

struct VerifiedDocumentDescriptor {
  std::string Type;
  std::vector<Value> Roles;
  int64_t NumMin = 0, NumMax = 0, Hash = 0;
  std::vector<VerifiedAttachmentSlot> Attachments;
};
RECORD(VerifiedDocumentDescriptor) = {
    FIELD(Type, "type"),     FIELD(Roles, "roles"), FIELD(NumMin, "numMin"),
    FIELD(NumMax, "numMax"), FIELD(Hash, "hash"),   FIELD(Attachments, "attachments"),
};

struct VerifiedUidRef {
  std::string Uid;
};
RECORD(VerifiedUidRef) = {FIELD(Uid, "uid")};

// A signature as a document lists it.
struct VerifiedDocumentSignature {
  std::string Origin, GivenName, FamilyName, Email, Ip;
  Time Date;
  std::string Status, Comment, Id;
  VerifiedUidRef Recipient;  // The recipient who signed.
};
RECORD(VerifiedDocumentSignature) = {
    FIELD(Origin, "origin"),
    FIELD(GivenName, "givenName"),
    FIELD(FamilyName, "familyName"),
    FIELD(Email, "email"),
    FIELD(Ip, "ip"),
    FIELD(Date, "date"),
    FIELD(Status, "status"),
    FIELD(Comment, "comment"),
    FIELD(Id, "id"),
    FIELD(Recipient, "recipient"),
};

// A signature as a recipient lists it.
struct VerifiedRecipientSignature {
  std::string Origin, GivenName, FamilyName, Email, Ip;
  Time Date;
  std::string Status, Comment;
  VerifiedUidRef Document;
  std::string Id;
};
RECORD(VerifiedRecipientSignature) = {
    FIELD(Origin, "origin"),
    FIELD(GivenName, "givenName"),
    FIELD(FamilyName, "familyName"),
    FIELD(Email, "email"),
    FIELD(Ip, "ip"),
    FIELD(Date, "date"),
    FIELD(Status, "status"),
    FIELD(Comment, "comment"),
    FIELD(Document, "document"),
    FIELD(Id, "id"),
};

struct VerifiedTemplate {
  int64_t Version = 0;
  bool Published = false, Completed = false, Aborted = false;
};
RECORD(VerifiedTemplate) = {
    FIELD(Version, "version"),
    FIELD(Published, "published"),
    FIELD(Completed, "completed"),
    FIELD(Aborted, "aborted"),
};

class VerifiedDocument {
 public:
  std::string Id, Uid, Namespace;  // The uid is the document's path below "/api".
  int64_t Version = 0;
  VerifiedDocumentDescriptor Descriptor;
  std::string Source;
  std::optional<VerifiedDocumentFiles> Files;
  std::vector<VerifiedDocumentSignature> Signatures;
  VerifiedTemplate Template;
  std::string Name;  // The file name.
  std::vector<std::string> Tags;
  bool Aborted = false, Completed = false, Rejected = false, Signed = false, Trashed = false;
  Time Created;

  // A copy of the issues; for a record that was not read, "document_evidence_unobserved".
  std::vector<std::string> OrderEvidenceIssues() const;
  bool HasCompleteOrderEvidenceFields() const;

  bool HasTag(std::string_view tag) const;
  // The order number in the name, or empty; see envelopes.h.
  std::string OrderNum() const;
  std::string orderNum(bool log_missing) const;

 private:
  friend Status UnmarshalJSON(const JsonNode& node, VerifiedDocument& document);
  bool orderEvidenceFieldsSet_ = false;
  std::vector<std::string> orderEvidenceIssues_;
};
RECORD(VerifiedDocument) = {
    FIELD(Id, "id"),
    FIELD(Uid, "uid"),
    FIELD(Namespace, "namespace"),
    FIELD(Version, "version"),
    FIELD(Descriptor, "descriptor"),
    FIELD(Source, "source"),
    FIELD(Files, "files", kOmitEmpty),
    FIELD(Signatures, "signatures", kOmitEmpty),
    FIELD(Template, "template"),
    FIELD(Name, "name"),
    FIELD(Tags, "tags", kOmitEmpty),
    FIELD(Aborted, "aborted"),
    FIELD(Completed, "completed"),
    FIELD(Rejected, "rejected"),
    FIELD(Signed, "signed"),
    FIELD(Trashed, "trashed"),
    FIELD(Created, "created"),
};
Status UnmarshalJSON(const JsonNode& node, VerifiedDocument& document);

struct VerifiedNotificationDetails {
  std::string Subject, ToEmail;
  Time SubmittedAt;
  std::string MessageId, RecipientName;
  Time Timestamp;
  int64_t ProcessingTimeMillis = 0;
  std::vector<std::string> Recipients;
  std::string SmtpResponse, RemoteMtaIp, ReportingMTA;
  Time DeliveredAt;
  std::string Email, Ua, Ip;
  Time Date;
};
RECORD(VerifiedNotificationDetails) = {
    FIELD(Subject, "subject", kOmitEmpty),
    FIELD(ToEmail, "toEmail", kOmitEmpty),
    FIELD(SubmittedAt, "submittedAt", kOmitEmpty),
    FIELD(MessageId, "messageId", kOmitEmpty),
    FIELD(RecipientName, "recipientName"),
    FIELD(Timestamp, "timestamp", kOmitEmpty),
    FIELD(ProcessingTimeMillis, "processingTimeMillis", kOmitEmpty),
    FIELD(Recipients, "recipients", kOmitEmpty),
    FIELD(SmtpResponse, "smtpResponse", kOmitEmpty),
    FIELD(RemoteMtaIp, "remoteMtaIp", kOmitEmpty),
    FIELD(ReportingMTA, "reportingMTA", kOmitEmpty),
    FIELD(DeliveredAt, "DeliveredAt", kOmitEmpty),
    FIELD(Email, "Email", kOmitEmpty),
    FIELD(Ua, "ua", kOmitEmpty),
    FIELD(Ip, "ip", kOmitEmpty),
    FIELD(Date, "date", kOmitEmpty),
};

// One message that the service sent to a recipient; "bounced" was not delivered.
struct VerifiedNotification {
  std::string Id, Uid, Namespace, Status;
  int64_t Order = 0;
  VerifiedNotificationDetails Details;
};
RECORD(VerifiedNotification) = {
    FIELD(Id, "id"),
    FIELD(Uid, "uid", kOmitEmpty),
    FIELD(Namespace, "namespace", kOmitEmpty),
    FIELD(Status, "status"),
    FIELD(Order, "order"),
    FIELD(Details, "details"),
};

struct VerifiedRecipientRole {
  std::string Name, Action, Label;
};
RECORD(VerifiedRecipientRole) = {
    FIELD(Name, "name"),
    FIELD(Action, "action"),
    FIELD(Label, "label", kOmitEmpty),
};

struct VerifiedOpened {
  std::string Ua, Ip;
  Time Date;
};
RECORD(VerifiedOpened) = {FIELD(Ua, "ua"), FIELD(Ip, "ip"), FIELD(Date, "date")};

class VerifiedRecipient {
 public:
  std::string Id, Uid, Namespace;
  int64_t Version = 0;
  std::string GivenName, FamilyName, Email, OrganizationNumber;
  VerifiedRecipientRole Role;
  std::string SigningMethod, NotificationMethod;
  std::vector<VerifiedRecipientSignature> Signatures;
  std::string Language;
  std::optional<VerifiedOpened> Opened;
  bool DemandAttachment = false, Notified = false, Completed = false;
  // Read from "notifications", an object or a list; never written.
  std::map<std::string, VerifiedNotification> Notifications;
  std::string LastNotification;
  int64_t Order = 0;
  std::string Telephone;

  // A copy of the issues; for a record that was not read, "recipient_delivery_unobserved".
  std::vector<std::string> DeliveryEvidenceIssues() const;
  bool HasCompleteDeliveryFields() const;

  // The role that the recipient signs in; see signers.h.
  std::string EffectiveRole() const;

 private:
  friend Status UnmarshalJSON(const JsonNode& node, VerifiedRecipient& recipient);
  bool deliveryFieldsSet_ = false;
  std::vector<std::string> deliveryIssues_;
};
RECORD(VerifiedRecipient) = {
    FIELD(Id, "id"),
    FIELD(Uid, "uid"),
    FIELD(Namespace, "namespace"),
    FIELD(Version, "version"),
    FIELD(GivenName, "givenName"),
    FIELD(FamilyName, "familyName"),
    FIELD(Email, "email"),
    FIELD(OrganizationNumber, "organizationNumber"),
    FIELD(Role, "role"),
    FIELD(SigningMethod, "signingMethod"),
    FIELD(NotificationMethod, "notificationMethod"),
    FIELD(Signatures, "signatures", kOmitEmpty),
    FIELD(Language, "language"),
    FIELD(Opened, "opened", kOmitEmpty),
    FIELD(DemandAttachment, "demandAttachment"),
    FIELD(Notified, "notified"),
    FIELD(Completed, "completed"),
    FIELD(Notifications, "notifications", kNoJson),
    FIELD(LastNotification, "lastNotification", kOmitEmpty),
    FIELD(Order, "order"),
    FIELD(Telephone, "telephone"),
};
Status UnmarshalJSON(const JsonNode& node, VerifiedRecipient& recipient);

struct VerifiedFlow {
  std::string Id, Name;
};
RECORD(VerifiedFlow) = {FIELD(Id, "id"), FIELD(Name, "name")};

struct VerifiedSender {
  std::string Uid, GivenName, FamilyName, Namespace, Email;
};
RECORD(VerifiedSender) = {
    FIELD(Uid, "uid"),
    FIELD(GivenName, "givenName"),
    FIELD(FamilyName, "familyName"),
    FIELD(Namespace, "namespace"),
    FIELD(Email, "email"),
};

struct CustomerSignatureResult;

class VerifiedEnvelopeResponse {
 public:
  std::string Id;
  std::string UID;  // The envelope key: "/envelopes/" and the id.
  int64_t Version = 0;
  VerifiedFlow Flow;
  Value Descriptor;
  VerifiedSender Sender;
  std::vector<VerifiedDocument> Documents;
  std::vector<VerifiedRecipient> Recipients;
  std::string Greeting;
  Value LastError;
  bool Published = false, Completed = false, Aborted = false, Trashed = false;
  bool SequentialSigning = false;
  bool Expired = false;
  int64_t AutomaticReminders = 0;
  Time Created, Modified;

  // A copy of the issues; for a record that was not read, "envelope_lifecycle_unobserved".
  std::vector<std::string> LifecycleEvidenceIssues() const;
  bool HasCompleteLifecycleFields() const;

  // Some document is rejected, or has a signature whose status is "rejected" in any case.
  bool Rejected() const;
  // Some recipient has a notification whose status is exactly "bounced".
  bool Bounced() const;

  // The party codes of the signatures in signing order, or one status word; see signers.h.
  std::vector<std::string> WhoSigned() const;
  CustomerSignatureResult CustomerSignatureByEmailHash(std::string_view hash) const;
  // The signer key and party code of one signature.
  std::pair<std::string, std::string> signatureSigner(std::string_view recipient_uid,
                                                      std::string_view email) const;

 private:
  friend Status UnmarshalJSON(const JsonNode& node, VerifiedEnvelopeResponse& envelope);
  bool lifecycleFieldsSet_ = false;
  std::vector<std::string> lifecycleIssues_;
};
RECORD(VerifiedEnvelopeResponse) = {
    FIELD(Id, "id"),
    FIELD(UID, "uid"),
    FIELD(Version, "version"),
    FIELD(Flow, "flow"),
    FIELD(Descriptor, "descriptor"),
    FIELD(Sender, "sender"),
    FIELD(Documents, "documents"),
    FIELD(Recipients, "recipients"),
    FIELD(Greeting, "greeting"),
    FIELD(LastError, "lastError"),
    FIELD(Published, "published"),
    FIELD(Completed, "completed"),
    FIELD(Aborted, "aborted"),
    FIELD(Trashed, "trashed"),
    FIELD(SequentialSigning, "sequentialSigning"),
    FIELD(Expired, "expired"),
    FIELD(AutomaticReminders, "automaticReminders"),
    FIELD(Created, "created"),
    FIELD(Modified, "modified"),
};
Status UnmarshalJSON(const JsonNode& node, VerifiedEnvelopeResponse& envelope);

// The evidence of a record that may be missing: for none, the unobserved issue of its kind.
std::vector<std::string> LifecycleEvidenceIssues(const VerifiedEnvelopeResponse* envelope);
std::vector<std::string> OrderEvidenceIssues(const VerifiedDocument* document);
std::vector<std::string> DeliveryEvidenceIssues(const VerifiedRecipient* recipient);

}  // namespace ovra::esigning
