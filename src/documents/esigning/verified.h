// The client of one company account at the e-signing service: a contract PDF goes into an
// envelope with its recipients, the service asks each of them by mail to sign, and the envelope
// tells who has.
//
//   ASSIGN_OR_RETURN(auto verified, NewVerifiedContext(ctx, credential));
//   if (verified->TokenExpired()) ...  // Make a new one.
//   ASSIGN_OR_RETURN(std::optional<std::string> key, verified->CreateSignDoc(sender, to, {doc}));
//
// The service's address is the setting documents.esigning. A Verified holds its company and its
// signer token and never changes: a new token means a new Verified. Threads may share one. All
// records share one HTTP client with a 60-second limit per request; nothing is retried. Neither
// the password nor the token reaches a log or an error.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/http/message.h"
#include "base/oqtime/clock.h"
#include "base/task/context.h"
#include "base/value/record.h"
#include "documents/esigning/envelope.h"
#include "documents/esigning/recipients.h"
#include "documents/esigning/signers.h"

namespace ovra::esigning {

// The account's login, held only while the client is made.
struct Credential {
  std::string Username;
  std::string Password;
  std::string ClientID;  // The company at the service.
};

struct SignerTokenResp {
  std::string Token;
};
RECORD(SignerTokenResp) = {FIELD(Token, "token")};

// The payload of a query that the service refused: "Verified query returned HTTP %d".
struct HTTPStatusError {
  int StatusCode = 0;
};
Error NewHTTPStatusError(int status);

// A search asks for at most this many envelopes; a query answer may take at most this many bytes.
inline constexpr int kMaxSearchLimit = 100;
inline constexpr int64_t kMaxQueryAnswerBytes = 4194304;

struct OrderSearchObservation {
  int64_t HitCount = 0;
  bool KnownEnvelopeFound = false;
};
RECORD(OrderSearchObservation) = {
    FIELD(HitCount, "hit_count"),
    FIELD(KnownEnvelopeFound, "known_envelope_found"),
};

struct OrderSearchComparison {
  OrderSearchObservation WithDocumentID;
  OrderSearchObservation WithoutDocumentID;
};
RECORD(OrderSearchComparison) = {
    FIELD(WithDocumentID, "with_document_id"),
    FIELD(WithoutDocumentID, "without_document_id"),
};

// The planner's view of a client. Envelope keys are "/envelopes/" and an id.
class VerifiedInterface {
 public:
  virtual ~VerifiedInterface() = default;

  virtual Status AbortEnvelope(std::string_view key) const = 0;
  // Adds the tags to the first document's. An envelope without documents succeeds.
  virtual Status AddTags(std::string_view key, const std::vector<std::string>& tags) const = 0;
  // The new envelope's key; none, and no error, when no document is given.
  virtual Result<std::optional<std::string>> CreateSignDoc(
      std::string_view sender_name, const std::vector<VerifiedRecipientsRequest>& recipients,
      const std::vector<SignDoc>& docs) const = 0;
  virtual Result<std::string> DownloadPDF(std::string_view key) const = 0;
  virtual Result<std::vector<VerifiedEnvelopeResponse>> QueryContractsMatching(
      std::string_view name_pattern, std::string_view tag, int limit) const = 0;
  virtual Result<VerifiedEnvelopeResponse> QueryEnvelope(std::string_view id_or_key) const = 0;
  virtual Result<std::vector<VerifiedEnvelopeResponse>> QueryEnvelopes(int64_t from,
                                                                       int64_t limit) const = 0;
  virtual Result<std::vector<std::string>> WhoSigned(std::string_view key) const = 0;
};

// What performRequest() got: an answer of an unsuccessful status comes with the error, its body
// read.
struct VerifiedAnswer {
  std::optional<http::Response> response;
  std::optional<Error> error;
};

class Verified final : public VerifiedInterface {
 public:
  // The service's address is read from the settings once, here. `service_ahead` is how far the
  // service's clock was ahead of `clock` when the token was fetched.
  Verified(std::string company_id, std::string token, const Clock& clock = SystemClock(),
           Duration service_ahead = Duration::zero());

