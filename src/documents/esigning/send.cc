// Sending a contract for signing: an envelope is made, filled with documents and recipients,
// configured and published. Only a published envelope makes the service send its mails.
#include "base/log/log.h"
#include "base/value/json.h"
#include "documents/esigning/shared_client.h"
#include "documents/esigning/verified.h"

namespace ovra::esigning {
namespace {

// Names, addresses and file names (which hold names) reach no log or error.
constexpr std::string_view kRedacted = "<redacted>";

// The uid is a path that starts with a slash, such as "/envelopes/abc", so putting "/api" before
// it gives the address of the envelope's later requests.
struct VerifiedEnvelope {
  std::string UID;
};
RECORD(VerifiedEnvelope) = {FIELD(UID, "uid")};

struct VerifiedUpload {
  std::string ID;
  std::string URL;  // Absolute; takes the PDF.
};
RECORD(VerifiedUpload) = {FIELD(ID, "id"), FIELD(URL, "url")};

// Puts the role under a "role" key, as the body that changes a recipient must name the field it
// changes.
struct RoleBody {
  VerifiedRole Role;
};
RECORD(RoleBody) = {FIELD(Role, "role")};

Result<std::string> DocumentBody(std::string_view file_name) {
  JsonWriter out;
  out.BeginObject();
  out.Key("name");
  out.Text(file_name);
  out.Key("descriptor");
  // Raw puts this text into the body as it stands, so after an edit it must still be valid JSON by
  // itself.
  out.Raw(R"({"attachments":[{"label":"Attachment","numMax":20,"numMin":0}],"hash":1,)"
          R"("numMax":10,"numMin":1,"roles":[],"type":"file","instances":[],"mandatory":true})");
  out.Key("source");
  out.Text("file");
  out.EndObject();
  return out.Finish();
}

Result<std::string> FileSlotBody(std::string_view file_name) {
  JsonWriter out;
  out.BeginObject();
  out.Key("name");
  out.Text(file_name);
  out.Key("fileType");
  out.Text("document");
  out.Key("mimeType");
  out.Text("application/pdf");
  out.EndObject();
  return out.Finish();
}

// The greeting is Norwegian and begins with the sender's name. The same body sets no expiry date
// and no automatic reminders.
Result<std::string> GreetingBody(std::string_view sender_name) {
  JsonWriter out;
  out.BeginObject();
  out.Key("expiration");
  out.Null();
  out.Key("greeting");
  out.Text(std::string(sender_name) + " har sendt deg en avtale for signering:");
  out.Key("automaticReminders");
  out.Int(0);
  out.EndObject();
  return out.Finish();
}

// The request's headers for a log line, without the token.
std::string LoggedHeaders(const http::Request& request) {
  http::Headers headers = request.headers;
  headers.Remove("Authorization");
  return headers.String();
}

// Keeps just the error of an answer. A caller that also needs a header, such as Location, holds on
// to the answer and may read its response once this has passed.
Status Performed(const VerifiedAnswer& answer) {
  if (answer.error) return *answer.error;
  return {};
}

}  // namespace

// Without documents the result is an empty optional and not an error, so callers must tell that
// apart from a uid. Otherwise it is the uid of a published envelope, or the error of the first
// step that failed.
Result<std::optional<std::string>> Verified::CreateSignDoc(
    std::string_view sender_name, const std::vector<VerifiedRecipientsRequest>& recipients,
    const std::vector<SignDoc>& docs) const {
  if (docs.empty()) {
    log::Error("Verified no docs provided");
    return std::nullopt;
  }
  // Checked before the first request, so that a bad label costs nothing at the service and leaves
  // no envelope to take away.
  RETURN_IF_ERROR(validateRecipientLabels(recipients));

  ASSIGN_OR_RETURN(http::Request create,
                   createRequest("/api/envelope-descriptors/default/envelopes", "{}", "POST"));
  // The address and the headers are copied now because the request is moved into the client below,
  // and the log lines after it still need them.
  const std::string create_url = create.url;
  const std::string create_headers = LoggedHeaders(create);
  ASSIGN_OR_RETURN(const http::Response created, SharedClient().Do(std::move(create)));
  if (created.status >= 300) {
    log::Errorf("Verified req %v gave resp code %v. Headers was %v", create_url, created.status,
                create_headers);
    return Errorf("unable to create envelope, server replied %v", created.status);
  }
  log::Debugf("Create envelope response was %v %v", created.status,
              Sprintf("(%d bytes)", created.body.size()));
  ASSIGN_OR_RETURN(const VerifiedEnvelope envelope, ParseJson<VerifiedEnvelope>(created.body));
  // Without a uid there is no path to fill or to delete, so this has to end before the cleanup
  // below comes into play.
  if (envelope.UID.empty()) {
    log::Errorf("Verified req %v gave resp code %v, but missing UID. Headers was %v", create_url,
                created.status, create_headers);
    return Errorf("missing envelope UID for response code %v", created.status);
  }
  log::Infof("Created envelope %v", envelope);

  // From here on a failure takes the envelope away again, so that no half-made contract is left
  // at the service for someone to find and sign.
  const std::string path = "/api" + envelope.UID;
  // A lambda, so that its early returns all meet at one place, where the envelope is discarded.
  // The steps run in order and the first failure skips the rest.
  const auto fill = [&]() -> Status {
    for (const SignDoc& doc : docs) RETURN_IF_ERROR(addDocument(path, doc, recipients));
    for (const VerifiedRecipientsRequest& recipient : recipients) {
      RETURN_IF_ERROR(addRecipient(path, recipient));
    }
    RETURN_IF_ERROR(Performed(performRequest(path, R"({"sequentialSigning":false})", "PUT")));
    ASSIGN_OR_RETURN(std::string greeting, GreetingBody(sender_name));
    RETURN_IF_ERROR(Performed(performRequest(path, std::move(greeting), "PUT")));
    // Publishing has to stay last: the mails it sets off should point to an envelope that already
    // has its documents, recipients and greeting.
    return Performed(performRequest(path + "/publish-status", R"({"published":true})", "PUT"));
  };
  // This also covers a failed publish. The caller gets the error of the step that failed, whatever
  // becomes of the deletion.
  if (const Status filled = fill(); !filled) {
    discardEnvelope(path);
    return filled.error();
  }
  return envelope.UID;
}

// Takes four requests: create the document, ask for a file slot, put the PDF at the address the
// slot gives, and set the tags. A failure in the middle is not undone here but left to
// CreateSignDoc, which discards the whole envelope. The recipients serve just for the count in the
// log.
Status Verified::addDocument(std::string_view envelope_path, const SignDoc& doc,
                             const std::vector<VerifiedRecipientsRequest>& recipients) const {
  log::Infof("Creating sign doc %v %v %v %v", kRedacted, doc.PDF.size(),
             Sprintf("(%d tags)", doc.Tags.size()), Sprintf("(%d recipients)", recipients.size()));
  ASSIGN_OR_RETURN(std::string body, DocumentBody(doc.FileName));
  log::Debugf("Creating body %v", Sprintf("(%d bytes)", body.size()));
  const VerifiedAnswer posted =
      performRequest(std::string(envelope_path) + "/documents", std::move(body), "POST");
  RETURN_IF_ERROR(Performed(posted));
  // The service names the new document in this header alone; both the file slot and the tags are
  // addressed through it.
  const std::string document_path = posted.response->headers.Get("Location");
  if (document_path.empty()) return Errorf("document POST returned no Location header");

  ASSIGN_OR_RETURN(std::string slot_body, FileSlotBody(doc.FileName));
  ASSIGN_OR_RETURN(http::Request slot_request,
                   createRequest(document_path + "/files", std::move(slot_body), "POST"));
  ASSIGN_OR_RETURN(const http::Response slot, SharedClient().Do(std::move(slot_request)));
  ASSIGN_OR_RETURN(const VerifiedUpload upload, ParseJson<VerifiedUpload>(slot.body));

  // The upload address is the service's storage: it gets the bytes and nothing of ours.
  ASSIGN_OR_RETURN(const http::Response uploaded,
                   SharedClient().Do({.method = "PUT", .url = upload.URL, .body = doc.PDF}));
  // Only 200 counts as stored; other codes, even 201 or 204, end the sending.
  if (uploaded.status != 200) return Errorf("upload failed with status code %v", uploaded.status);

  // Without tags the optional stays unset instead of holding an empty list, and the PUT is made
  // all the same.
  VerifiedTagsBody tags;
  if (!doc.Tags.empty()) tags.Tags = doc.Tags;
  ASSIGN_OR_RETURN(std::string tags_body, ToJson(tags));
  return Performed(performRequest(document_path, std::move(tags_body), "PUT"));
}

// Two requests for each recipient: the POST creates it, and a PUT to its own path stores the
// label. If the second fails the recipient already exists, so the error has to reach
// CreateSignDoc, which discards the envelope.
Status Verified::addRecipient(std::string_view envelope_path,
                              const VerifiedRecipientsRequest& recipient) const {
  ASSIGN_OR_RETURN(std::string body, ToJson(recipient));
  const VerifiedAnswer posted =
      performRequest(std::string(envelope_path) + "/recipients", std::move(body), "POST");
  RETURN_IF_ERROR(Performed(posted));
  const Status labelled =
      putRecipientLabel(posted.response->headers.Get("Location"), recipient.Role);
  if (!labelled) {
    // The label may be shown, but the recipient's name and address are kept out of the message.
    return Errorf("storing Verified recipient label %q for %v: %w", recipient.Role.Label, kRedacted,
                  labelled.error());
  }
  return {};
}

Status Verified::putRecipientLabel(std::string_view recipient_path,
                                   const VerifiedRole& role) const {
  // Tested before the path, so a recipient without a label needs neither a second request nor a
  // Location header.
  if (role.Label.empty()) return {};
  if (recipient_path.empty()) return Errorf("recipient POST returned no Location header");
  // Sends the whole role, action and name included, and not the label alone.
  ASSIGN_OR_RETURN(std::string body, ToJson(RoleBody{.Role = role}));
  return Performed(performRequest(recipient_path, std::move(body), "PUT"));
}

// Returns nothing because the caller already has an error to report. If the deletion fails too,
// the envelope stays at the service, and this log line with its path is the way to find it.
void Verified::discardEnvelope(std::string_view envelope_path) const {
  const VerifiedAnswer deleted = performRequest(envelope_path, std::nullopt, "DELETE");
  if (deleted.error) {
    log::Errorf("Verified envelope %v not deleted after failed send: %v", envelope_path,
                *deleted.error);
  }
}

}  // namespace ovra::esigning
