// The repair of an order's link to its signing envelope: every envelope of the e-signing service
// that holds a harvest contract of the order, described by a Norwegian status, ranked (those that
// may be linked first, then signed ones, then the newest) with the first recommended when it may
// be linked; the check of an envelope chosen for the order; and the newest contract envelope of an
// order number.
//
// An envelope holds the order's contract when one of its documents carries the order number in
// the harvest contract's name; a number that only appears elsewhere in a name does not count.
// Any thread may call these; they wait for the network.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "documents/esigning/verified.h"
#include "planner/planner/env.h"
#include "planner/planner/results.h"
#include "rireroro/purchaseorder/purchase_order.h"
#include "schema/messages/messages.h"

namespace ovra::planner {

// The serialised PBVerifiedContractRepairCandidates of the order.
ByteResult VerifiedContractRepairCandidates(PlannerEnv& env, const PlannerStatePtr& state,
                                            std::string_view head_id);
// The serialised PBVerifiedContractRepairCandidate of the chosen envelope, when it may be linked.
ByteResult ValidateVerifiedContractRepair(PlannerEnv& env, const PlannerStatePtr& state,
                                          std::string_view head_id, std::string_view envelope_id);
// The newest envelope tagged "skogsdrift" that holds the order number's contract.
StringResult EnvelopeIdForOrderNum(PlannerEnv& env, const PlannerStatePtr& state,
                                   int64_t order_num);

Result<std::vector<pb::PBVerifiedContractRepairCandidate>> queryVerifiedContractRepairCandidates(
    PlannerEnv& env, const PlannerStatePtr& state, const purchaseorder::SDPurchaseOrder& order);
// The searches by name, the current envelope and the recent ones, each envelope once.
Result<std::vector<pb::PBVerifiedContractRepairCandidate>> queryVerifiedContractRepairCandidates(
    const esigning::VerifiedInterface& reader, std::string_view order_num,
    std::string_view current_envelope_id, std::string_view name_pattern);

std::vector<pb::PBVerifiedContractRepairCandidate> verifiedContractRepairCandidates(
    const std::vector<esigning::VerifiedEnvelopeResponse>& envelopes, std::string_view order_num,
    std::string_view current_envelope_id);
// None when the envelope holds no document of the order.
std::optional<pb::PBVerifiedContractRepairCandidate> verifiedContractRepairCandidate(
    const esigning::VerifiedEnvelopeResponse& envelope, std::string_view order_num,
    std::string_view current_envelope_id);

Result<pb::PBVerifiedContractRepairCandidate> validateVerifiedContractRepair(
    const esigning::VerifiedInterface& reader, std::string_view order_num,
    std::string_view current_envelope_id, std::string_view chosen_envelope_id);

// The file name without its trailing date "YYYYMMDD.pdf".
std::string contractFileNameWithoutDateSuffix(std::string_view file_name);

}  // namespace ovra::planner
