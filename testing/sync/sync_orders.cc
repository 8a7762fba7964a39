/*
 * Searches stored order rows by a piece of text and logs each request that decodes. Add fills the
 * rows per collection, Answer filters them, and Requests lets a test read the log; all three share
 * one guarded state.
 */
#include "testing/sync/sync_orders.h"

#include <utility>

#include "base/format/format.h"
#include "base/text/unicode.h"
#include "schema/wire/wire.h"

namespace ovra::standin {
namespace {

// The order number is matched by its decimal digits, so "23" finds 1234. An empty query matches
// every row.
bool Holds(const pb::PBQuerySyncOrdersResponse& row, std::string_view query) {
  return row.headid().contains(query) || Sprintf("%d", row.ordernum()).contains(query) ||
         text::ContainsFold(row.sellername(), query);
}

}  // namespace

void SyncOrders::Add(std::string_view collection, pb::PBQuerySyncOrdersResponse row) {
  auto state = state_.Lock();
  state->rows[std::string(collection)].push_back(std::move(row));
}

std::vector<pb::PBQuerySyncOrdersRequest> SyncOrders::Requests() const {
  return state_.Lock()->requests;
}

http::Response SyncOrders::Answer(const Call& call) {
  Result<pb::PBQuerySyncOrdersRequest> request =
      wire::Decode<pb::PBQuerySyncOrdersRequest>(call.body);
  if (!request) return http::TextResponse(400, request.error().text());
  pb::PBQuerySyncOrdersResponses found;
  {
    // The block ends the lock before the answer is encoded.
    auto state = state_.Lock();
    // Logged before the lookup, so a search in a collection without rows, which gets an empty
    // list, is kept too.
    state->requests.push_back(*request);
    if (const auto rows = state->rows.find(request->collection()); rows != state->rows.end()) {
      for (const pb::PBQuerySyncOrdersResponse& row : rows->second) {
        if (Holds(row, request->query())) *found.add_responses() = row;
      }
    }
  }
  Result<std::string> body = wire::Encode(found);
  if (!body) return http::TextResponse(500, body.error().text());
  return {.headers = {{"Content-Type", "application/x-protobuf"}}, .body = *std::move(body)};
}

}  // namespace ovra::standin
