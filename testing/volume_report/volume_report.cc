/*
 * Checks a posted report in a fixed order: the bearer (401), the JSON object (400), then the
 * status it was told to answer. A told status therefore shows only for requests that pass the
 * first two.
 */
#include "testing/volume_report/volume_report.h"

#include "base/text/strings.h"
#include "base/value/json.h"

namespace ovra::standin {
namespace {

http::Response Text(int status, std::string body) {
  return {.status = status, .headers = {{"Content-Type", "text/plain"}}, .body = std::move(body)};
}

}  // namespace

// Keeps a reference to `trade`, which must outlive this object.
VolumeReport::VolumeReport(const TimberTrade& trade) : trade_(trade) {
  server_.Route("POST /report", [this](const Call& call) { return Take(call); });
}

void VolumeReport::AnswerStatus(int status) { state_.Lock()->status = status; }

std::vector<Value> VolumeReport::Reports() const { return state_.Lock()->reports; }

http::Response VolumeReport::Take(const Call& call) {
  const std::string authorization = call.headers.Get("Authorization");
  const std::optional<std::string_view> bearer = text::CutPrefix(authorization, "Bearer ");
  if (!bearer || !trade_.IsLiveToken(*bearer)) return Text(401, "not a live token");
  const Result<Value> report = ParseJson(call.body);
  if (!report || !report->IfMap()) return Text(400, "not a JSON object");
  auto state = state_.Lock();
  // Any status but 200, even 201, leaves the report out of Reports().
  if (state->status != 200) return Text(state->status, Sprintf("told to answer %d", state->status));
  state->reports.push_back(*report);
  return Text(200, "ok");
}

}  // namespace ovra::standin
