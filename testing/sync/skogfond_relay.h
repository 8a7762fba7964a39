// The forest-fund relay of the sync server's stand-in: "POST /skogfond/{orgnr}" takes an
// application as JSON, keeps it with each owner's invoice decoded from base64, and answers 200,
// or 208 for a delivery id that it has seen, or whatever a test queued.
//
//   standin::SyncServer server;
//   server.skogfond().QueueAnswer(http::TextResponse(400, R"({"melding": "FEIL: mangler
//   konto"})"));
//
// The sync server checks the bearer token; the relay checks "BearerSource: oq" and the JSON
// content type. Threads may share it.
#pragma once

#include <deque>
#include <set>
#include <string>
#include <vector>

#include "base/http/message.h"
#include "base/task/guarded.h"
#include "base/value/value.h"
#include "testing/http/server.h"

namespace ovra::standin {

class SkogfondRelay {
 public:
  struct Application {
    std::string orgnr;                  // From the path.
    Value request;                      // The JSON as it came.
    std::vector<std::string> invoices;  // Each owner's "vedlegg", decoded.
  };

  // Answers the next applications in this order, in place of 200 and 208.
  void QueueAnswer(http::Response answer);
  // The fund's refusals as the relay passes them on.
  static http::Response Refusal(std::string_view message);  // 400, a JSON body with "FEIL:"
  static http::Response ServerError();                      // 500, no body
  static http::Response BadGatewayPage();                   // 502, an HTML page
  static http::Response UpstreamError();                    // 502, "Upstream error"
  static http::Response AuthFailed();                       // 502, "Skogfond auth failed"

  std::vector<Application> Applications() const;

  // The route's answer, for a caller whose bearer token is good.
  http::Response Answer(const Call& call);

 private:
  struct State {
    std::deque<http::Response> queued;
    std::set<std::string> delivery_ids;
    std::vector<Application> applications;
  };
  task::Guarded<State> state_;
};

}  // namespace ovra::standin
