/*
 * Takes applications in three steps: check the headers, parse the body and decode its invoices,
 * then record and answer under the lock. A request refused in the first two steps leaves no trace
 * in the state and uses up no queued answer. The static functions build responses for tests to
 * queue, and Refusal also serves the relay's own errors.
 */
#include "testing/sync/skogfond_relay.h"

#include "base/text/encoding.h"
#include "base/value/json.h"

namespace ovra::standin {

void SkogfondRelay::QueueAnswer(http::Response answer) {
  state_.Lock()->queued.push_back(std::move(answer));
}

http::Response SkogfondRelay::Refusal(std::string_view message) {
  // QuoteJson supplies the quotes around the message, so the template has none.
  return http::JsonResponse(400,
                            Sprintf(R"({"status": "avvist", "melding": %s})", QuoteJson(message)));
}

http::Response SkogfondRelay::ServerError() { return {.status = 500}; }

http::Response SkogfondRelay::BadGatewayPage() {
  return {.status = 502,
          .headers = {{"Content-Type", "text/html"}},
          .body =
              "<!DOCTYPE html>\n<html><head><title>502 Bad Gateway</title></head>\n"
              "<body><h1>Bad Gateway</h1>\n<p>The upstream server is unavailable.</p>"
              "</body></html>\n"};
}

http::Response SkogfondRelay::UpstreamError() { return http::TextResponse(502, "Upstream error"); }

http::Response SkogfondRelay::AuthFailed() {
  return http::TextResponse(502, "Skogfond auth failed\n");
}

std::vector<SkogfondRelay::Application> SkogfondRelay::Applications() const {
  return state_.Lock()->applications;
}

http::Response SkogfondRelay::Answer(const Call& call) {
  if (call.headers.Get("BearerSource") != "oq") {
    return http::TextResponse(401, "unknown bearer source");
  }
  // Compares a prefix, which lets parameters such as a charset follow the type.
  if (!call.headers.Get("Content-Type").starts_with(http::kJsonContentType)) {
    return http::TextResponse(415, "the application must be JSON");
  }
  Result<Value> request = ParseJson(call.body);
  if (!request || request->IfMap() == nullptr) {
    return Refusal("FEIL: søknaden er ikke gyldig JSON");
  }
  Application application{.orgnr = call.Param("orgnr"), .request = *request};
  for (const Value& owner : request->Get("skogeier").AsList()) {
    Result<std::string> invoice = text::Base64Decode(owner.Get("vedlegg").AsText());
    // One bad invoice refuses the whole application.
    if (!invoice) return Refusal("FEIL: vedlegget er ikke base64");
    application.invoices.push_back(*std::move(invoice));
  }

  const std::string delivery_id = request->Get("leveranse_ID").AsText();
  const auto state = state_.Lock();
  // Recorded before the answer is chosen, so applications that get a queued error or a 208 are
  // listed as well.
  state->applications.push_back(std::move(application));
  // Returns before the delivery id is noted: after a queued 500, a repeat of the same delivery
  // gets 200, not 208.
  if (!state->queued.empty()) {
    http::Response answer = std::move(state->queued.front());
    state->queued.pop_front();
    return answer;
  }
  // The insert fails when the id is already there, which marks the repeat.
  if (!state->delivery_ids.insert(delivery_id).second) {
    return http::JsonResponse(208, R"({"status": "allerede mottatt"})");
  }
  return http::JsonResponse(200, R"({"status": "mottatt"})");
}

}  // namespace ovra::standin
