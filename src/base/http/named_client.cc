#include "base/http/named_client.h"

#include "base/http/client.h"
#include "base/http/traced_transport.h"

namespace ovra::http {
namespace {

const std::shared_ptr<InternetClient>& DefaultTransport() {
  static const auto* const transport = new std::shared_ptr<InternetClient>(
      std::make_shared<TracedTransport>(std::make_shared<Client>()));
  return *transport;
}

}  // namespace

NamedClient::NamedClient(std::string name, NamedClientOptions options)
    : name_(std::move(name)), options_(std::move(options)) {
  SetTransport(options_.transport);
}

void NamedClient::SetTransport(std::shared_ptr<InternetClient> transport) {
  options_.transport = transport ? std::move(transport) : DefaultTransport();
}

Result<Response> NamedClient::Do(Request request) {
  request.headers.Set("User-Agent", name_);
  if (options_.timeout <= Duration::zero()) return options_.transport->Do(std::move(request));

  const CancelContext limited = request.context.WithTimeout(options_.timeout, *options_.clock);
  request.context = limited;
  return options_.transport->Do(std::move(request));
}

std::shared_ptr<NamedClient> NewNamedClient(std::string name, NamedClientOptions options) {
  return std::make_shared<NamedClient>(std::move(name), std::move(options));
}

}  // namespace ovra::http
