/*
 * Fetches code books through the trade client and municipalities through the caching proxy, and
 * wraps them as byte results with a Norwegian failure text. Each code book function tests for the
 * client before calling it, since the call dereferences it. Three of the books share Json(), which
 * passes the client's text on, whereas the assortments are filtered and serialised anew.
 * Municipalities depend on cacheServer alone, so they load without a trade client too.
 */
#include "planner/tradeviews/codebooks.h"

#include <string>

#include "base/error/kinds.h"
#include "base/value/json.h"
#include "rireroro/model/codebook_filter.h"
#include "rireroro/tradeclient/planner_client.h"
#include "schema/json/message_json.h"
#include "services/municipalities/municipalities.h"

namespace ovra::tradeviews {
namespace {

Error NoClient() { return Errorf("no trade client"); }

// The JSON of a list that the client read, or the failure.
template <class Answer>
planner::ByteResult Json(const Result<Answer>& answer, std::string_view failure) {
  // The failure text goes in as an argument to "%v" and not as the format itself, so a percent
  // sign in it would not be read as a verb.
  if (!answer) return planner::NewByteResultErr(answer.error(), "%v", failure);
  // A read that succeeds with no text counts as a failure; otherwise the app would be handed zero
  // bytes as if they were JSON.
  if (answer->json.empty()) return planner::NewByteResultMsg("%v", failure);
  return {.Bytes = answer->json};
}

}  // namespace

planner::ByteResult GetCodebookAssortments_JSON(const PlannerStatePtr& state) {
  constexpr std::string_view kFailure = "Klarte ikke laste kodelister for sortiment";
  if (!state->sdClient) return planner::NewByteResultErr(NoClient(), "%v", kFailure);
  // Not const, because FilterInactive changes the book in place.
  Result<rireroro::RetroCodebookAssortment> read = state->sdClient->GetRetroCodebookAssortment();
  if (!read) return planner::NewByteResultErr(read.error(), "%v", kFailure);
  rireroro::FilterInactive(read->book);
  // The JSON is built from the filtered book. Passing on text received from the client would bring
  // the inactive entries back.
  const Result<std::string> json = ToJson(read->book);
  if (!json) return planner::NewByteResultErr(json.error(), "%v", kFailure);
  return {.Bytes = *json};
}

planner::ByteResult GetCodeBook_CodeBookJson(const PlannerStatePtr& state) {
  constexpr std::string_view kFailure = "Innlasting av kodebok feilet";
  if (!state->sdClient) return planner::NewByteResultErr(NoClient(), "%v", kFailure);
  return Json(state->sdClient->GetCodeBookJson(), kFailure);
}

planner::ByteResult GetCodeBookTransport_CodeBookTransportJson(const PlannerStatePtr& state) {
  constexpr std::string_view kFailure = "Innlasting av kodebok transport feilet";
  if (!state->sdClient) return planner::NewByteResultErr(NoClient(), "%v", kFailure);
  return Json(state->sdClient->GetCodebookTransport(), kFailure);
}

planner::ByteResult GetMeasurementMethods(const PlannerStatePtr& state) {
  constexpr std::string_view kFailure = "Klarte ikke laste målemetoder";
  if (!state->sdClient) return planner::NewByteResultErr(NoClient(), "%v", kFailure);
  return Json(state->sdClient->GetMeasurementMethods(), kFailure);
}

planner::ByteResult GetMeasuringPoints(const PlannerStatePtr& state) {
  constexpr std::string_view kFailure = "Klarte ikke laste målesteder";
  if (!state->sdClient) return planner::NewByteResultErr(NoClient(), "%v", kFailure);
  return Json(state->sdClient->GetMeasuringPoints(), kFailure);
}

Result<pb::PBMunicipalities> GetMunicipalities(const PlannerStatePtr& state) {
  // The error is wrapped in Result<std::string> to give both branches of the conditional the same
  // type. Both kinds of failure then go through the one check below.
  const Result<std::string> json = state->cacheServer
                                       ? municipalities::GetMunicipalities(*state->cacheServer)
                                       : Result<std::string>(Errorf("no caching proxy"));
  if (!json) return Errorf("failed to get municipalities: %w", json.error());
  ASSIGN_OR_RETURN(pb::PBMunicipalities list, ParseJson<pb::PBMunicipalities>(*json),
                   "failed to unmarshal municipalities");
  // "null" or "{}" parses as an empty list, and Norway is never without municipalities.
  if (list.codes().empty()) {
    // The localized error is wrapped with %w, which keeps it in the chain beneath the English
    // context.
    return Errorf("failed to unmarshal municipalities: %w",
                  NewLocalizedError({.Norwegian = "svaret har ingen kommuner",
                                     .English = "the answer lists no municipalities"}));
  }
  return list;
}

// Adds the user's failure text to GetMunicipalities and hands over the parsed message, not the
// JSON that the proxy gave.
planner::ByteResult GetMunicipalities_PBMunicipalities(const PlannerStatePtr& state) {
  const Result<pb::PBMunicipalities> list = GetMunicipalities(state);
  if (!list) return planner::NewByteResultErr(list.error(), "Klarte ikke laste kommuner");
  return planner::NewByteResultProto(*list);
}

}  // namespace ovra::tradeviews
