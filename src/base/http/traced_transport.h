// Records round trips on the trace span of their request's context. Until somebody puts a span on
// a context or installs a propagator, this records and adds nothing.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "base/http/internet_client.h"

namespace ovra::http {

// Writes the trace that a context belongs to into the headers of an outgoing request.
using TextMapPropagator = std::function<void(const Context&, Headers&)>;

// For the whole process; null removes it. Any thread may call this.
void SetTextMapPropagator(TextMapPropagator propagator);

// Adds the events "roundtrip start" and "roundtrip end" around each request that it passes on.
class TracedTransport final : public InternetClient {
 public:
  explicit TracedTransport(std::shared_ptr<InternetClient> transport)
      : transport_(std::move(transport)) {}

  Result<Response> Do(Request request) override;

 private:
  const std::shared_ptr<InternetClient> transport_;
};

}  // namespace ovra::http