  // When the token expires, by its "exp" claim: a time on the service's clock.
  Result<Time> TokenExpiresAt() const;
  // True from 60 seconds before the expiry on, and when it cannot be read. The expiry is judged
  // on the service's clock, as far as `clock` stood from it, so that a computer whose clock is
  // wrong neither keeps a token that the service refuses nor fetches one for every call. The
  // service's time now is the later of two guesses: the computer's clock moved by that distance,
  // and the time since the token came. A clock set back keeps no token past its end, nor does a
  // machine that slept, which the time since start leaves out; a clock set forward renews early.
  bool TokenExpired() const;

  Status AbortEnvelope(std::string_view key) const override;
  Status AddTags(std::string_view key, const std::vector<std::string>& tags) const override;
  Result<std::optional<std::string>> CreateSignDoc(
      std::string_view sender_name, const std::vector<VerifiedRecipientsRequest>& recipients,
      const std::vector<SignDoc>& docs) const override;
  Result<std::string> DownloadPDF(std::string_view key) const override;
  Result<std::vector<VerifiedEnvelopeResponse>> QueryContractsMatching(
      std::string_view name_pattern, std::string_view tag, int limit) const override;
  Result<std::vector<VerifiedEnvelopeResponse>> QueryContractsMatchingContext(
      const Context& ctx, std::string_view name_pattern, std::string_view tag, int limit) const;
  Result<VerifiedEnvelopeResponse> QueryEnvelope(std::string_view id_or_key) const override;
  Result<VerifiedEnvelopeResponse> QueryEnvelopeContext(const Context& ctx,
                                                        std::string_view id_or_key) const;
  Result<std::vector<VerifiedEnvelopeResponse>> QueryEnvelopes(int64_t from,
                                                               int64_t limit) const override;
  Result<std::vector<std::string>> WhoSigned(std::string_view key) const override;
  // For diagnosing why an order's envelope is, or is not, found: both searches, with and without
  // a document id, under a 20-second deadline.
  Result<OrderSearchComparison> CompareOrderSearchContext(const Context& ctx,
                                                          std::string_view order_num,
                                                          std::string_view known_envelope_id) const;

  // The request core. A body of nullopt sends none; a text goes byte for byte.
  Result<http::Request> createRequest(std::string_view path, std::optional<std::string> body,
                                      std::string_view method) const;
  VerifiedAnswer performRequest(std::string_view path, std::optional<std::string> body,
                                std::string_view method) const;
  Result<VerifiedEnvelopeResponse> fetchEnvelope(std::string_view key) const;
  Result<std::vector<VerifiedEnvelopeResponse>> queryContractsMatchingContext(
      const Context& ctx, std::string_view pattern, std::string_view tag, int limit,
      bool require_document_id) const;

 private:
  Status putRecipientLabel(std::string_view recipient_path, const VerifiedRole& role) const;
  void discardEnvelope(std::string_view envelope_path) const;
  Status addDocument(std::string_view envelope_path, const SignDoc& doc,
                     const std::vector<VerifiedRecipientsRequest>& recipients) const;
  Status addRecipient(std::string_view envelope_path,
                      const VerifiedRecipientsRequest& recipient) const;
  Result<http::Response> sendWithContext(const Context& ctx, http::Request request) const;

  const std::string company_id_;
  const std::string token_;
  const std::string base_url_;
  const Clock& clock_;
  const Duration service_ahead_;
  // The service's time when this was made, and clock_.Monotonic() then.
  const Time service_time_at_start_;
  const Duration monotonic_at_start_;
};

// Fetches a signer token with the credential's user name and password, and makes the client.
Result<std::shared_ptr<Verified>> NewVerifiedContext(const Context& ctx,
                                                     const Credential& credential,
                                                     const Clock& clock = SystemClock());

// The document of an order in an envelope; see envelopes.cc. A conflict is an error here and
// "not found" in DocumentForOrder.
struct DocumentForOrderResult {
  const VerifiedDocument* document = nullptr;
  bool found = false;
};
Result<DocumentForOrderResult> ResolveDocumentForOrder(const VerifiedEnvelopeResponse* envelope,
                                                       std::string_view order_num);
DocumentForOrderResult DocumentForOrder(const VerifiedEnvelopeResponse* envelope,
                                        std::string_view order_num);
// Why the envelope may not be linked to the order; empty when it may.
std::vector<std::string> OrderEnvelopeExclusionReasons(const VerifiedEnvelopeResponse* envelope,
                                                       const VerifiedDocument* document);

}  // namespace ovra::esigning
