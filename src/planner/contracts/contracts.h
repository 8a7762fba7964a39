// The harvest contract of a timber purchase order through its life: built from the organisation's
// contract template and the order's data map and rendered to PDF; the final contract stored as
// the attachment "contract-YYYYMMDD.pdf" of the order feature (and so in its bucket) and in the
// key/value store under "contractPdfKey HEAD"; sent to the e-signing service for the buyer ("VK"),
// the seller ("SE") and the co-signers ("MU1", "MU2", ...); followed, withdrawn, given an appendix
// and read back.
//
// An order knows its envelope by the additional field "verifiedContractEnvelopeKey"; the caller of
// SendContractToVerified records the id there. While that envelope can still be signed, the
// contract is neither rebuilt, given an appendix nor sent again: it must be withdrawn first.
//
// Any thread may call these; they wait for the network. Sends for one order are one at a time
// (the process guard keyed by the head id), and at most the application configuration's
// `numConcurrentVerifiedCalls` who-signed requests (10 when not above 0) run at once.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "documents/esigning/recipients.h"
#include "documents/esigning/verified.h"
#include "planner/planner/env.h"
#include "planner/planner/results.h"

namespace ovra::planner {

// The key/value entry of an order's final contract.
inline constexpr char kContractPdfKeyPrefix[] = "contractPdfKey ";
// The order's additional field that holds its envelope id.
inline constexpr char kEnvelopeKeyField[] = "verifiedContractEnvelopeKey";

// The PDF, or with `html_only` the HTML. Without a watermark the contract is final: it is stored
// and refused while the order's envelope can still be signed.
ByteResult CreateContractForHeadID(PlannerEnv& env, const PlannerStatePtr& state,
                                   std::string_view head_id, std::string_view watermark,
                                   bool html_only);

// The stored contract, refreshed from the bucket and else fetched from the e-signing service;
// empty, and no failure, when there is none or the order is not in the local list.
ByteResult ContractForHeadID(PlannerEnv& env, const PlannerStatePtr& state,
                             std::string_view head_id);

// Stores the PDF as today's contract attachment of the order feature and syncs it with the
// bucket. `Success` is the head id.
StringResult StoreContractInCloudStorage(PlannerEnv& env, const PlannerStatePtr& state,
                                         std::string pdf, std::string_view head_id);

// `Success` is the new envelope's id. With `test_run` nothing is sent and `Failure` describes what
// would be.
StringResult SendContractToVerified(PlannerEnv& env, const PlannerStatePtr& state, std::string pdf,
                                    std::string_view head_id, bool test_run);

// The who-signed answer as a JSON list of texts: "aborted", "bounced", "rejected", or the party
// codes of those who signed.
ByteResult WhoSignedEnvelope(PlannerEnv& env, const PlannerStatePtr& state,
                             std::string_view envelope_id);

// Aborts an envelope that nobody has signed, else tags it "Utdatert". When the service cannot say
// who signed, it fails and changes nothing.
BoolResult AbortSigningContractForEnvelopeID(PlannerEnv& env, const PlannerStatePtr& state,
                                             std::string_view envelope_id);

// Appends the appendix to the stored contract, stores and answers the merged PDF. For contractor
// companies only.
ByteResult AddContractAppendix(PlannerEnv& env, const PlannerStatePtr& state,
                               std::string_view head_id, std::string_view appendix);

// The first document of the order's envelope. No envelope id is an EmptyResult error.
Result<std::string> DownloadPDF(PlannerEnv& env, const PlannerStatePtr& state,
                                std::string_view head_id);

// The order's envelope id; none when absent or empty.
Result<std::optional<std::string>> envelopeIDForHeadID(PlannerEnv& env,
                                                       const PlannerStatePtr& state,
                                                       std::string_view head_id);

// Creates and publishes the envelope with the organisation's name as its sender.
Result<std::string> createSignDoc(
    PlannerEnv& env, const PlannerStatePtr& state, const esigning::VerifiedInterface& client,
    const std::vector<esigning::VerifiedRecipientsRequest>& recipients,
    const std::vector<esigning::SignDoc>& docs);

// Puts the newest "contract-" object of the order feature in the key/value store; failures are
// only logged.
void getLatestContractFromCloudStorageIntoCache(PlannerEnv& env, const PlannerStatePtr& state,
                                                std::string_view head_id);

// Blanks removed and "+47" in front unless it begins with "+"; none gives an empty text.
std::string preparePhone(const std::optional<std::string>& phone);

// Belongs to a replacement signing client that this library never uses: only logged.
void SetDebugSignState(std::string_view state);

// Whether the envelope can still be signed: published, and not aborted, trashed or expired, with
// no document tagged "Utdatert". An envelope that is gone cannot.
Result<bool> envelopeOpenForSigning(const esigning::VerifiedInterface& client,
                                    std::string_view envelope_id);

}  // namespace ovra::planner
