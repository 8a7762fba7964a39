// The sync server's order search, "POST /sync/query_sync_orders": a PBQuerySyncOrdersRequest
// answered with the rows of its collection whose head id, order number or seller name holds the
// query (the name without regard to case), in the order they were added. A body that is no such
// request is a 400.
//
//   server.orders().Add("UMPOrdre", row);
//
// The sync server checks the bearer token. Threads may share it.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/http/message.h"
#include "base/task/guarded.h"
#include "schema/messages/messages.h"
#include "testing/http/server.h"

namespace ovra::standin {

class SyncOrders {
 public:
  void Add(std::string_view collection, pb::PBQuerySyncOrdersResponse row);
  // The requests that reached the route, in order.
  std::vector<pb::PBQuerySyncOrdersRequest> Requests() const;

  // The route's answer, for a caller whose bearer token is good.
  http::Response Answer(const Call& call);

 private:
  struct State {
    std::map<std::string, std::vector<pb::PBQuerySyncOrdersResponse>, std::less<>> rows;
    std::vector<pb::PBQuerySyncOrdersRequest> requests;
  };
  task::Guarded<State> state_;
};

}  // namespace ovra::standin
