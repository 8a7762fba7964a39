// The sync server's search for earlier harvests, "POST /connectedfeatures": no bearer is asked
// for. A JSON body with "companyPrefix" and "polygons" is answered with the summaries that the test
// set, as {"summaries": [...]}; another body is a 400. Requests are in the server's log.
//
//   server.connected().SetSummaries({{.headId = "h-1", .title = "Lia", .subTitle = "2019"}});
//   server.connected().Fail(http::TextResponse(500, ""));
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/http/message.h"
#include "base/task/guarded.h"
#include "testing/http/server.h"

namespace ovra::standin {

struct OrderSummary {
  std::string headId, title, subTitle;
};

// Threads may share it.
class ConnectedFeatures {
 public:
  void SetSummaries(std::vector<OrderSummary> summaries);
  // Answers this in place of the summaries; none ends that.
  void Fail(std::optional<http::Response> answer);

  http::Response Answer(const Call& call);

 private:
  struct State {
    std::vector<OrderSummary> summaries;
    std::optional<http::Response> failure;
  };
  task::Guarded<State> state_;
};

}  // namespace ovra::standin
