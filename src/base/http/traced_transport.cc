/*
 * Lets the process-wide propagator add headers to a request, then passes it to the wrapped
 * transport between two events on the context's span. The propagator runs even without a span.
 */
#include "base/http/traced_transport.h"

#include "base/http/redact.h"
#include "base/task/guarded.h"
#include "base/task/span.h"

namespace ovra::http {
namespace {

constexpr char kUrlAttribute[] = "ovragis.ingress.roundtrip.url";
constexpr char kStatusAttribute[] = "ovragis.ingress.roundtrip.status_code";

task::Guarded<TextMapPropagator>& Propagator() {
  static auto* const propagator = new task::Guarded<TextMapPropagator>;
  return *propagator;
}

}  // namespace

void SetTextMapPropagator(TextMapPropagator propagator) {
  Propagator().Store(std::move(propagator));
}

Result<Response> TracedTransport::Do(Request request) {
  // Copied, as the request is moved away below while the span is still needed after the answer.
  const Context ctx = request.context;
  if (const TextMapPropagator inject = Propagator().Load()) inject(ctx, request.headers);
  trace::Span* const span = ctx.span();
  if (span == nullptr) return transport_->Do(std::move(request));

  // A trace leaves the machine just as a log does.
  span->AddEvent("roundtrip start", {{kUrlAttribute, RedactSensitiveURL(request.url)}});
  Result<Response> response = transport_->Do(std::move(request));
  // An answer with status 500 is no error here; it shows only in the status attribute, which is 0
  // on failure.
  if (!response) span->RecordError(response.error());
  span->AddEvent("roundtrip end", {{kStatusAttribute, int64_t{response ? response->status : 0}}});
  return response;
}

}  // namespace ovra::http
