/*
 * Gathers signing envelopes that may hold an order's contract and turns those with a document for
 * the order number into ranked candidates for repairing its link. Searches, the currently linked
 * envelope and a listing of recent ones feed one list, kept unique by uid, before filtering and
 * sorting. A chosen envelope is then read again by id and put through the same candidate test, so
 * listing and validation agree on what is selectable. A separate lookup goes straight from an
 * order number to the newest matching envelope. The code here reads and reports; it does not store
 * the chosen link on the order.
 */
#include "planner/contracts/repair.h"

#include <re2/re2.h>

#include <algorithm>
#include <set>
#include <utility>

#include "base/log/log.h"
#include "base/oqtime/time.h"
#include "base/text/unicode.h"
#include "planner/contracts/contracts.h"
#include "planner/docnames/docnames.h"
#include "planner/localorders/slim_list.h"
#include "planner/signing/signing.h"
#include "schema/wire/wire.h"

namespace ovra::planner {
namespace {

using Candidate = pb::PBVerifiedContractRepairCandidate;
using esigning::VerifiedEnvelopeResponse;

constexpr std::string_view kSearchTag = "skogsdrift";
constexpr int kSearchLimit = 20;
constexpr int64_t kPageSize = 50;
// Offset of the last page, not a count: offsets 0, 50, 100 and 150 give at most four pages, or 200
// envelopes.
constexpr int64_t kLastOffset = 150;

// Splits the time into whole seconds and the remainder below one second, so 1.5 s after the epoch
// becomes seconds 1 and nanos 500000000. The remainder fits in 32 bits.
void SetTimestamp(google::protobuf::Timestamp& out, Time t) {
  out.set_seconds(oqtime::ToUnix(t));
  out.set_nanos(static_cast<int32_t>(oqtime::ToUnixNano(t) % 1'000'000'000));
}

// The first matching state wins, so the order of the tests matters: an envelope both completed and
// expired reads "Utløpt", not "Ferdig signert". The outdated tag is read from the order's
// document, the rest from the envelope. The text is also used, in lower case, in the error from
// validateVerifiedContractRepair.
std::string Status(const VerifiedEnvelopeResponse& envelope,
                   const esigning::VerifiedDocument& document) {
  if (envelope.Aborted || document.HasTag(esigning::kOutdatedTag)) return "Avbrutt";
  if (envelope.Trashed) return "Slettet";
  if (envelope.Expired) return "Utløpt";
  if (envelope.Rejected()) return "Avvist";
  if (!envelope.Published) return "Ikke sendt";
  if (envelope.Completed) return "Ferdig signert";
  if (envelope.Bounced()) return "E-post avvist";
  return "Venter på signering";
}

// A missing number and the number 0 both give an empty string, which the callers treat as an order
// without a number.
std::string OrderNumText(const purchaseorder::SDPurchaseOrder& order) {
  return order.Head.OrderNum && *order.Head.OrderNum != 0 ? std::to_string(*order.Head.OrderNum)
                                                          : "";
}

// Adds the envelopes not collected yet, by uid; those without one are skipped.
void Collect(std::vector<VerifiedEnvelopeResponse>& into, std::set<std::string>& seen,
             std::vector<VerifiedEnvelopeResponse> found) {
  for (VerifiedEnvelopeResponse& envelope : found) {
    // The set is shared between calls, so the first copy of a uid is kept and later ones are
    // dropped. The uid is copied into the set before the envelope is moved from.
    if (envelope.UID.empty() || !seen.insert(envelope.UID).second) continue;
    into.push_back(std::move(envelope));
  }
}

}  // namespace

// Strips eight digits and ".pdf" from the end, so "AVTALE_20240131.pdf" becomes "AVTALE_". A name
// without that ending comes back unchanged. The pattern is compiled once and reused.
std::string contractFileNameWithoutDateSuffix(std::string_view file_name) {
  std::string name(file_name);
  static const RE2 kDateSuffix(R"(\d{8}\.pdf$)");
  RE2::Replace(&name, kDateSuffix, "");
  return name;
}

std::optional<Candidate> verifiedContractRepairCandidate(const VerifiedEnvelopeResponse& envelope,
                                                         std::string_view order_num,
                                                         std::string_view current_envelope_id) {
  const esigning::DocumentForOrderResult found = esigning::DocumentForOrder(&envelope, order_num);
  // An envelope without a document for this order is no candidate at all, whereas one that has the
  // document but may not be linked is still returned, with selectable false.
  if (!found.found || found.document == nullptr) return std::nullopt;
  Candidate candidate;
  candidate.set_envelopeid(envelope.UID);
  candidate.set_filename(found.document->Name);
  SetTimestamp(*candidate.mutable_created(), envelope.Created);
  SetTimestamp(*candidate.mutable_modified(), envelope.Modified);
  candidate.set_status(Status(envelope, *found.document));
  candidate.set_signed_(envelope.Completed);
  candidate.set_selectable(
      esigning::OrderEnvelopeExclusionReasons(&envelope, found.document).empty());
  // Without a current link the id is empty, and the first test keeps an envelope with an empty uid
  // from being marked as current.
  candidate.set_current(!current_envelope_id.empty() && envelope.UID == current_envelope_id);
  return candidate;
}

std::vector<Candidate> verifiedContractRepairCandidates(
    const std::vector<VerifiedEnvelopeResponse>& envelopes, std::string_view order_num,
    std::string_view current_envelope_id) {
  std::vector<Candidate> candidates;
  for (const VerifiedEnvelopeResponse& envelope : envelopes) {
    if (std::optional<Candidate> candidate =
            verifiedContractRepairCandidate(envelope, order_num, current_envelope_id)) {
      candidates.push_back(*std::move(candidate));
    }
  }
  // Selectable candidates come first, then signed ones, then the newest. An older selectable,
  // signed contract thus ranks above a newer unsigned one, and both rank above a signed one that
  // cannot be selected. Full ties keep the order in which the envelopes were collected.
  std::ranges::stable_sort(candidates, [](const Candidate& a, const Candidate& b) {
    if (a.selectable() != b.selectable()) return a.selectable();
    if (a.signed_() != b.signed_()) return a.signed_();
    const auto at = [](const Candidate& c) {
      return std::pair(c.created().seconds(), c.created().nanos());
    };
    return at(a) > at(b);
  });
  // The sort puts selectable candidates first, so if the front one is not selectable, none is, and
  // nothing gets recommended.
  if (!candidates.empty() && candidates.front().selectable()) {
    candidates.front().set_recommended(true);
  }
  return candidates;
}

Result<std::vector<Candidate>> queryVerifiedContractRepairCandidates(
    const esigning::VerifiedInterface& reader, std::string_view order_num,
    std::string_view current_envelope_id, std::string_view name_pattern) {
  std::vector<VerifiedEnvelopeResponse> envelopes;
  std::set<std::string> seen;
  // Must stay a named local, since the pairs below hold views into it. Quoting makes the number
  // match literally within the search pattern.
  const std::string number_pattern = RE2::QuoteMeta(order_num);
  for (const auto& [pattern, tag] :
       {std::pair(std::string_view(name_pattern), kSearchTag),
        std::pair(std::string_view(number_pattern), kSearchTag),
        std::pair(std::string_view(number_pattern), std::string_view())}) {
    // A failed search ends the whole query with its error, unlike the two later sources, which log
    // a warning and keep what has been found.
    ASSIGN_OR_RETURN(std::vector<VerifiedEnvelopeResponse> found,
                     reader.QueryContractsMatching(pattern, tag, kSearchLimit));
    Collect(envelopes, seen, std::move(found));
  }
  // The linked envelope is read by id because the searches may not have returned it. It still has
  // to hold a document for the order to end up among the candidates.
  if (!current_envelope_id.empty()) {
    Result<VerifiedEnvelopeResponse> current = reader.QueryEnvelope(current_envelope_id);
    if (!current) {
      log::Warnf("Could not load current Verified envelope for contract repair: %v",
                 current.error());
    } else if (!current->UID.empty()) {
      const auto same = std::ranges::find(envelopes, current->UID, &VerifiedEnvelopeResponse::UID);
      // The copy read by id replaces one found by search, in the same position. Otherwise it is
      // appended and its uid recorded, so the listing below cannot add it twice.
      if (same != envelopes.end()) {
        *same = *std::move(current);
      } else {
        seen.insert(current->UID);
        envelopes.push_back(*std::move(current));
      }
    }
  }
  for (int64_t offset = 0; offset <= kLastOffset; offset += kPageSize) {
    Result<std::vector<VerifiedEnvelopeResponse>> page = reader.QueryEnvelopes(offset, kPageSize);
    if (!page) {
      log::Warnf("Could not list recent Verified envelopes for contract repair: %v", page.error());
      break;
    }
    // The size is taken before the page is moved from, and counts duplicates too: a full page of
    // known envelopes must not look like the end of the listing. Pages of 50, 50 and 20 stop after
    // the third.
    const size_t count = page->size();
    Collect(envelopes, seen, *std::move(page));
    if (count < static_cast<size_t>(kPageSize)) break;
  }
  return verifiedContractRepairCandidates(envelopes, order_num, current_envelope_id);
}

Result<std::vector<Candidate>> queryVerifiedContractRepairCandidates(
    PlannerEnv& env, const PlannerStatePtr& state, const purchaseorder::SDPurchaseOrder& order) {
  const std::string order_num = OrderNumText(order);
  // Checked before connecting, since candidates are matched to the order by this number.
  if (order_num.empty()) return Errorf("mangler ordrenummer");
  ASSIGN_OR_RETURN(const std::shared_ptr<esigning::Verified> client, verified(env, state));
  const auto current = order.AdditionalFields.find(kEnvelopeKeyField);
  const std::string current_id =
      current != order.AdditionalFields.end() ? current->second.AsText() : "";
  // Replaces the date in the order's contract file name with eight arbitrary digits, so a contract
  // made on another day is found too. The name is quoted, leaving just the date part as a pattern.
  const std::string pattern = "^" +
                              RE2::QuoteMeta(contractFileNameWithoutDateSuffix(
                                  ContractFileName(env, state, order.Head.PurchaseHeadID))) +
                              R"(\d{8}\.pdf$)";
  return queryVerifiedContractRepairCandidates(*client, order_num, current_id, pattern);
}

// Reads the chosen envelope anew instead of relying on an earlier listing, as its state may have
// changed since then. It must exist under exactly that uid, hold a document for the order and
// still be selectable.
Result<Candidate> validateVerifiedContractRepair(const esigning::VerifiedInterface& reader,
                                                 std::string_view order_num,
                                                 std::string_view current_envelope_id,
                                                 std::string_view chosen_envelope_id) {
  if (chosen_envelope_id.empty()) return Errorf("mangler kontraktkobling");
  ASSIGN_OR_RETURN(const VerifiedEnvelopeResponse envelope,
                   reader.QueryEnvelope(chosen_envelope_id));
  if (envelope.UID.empty() || envelope.UID != chosen_envelope_id) {
    return Errorf("fant ikke valgt kontrakt");
  }
  const std::optional<Candidate> candidate =
      verifiedContractRepairCandidate(envelope, order_num, current_envelope_id);
  if (!candidate) return Errorf("kontrakten tilhører ikke denne ordren");
  if (!candidate->selectable()) {
    return Errorf("kontrakten kan ikke kobles til fordi status er %s",
                  text::ToLower(candidate->status()));
  }
  return *candidate;
}

// Loads the order from local data and wraps the ranked list in a message, keeping its order.
// Finding no candidates is a success with an empty list.
ByteResult VerifiedContractRepairCandidates(PlannerEnv& env, const PlannerStatePtr& state,
                                            std::string_view head_id) {
  const Result<purchaseorder::SDPurchaseOrder> order =
      localorders::getPurchaseOrderFromLocal(env, state, head_id);
  if (!order) return NewByteResultErr(order.error(), "Klarte ikke laste ordren");
  const Result<std::vector<Candidate>> found =
      queryVerifiedContractRepairCandidates(env, state, *order);
  if (!found) return NewByteResultErr(found.error(), "Søket etter kontrakter i Verified feilet");
  pb::PBVerifiedContractRepairCandidates list;
  for (const Candidate& candidate : *found) *list.add_candidates() = candidate;
  return NewByteResultProto(list);
}

ByteResult ValidateVerifiedContractRepair(PlannerEnv& env, const PlannerStatePtr& state,
                                          std::string_view head_id, std::string_view envelope_id) {
  const Result<purchaseorder::SDPurchaseOrder> order =
      localorders::getPurchaseOrderFromLocal(env, state, head_id);
  if (!order) return NewByteResultErr(order.error(), "Klarte ikke laste ordren");
  const std::string order_num = OrderNumText(*order);
  if (order_num.empty()) return NewByteResultMsg("Mangler ordrenummer");
  const Result<std::shared_ptr<esigning::Verified>> client = verified(env, state);
  if (!client)
    return NewByteResultErr(client.error(), "Klarte ikke kontrollere kontrakten i Verified");
  // An order without the field gives an empty id, so the candidate is simply not marked as
  // current.
  const auto current = order->AdditionalFields.find(kEnvelopeKeyField);
  const std::string current_id =
      current != order->AdditionalFields.end() ? current->second.AsText() : "";
  const Result<Candidate> candidate =
      validateVerifiedContractRepair(**client, order_num, current_id, envelope_id);
  if (!candidate) {
    return NewByteResultErr(candidate.error(), "Klarte ikke kontrollere kontrakten i Verified");
  }
  return NewByteResultProto(*candidate);
}

StringResult EnvelopeIdForOrderNum(PlannerEnv& env, const PlannerStatePtr& state,
                                   int64_t order_num) {
  const Result<std::shared_ptr<esigning::Verified>> client = verified(env, state);
  if (!client) return NewStringResultErr(client.error(), "Klarte ikke koble til Verified");
  const std::string number = std::to_string(order_num);
  // Other contracts may hold the number anywhere in their names (a date, another order's
  // number), so a search for the number alone can fill its answer with those and leave this
  // order's out. The names' own forms are searched as well; only an envelope with this order's
  // document counts, the newest of all found.
  const std::string quoted = RE2::QuoteMeta(number);
  // Kept across all three searches, so a newer envelope from a later pattern replaces an earlier
  // find. One failed search fails the lookup, even if an envelope was already found.
  std::optional<VerifiedEnvelopeResponse> newest;
  for (const std::string& pattern :
       {"^AVTALE_HOGST__" + quoted + "__", RE2::QuoteMeta(" - " + number + " - "), quoted}) {
    const Result<std::vector<VerifiedEnvelopeResponse>> found =
        (*client)->QueryContractsMatching(pattern, kSearchTag, kSearchLimit);
    if (!found) {
      return NewStringResultErr(found.error(), "Søket etter kontrakt med ordrenummer %v feilet: %v",
                                order_num, found.error());
    }
    for (const VerifiedEnvelopeResponse& envelope : *found) {
      // The document test sorts out names that merely contain the digits, such as 1234 within
      // 51234.
      if (envelope.UID.empty() || !esigning::DocumentForOrder(&envelope, number).found) continue;
      // The comparison is strict, so of two envelopes created at the same moment the one found
      // first stays.
      if (!newest || envelope.Created > newest->Created) newest = envelope;
    }
  }
  if (newest) return {.Success = newest->UID};
  return NewStringResultMsg("Ingen kontrakter funnet med ordrenummer %v", order_num);
}

}  // namespace ovra::planner
