/*
 * Answers a search with the stored summaries, whatever area is asked for. The setters and the
 * answer meet in one guarded state, so a change takes effect from the next request.
 */
#include "testing/sync/connected_features.h"

#include <utility>

#include "base/value/json.h"

namespace ovra::standin {

void ConnectedFeatures::SetSummaries(std::vector<OrderSummary> summaries) {
  state_.Lock()->summaries = std::move(summaries);
}

void ConnectedFeatures::Fail(std::optional<http::Response> answer) {
  state_.Lock()->failure = std::move(answer);
}

http::Response ConnectedFeatures::Answer(const Call& call) {
  const State state = state_.Load();
  // A set failure wins before the body is parsed, so even a malformed search gets it.
  if (state.failure) return *state.failure;
  const Result<Value> asked = ParseJson(call.body);
  // Only the presence of the two keys matters; their values do not narrow the answer.
  if (!asked || asked->Find("companyPrefix") == nullptr || asked->Find("polygons") == nullptr) {
    return http::TextResponse(400, "expected companyPrefix and polygons");
  }
  ValueList summaries;
  for (const OrderSummary& summary : state.summaries) {
    summaries.emplace_back(ValueMap{
        {"headId", summary.headId}, {"title", summary.title}, {"subTitle", summary.subTitle}});
  }
  return http::JsonResponse(200,
                            ToJson(Value(ValueMap{{"summaries", std::move(summaries)}})).value());
}

}  // namespace ovra::standin
