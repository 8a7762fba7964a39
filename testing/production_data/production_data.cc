/*
 * Answers the production-data HTTP routes from state held in memory. The constructor binds each
 * route to a handler; handlers and the test-facing methods meet in one locked state, so what a
 * test sets shows in the next answer, and what a client posts can be read back. Totals are not
 * stored but added up from the messages at each request.
 */
#include "testing/production_data/production_data.h"

#include <utility>

#include "base/oqtime/layout.h"
#include "base/oqtime/zone.h"
#include "base/value/json.h"

namespace ovra::standin {
namespace {

template <class T>
http::Response Answer(const T& body) {
  return http::JsonResponse(200, ToJson(body).value());
}

http::Response FlagAnswer(bool value) { return Answer(ValueMap{{"val", value}}); }

}  // namespace

// The handlers capture `this`, so the object must stay where it was built. `server_` is the last
// member, thus made after the clock and state that the handlers use and destroyed before them.
// Both flags share one GET and one PUT handler, told apart by a pointer to member.
ProductionData::ProductionData(const Clock& clock) : clock_(clock) {
  server_.Route("GET /v1/contractorOrder/{id}/produced",
                [this](const Call& call) { return GetFlag(call, &Order::produced); });
  server_.Route("PUT /v1/contractorOrder/{id}/produced",
                [this](const Call& call) { return SetFlag(call, &Order::produced); });
  server_.Route("GET /v1/contractorOrder/{id}/deliveredtoroad",
                [this](const Call& call) { return GetFlag(call, &Order::delivered_to_road); });
  server_.Route("PUT /v1/contractorOrder/{id}/deliveredtoroad",
                [this](const Call& call) { return SetFlag(call, &Order::delivered_to_road); });
  server_.Route("POST /v1/contractorOrder/{id}/shippedtoroad",
                [this](const Call& call) { return AddMessage(call); });
  server_.Route("GET /v1/contractorOrder/{id}/shippedtoroad/{geo}",
                [this](const Call& call) { return Totals(call); });
  server_.Route("GET /v1/keyfigures", [this](const Call& call) { return KeyFigures(call); });
}

void ProductionData::Configure(Settings& settings) const {
  settings.TimberTrade.ProductionData = server_.url();
  settings.TimberTrade.ProductionDataTest = server_.url();
}

// Holds for later messages only: each answer copies the creator when its message is posted.
void ProductionData::SetCreator(const std::string& id, const std::string& name) {
  auto state = state_.Lock();
  state->creator_id = id;
  state->creator_name = name;
}

// Creates the order if it is new; a line with an id already there replaces the old one. The key is
// copied out before the line is moved into the map.
void ProductionData::AddOrderLine(const std::string& contractor_order_id,
                                  ProductionOrderLine line) {
  auto state = state_.Lock();
  std::string key = line.trade_order_line_id;
  state->orders[contractor_order_id].lines[std::move(key)] = std::move(line);
}

void ProductionData::SetKeyFigures(const std::string& order_id, const std::string& category,
                                   std::vector<productiondata::KeyFigure> figures) {
  state_.Lock()->figures[{order_id, category}] = std::move(figures);
}

bool ProductionData::Produced(const std::string& contractor_order_id) const {
  auto state = state_.Lock();
  // Looks up with find, so that asking about an unknown order answers false without creating it.
  const auto found = state->orders.find(contractor_order_id);
  return found != state->orders.end() && found->second.produced;
}

bool ProductionData::DeliveredToRoad(const std::string& contractor_order_id) const {
  auto state = state_.Lock();
  const auto found = state->orders.find(contractor_order_id);
  return found != state->orders.end() && found->second.delivered_to_road;
}

std::vector<rireroro::SDPostShippedToRoadMessage> ProductionData::Messages(
    const std::string& contractor_order_id) const {
  auto state = state_.Lock();
  std::vector<rireroro::SDPostShippedToRoadMessage> sent;
  const auto found = state->orders.find(contractor_order_id);
  if (found == state->orders.end()) return sent;
  for (const Message& message : found->second.messages) sent.push_back(message.sent);
  return sent;
}

http::Response ProductionData::GetFlag(const Call& call, bool Order::* flag) {
  auto state = state_.Lock();
  // Indexing creates an unknown order with both flags false, so a GET for an id never seen answers
  // false, not 404.
  return FlagAnswer(state->orders[call.Param("id")].*flag);
}

http::Response ProductionData::SetFlag(const Call& call, bool Order::* flag) {
  // The new value comes in the query, not the body, and must be exactly "true" or "false". Other
  // values are refused before the lock is taken, so they leave the state as it was.
  const std::string value = call.QueryParameters().Get("val");
  if (value != "true" && value != "false") {
    return http::JsonResponse(400, R"({"error":"val must be true or false"})");
  }
  auto state = state_.Lock();
  state->orders[call.Param("id")].*flag = value == "true";
  return FlagAnswer(value == "true");
}

http::Response ProductionData::AddMessage(const Call& call) {
  auto sent = ParseJson<rireroro::SDPostShippedToRoadMessage>(call.body);
  if (!sent || sent->TradeOrderLineID.empty() || sent->GeoPositionID.empty()) {
    return http::JsonResponse(400, R"({"error":"not a shipped-to-road message"})");
  }
  // The message is filed under the id in its body, so a differing path id would put it on another
  // order than the one addressed.
  if (sent->ContractorOrderID != call.Param("id")) {
    return http::JsonResponse(400, R"({"error":"contractorOrderId differs from the path"})");
  }
  auto state = state_.Lock();
  Order& order = state->orders[sent->ContractorOrderID];
  // A line the test never added is no error: the message is kept and answered with an empty
  // assortment name.
  const auto line = order.lines.find(sent->TradeOrderLineID);
  rireroro::SDReportedShippedToRoadMessage answer{
      .ShippedToRoadMessageID = Sprintf("stm-%d", state->next_message++),
      .TradeOrderLineID = sent->TradeOrderLineID,
      .Volume = static_cast<double>(sent->Volume),
      .AssortmentNum = sent->AssortmentNum,
      .AssortmentName = line != order.lines.end() ? line->second.assortment_name : "",
      .Created = oqtime::Format(clock_.Now(), oqtime::kRfc3339, oqtime::Zone::Utc()),
      .CreatedBy = state->creator_id,
      .CreatedByName = state->creator_name,
  };
  order.messages.push_back({*sent, answer});
  return Answer(answer);
}

http::Response ProductionData::Totals(const Call& call) {
  auto state = state_.Lock();
  const Order& order = state->orders[call.Param("id")];
  const std::string geo = call.Param("geo");
  rireroro::SDTotalShippedToRoadMessages totals;
  // Maps a line id to its row's index in `totals`. An index stays valid when push_back moves the
  // rows; a pointer might not.
  std::map<std::string, size_t> by_line;
  for (const Message& message : order.messages) {
    const rireroro::SDPostShippedToRoadMessage& sent = message.sent;
    if (sent.GeoPositionID != geo) continue;
    // The size is read before the push, so it is the index the new row will get. Messages for
    // lines A, B, A with volumes 10, 5, 7 give A index 0 and B index 1, and totals of 17 and 5, in
    // order of first appearance.
    auto [at, added] = by_line.try_emplace(sent.TradeOrderLineID, totals.size());
    if (added) {
      const auto line = order.lines.find(sent.TradeOrderLineID);
      const ProductionOrderLine known =
          line != order.lines.end() ? line->second : ProductionOrderLine{};
      // The row's descriptive fields are set once, by the first message for the line at this
      // location; later ones add only volume. Contracted volume, price list and name come from the
      // line the test added, or stay zero and empty without one.
      totals.push_back({
          .ContractorOrderID = sent.ContractorOrderID,
          .GeoPositionID = geo,
          .TradeOrderLineID = sent.TradeOrderLineID,
          .ConnectedTradeOrderID = sent.ConnectedTradeOrderID,
          .AssortmentNum = sent.AssortmentNum,
          .ContractedVolume = known.contracted_volume,
          .PriceListNum = known.price_list_num,
          .AssortmentName = known.assortment_name,
          .VolumeDeliveredToRoadGroupID = sent.VolumeDeliveredToRoadGroupID,
      });
    }
    totals[at->second].TotalVolume += static_cast<double>(sent.Volume);
  }
  return Answer(totals);
}

http::Response ProductionData::KeyFigures(const Call& call) {
  const http::Query query = call.QueryParameters();
  const std::string order_id = query.Get("orderId");
  const std::string category = query.Get("volumeCategory");
  if (order_id.empty() || category.empty()) {
    return http::JsonResponse(400, R"({"error":"orderId and volumeCategory are required"})");
  }
  auto state = state_.Lock();
  // A pair with no figures set answers 200 with an empty list; only a missing parameter is an
  // error.
  const auto found = state->figures.find({order_id, category});
  return Answer(found != state->figures.end() ? found->second
                                              : std::vector<productiondata::KeyFigure>{});
}

}  // namespace ovra::standin
