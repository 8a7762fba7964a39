// A stand-in for the e-signing service: one company account, its envelopes with documents, tags,
// recipients, labels and flags, and the file storage that takes the documents' PDFs.
//
//   standin::Esigning esign(clock);
//   ScopedSettings settings([&](Settings& s) { s.Documents.Esigning = esign.url(); });
//   auto verified = esigning::NewVerifiedContext({}, standin::Esigning::Account());
//   esign.Sign(id, 0, clock.Now());  // The first recipient signs every document.
//
// "POST /api/auth?withoutIpLock=1" takes the account's Basic credentials and answers a token
// whose "exp" lies the token lifetime after the clock's now, with that now in its "Date". Every
// other route needs "Authorization: JWT " with a token it issued that has not expired, and the
// matching "x-namespace", else 401 or 403. A deleted envelope answers 410. The file slots are on a
// second listener, uploads(), which refuses any request that carries "Authorization" or
// "x-namespace". Query routes: "/api/query/envelopes" (from, limit) and "/api/query-new/envelopes"
// with its "filters": names matched by RE2, tags without regard to case; both newest first.
//
// A chosen step fails with server().Inject(Fault::WithStatus(500).On(Esigning::kAddRecipient)).
// Threads may share it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/oqtime/clock.h"
#include "base/task/guarded.h"
#include "base/value/value.h"
#include "documents/esigning/verified.h"
#include "testing/http/server.h"

namespace ovra::standin {

class Esigning {
 public:
  static constexpr std::string_view kUser = "esign@ovra.invalid";
  static constexpr std::string_view kPassword = "esign-password";
  static constexpr std::string_view kCompany = "company-7";

  // The routes, for faults.
  static constexpr std::string_view kAuth = "POST /api/auth";
  static constexpr std::string_view kCreateEnvelope =
      "POST /api/envelope-descriptors/default/envelopes";
  static constexpr std::string_view kAddDocument = "POST /api/envelopes/{id}/documents";
  static constexpr std::string_view kFileSlot = "POST /api/envelopes/{id}/documents/{doc}/files";
  static constexpr std::string_view kTagDocument = "PUT /api/envelopes/{id}/documents/{doc}";
  static constexpr std::string_view kAddRecipient = "POST /api/envelopes/{id}/recipients";
  static constexpr std::string_view kLabelRecipient = "PUT /api/envelopes/{id}/recipients/{rid}";
  static constexpr std::string_view kConfigure = "PUT /api/envelopes/{id}";
  static constexpr std::string_view kPublish = "PUT /api/envelopes/{id}/publish-status";
  static constexpr std::string_view kDelete = "DELETE /api/envelopes/{id}";
  static constexpr std::string_view kGetEnvelope = "GET /api/envelopes/{id}";
  static constexpr std::string_view kAbort = "PUT /api/envelopes/{id}/abort-status";
  static constexpr std::string_view kQuery = "GET /api/query/envelopes";
  static constexpr std::string_view kQueryOne = "GET /api/query/envelopes/{id}";
  static constexpr std::string_view kSearch = "GET /api/query-new/envelopes";
  static constexpr std::string_view kUpload = "PUT /upload/{slot}";  // On uploads().

  static esigning::Credential Account() {
    return {.Username = std::string(kUser),
            .Password = std::string(kPassword),
            .ClientID = std::string(kCompany)};
  }

  // What a test puts in place directly, for queries and signatures.
  struct DocumentSpec {
    std::string name;
    std::vector<std::string> tags;
    bool with_id = true;
  };
  struct RecipientSpec {
    std::string email;
    std::string given_name = "Ola";
    std::string family_name = "Nordmann";
    std::string label;
    std::string role = "signer";
  };
  struct EnvelopeSpec {
    std::vector<DocumentSpec> documents;
    std::vector<RecipientSpec> recipients;
    bool published = true;
    std::optional<Time> created;  // Else the clock's now.
  };

  explicit Esigning(const Clock& clock = SystemClock());
  ~Esigning();

  std::string url() const { return server_.url(); }
  HttpServer& server() { return server_; }
  HttpServer& uploads() { return uploads_; }

  void SetTokenLifetime(Duration lifetime);
  // A token that the service issued, as if at `issued`, with this "exp" claim in its JSON form.
  std::string IssueToken(const Value& exp);

  // Returns the new envelope's id.
  std::string AddEnvelope(const EnvelopeSpec& spec);

  // The ids of the envelopes that are not deleted, oldest first.
  std::vector<std::string> EnvelopeIds() const;
  // One envelope as the service answers it; null when there is none.
  Value Envelope(std::string_view id) const;
  // The PDFs uploaded for its documents, in order.
  std::vector<std::string> UploadedPdfs(std::string_view id) const;

  // The recipient at this position signs, or rejects, every document, with its own address or
  // `email`.
  void Sign(std::string_view id, size_t recipient, Time at, std::optional<std::string> email = {});
  void Reject(std::string_view id, size_t recipient, Time at);
  void Bounce(std::string_view id, size_t recipient);
  // Sets an envelope's flag such as "aborted", or a document's tag.
  void SetFlag(std::string_view id, std::string_view flag, bool value);
  void TagDocument(std::string_view id, size_t document, std::string tag);

  // Leaves out, or answers null for, a key of the envelope ("published"), of its documents
  // ("documents.signed") or of its recipients ("recipients.notifications").
  void DropField(std::string_view path);
  void NullField(std::string_view path);

  // Leave out the "Location" header of created documents and recipients, or the "uid" of a
  // created envelope.
  void DropLocation(bool drop);
  void DropUid(bool drop);
  // Query answers are padded with blanks to this many bytes.
  void PadQueryAnswers(std::optional<size_t> bytes);

  // The reads of one envelope ("GET /api/envelopes/{id}") under way now, and the most at once.
  // While HoldEnvelopeReads(true), they wait for HoldEnvelopeReads(false).
  int EnvelopeReadsInFlight() const;
  int MostEnvelopeReadsInFlight() const;
  void HoldEnvelopeReads(bool hold);

 private:
  class State;

  const std::unique_ptr<State> state_;
  HttpServer uploads_;
  HttpServer server_;
};

}  // namespace ovra::standin
