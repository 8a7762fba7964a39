// Ways to add credentials to outgoing requests, and to watch how they are received.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "base/error/error.h"
#include "base/http/internet_client.h"

namespace ovra::maptokens {

// Sets the header "oqauth", by which the operator's own services know the library. It is made of
// the settings servers.oqAuthPrefix and servers.oqAuthKey, and fails without them.
Status AddOqAuthKey(http::Request& request);

// May change a request. After an error the request is not sent.
using RequestPreparer = std::function<Status(http::Request&)>;

// Sees each request that was sent, as it was prepared, with its outcome.
using ResponseSniffer = std::function<void(const http::Request&, const Result<http::Response>&)>;

// A client between a preparer and a sniffer, either of which may be null. Threads may share it if
// they may share those.
class WrappyClient final : public http::InternetClient {
 public:
  WrappyClient(std::shared_ptr<http::InternetClient> client, RequestPreparer preparer,
               ResponseSniffer sniffer = nullptr)
      : client_(std::move(client)), preparer_(std::move(preparer)), sniffer_(std::move(sniffer)) {}

  Result<http::Response> Do(http::Request request) override;

 private:
  const std::shared_ptr<http::InternetClient> client_;
  const RequestPreparer preparer_;
  const ResponseSniffer sniffer_;
};

}  // namespace ovra::maptokens
