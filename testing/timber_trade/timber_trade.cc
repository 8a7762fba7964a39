/*
 * Serves an in-memory trade system over HTTP: production and road shipments are reported against
 * contractor orders, and orders, tickets, price lists and code books are read back. Test code
 * fills the shared state through the Put, Add and Set methods, and the route handlers read or
 * extend it, each side going through the same lock. Reported messages are kept apart from the
 * orders and joined to them by order id and line id when a request comes in. Volumes are therefore
 * summed anew for each answer, and the total methods let a test check what was reported.
 */
#include "testing/timber_trade/timber_trade.h"

#include <cmath>

#include "base/oqtime/layout.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/value/json.h"

namespace ovra::standin {
namespace {

// Root of the routes made by the api helper and of the measuring ticket routes. KeyFigures has a
// different version root and spells out its whole path.
constexpr std::string_view kApi = "/api/v1.1";

http::Response Json(int status, const Value& body) {
  return http::JsonResponse(status, ToJson(body).value());
}

// The trade system's own form of a refusal.
http::Response Invalid(std::string_view field, std::string_view message) {
  // The message sits in a one-element list under the name of the refused field, for example
  // {"ModelState": {"volume": ["not a whole number"]}}.
  return Json(400, ValueMap{{"Message", "The request is invalid."},
                            {"ModelState", ValueMap{{std::string(field), ValueList{message}}}}});
}

http::Response NotFound(std::string_view what) {
  return Json(404, ValueMap{{"Message", Sprintf("%v not found", what)}});
}

std::string PrintedValue(const Value& value) {
  if (const std::optional<double> number = value.Number()) return Sprintf("%v", *number);
  return value.String();
}

// The code book's keys that the older interface spells otherwise.
constexpr std::pair<std::string_view, std::string_view> kOlderKeys[] = {
    {"Countries", "Countrys"},
    {"Counties", "Countys"},
    {"Municipalities", "Municipalitys"},
    {"Currencies", "Currencys"},
    {"MeasuringParties", "MeasuringPartys"},
};

// Renames the keys in the value it was given and returns it; keys that are absent are skipped, and
// a value that is not a map comes back unchanged. GetCodebook calls this at each read, so the
// choice of spelling remains a flag in the state.
Value InOlderSpelling(Value codebook) {
  ValueMap* map = codebook.IfMap();
  if (map == nullptr) return codebook;
  for (const auto& [current, older] : kOlderKeys) {
    if (auto found = map->find(current); found != map->end()) {
      // Taken out before the erase, since erasing destroys the entry and would leave nothing to
      // store under the older key.
      Value moved = std::move(found->second);
      map->erase(found);
      (*map)[std::string(older)] = std::move(moved);
    }
  }
  return codebook;
}

// A purchase-head grid column filtered by a query field: "SearchBuyerName" filters "BuyerName".
std::string GridColumn(std::string_view field) {
  // The fixed names are tested before the prefix is cut. "SearchOrdreDate" needs this, because
  // cutting alone would give "OrdreDate" while the column is "OrderDate".
  if (field == "SearchPurchaseHeadId") return "PurchaseHeadId";
  if (field == "SearchOrdreDate") return "OrderDate";
  return std::string(text::TrimPrefix(field, "Search"));
}

// The page of `rows` that a size and a 1-based number choose; all of them for size 0.
ValueList Page(const ValueList& rows, int64_t size, int64_t number) {
  // A negative size counts as no paging too.
  if (size <= 0) return rows;
  // Numbers below 1 are treated as page 1. Size 10 and number 3 give a first index of 20.
  const size_t first = static_cast<size_t>(std::max<int64_t>(number - 1, 0) * size);
  // A page beyond the end is empty rather than an error. The check also keeps the iterators below
  // within the rows.
  if (first >= rows.size()) return {};
  // The last page may be short: with 25 rows, size 10 and number 3, the range is 20 to 25 and
  // holds five rows.
  const size_t end = std::min(rows.size(), first + static_cast<size_t>(size));
  return {rows.begin() + static_cast<ptrdiff_t>(first), rows.begin() + static_cast<ptrdiff_t>(end)};
}

// Anything without a number reads as 0, and a fraction is cut toward zero, so 2.7 gives 2. For
// page sizes this means that an absent size asks for all rows.
int64_t IntOf(const Value& value) { return static_cast<int64_t>(value.Number().value_or(0)); }

}  // namespace

// All routes are registered here, before any data is stored. Their handlers keep the this pointer,
// so the object must stay at its address for as long as the server can call them.
TimberTrade::TimberTrade(const Clock& clock) : clock_(clock) {
  AddAuthRoutes();
  AddProductionRoutes();
  AddReferenceRoutes();
  AddFileRoutes();
  AddRegisterRoutes();
  AddOrderRoutes();
  AddPurchaseRoutes();
}

// UTC time to the second, with no zone mark. GetGridList appends "Z" itself, while the other
// callers send or store the text as it is.
std::string TimberTrade::Now() const {
  return oqtime::Format(clock_.Now(), "2006-01-02T15:04:05", oqtime::Zone::Utc());
}

// Registers the route twice, once for each spelling of the root, so that clients using either one
// reach the same handler. The handler is passed without a move because the second round of the
// loop needs it as well.
void TimberTrade::RetroRoute(std::string_view method, std::string_view path,
                             HttpServer::RouteHandler handler) {
  for (std::string_view root : {"/vhx", "/VHX"}) {
    server_.Route(text::Concat({method, " ", root, path}), handler);
  }
}

void TimberTrade::AddProductionRoutes() {
  // Puts the common root before the path and wraps the handler in Authed, so a route added through
  // it cannot miss either. It captures by reference, which is fine because it is called only while
  // this method runs.
  const auto api = [&](std::string_view method, std::string_view path, AuthedHandler handler) {
    server_.Route(text::Concat({method, " ", kApi, path}), Authed(std::move(handler)));
  };

  api("GET", "/rest/ContractorOrder/{id}/PickupLocation", [this](const Call& call, auto&) {
    auto state = state_.Lock();
    const auto order = state->contractor_orders.find(call.Param("id"));
    if (order == state->contractor_orders.end()) return NotFound("contractor order");
    ValueList locations;
    for (const TradePickupLocation& location : order->second.locations) {
      locations.push_back(ValueMap{{"geopositionId", location.id}, {"name", location.name}});
    }
    return Json(200, locations);
  });

  api("GET", "/rest/ProducedMessage/{id}", [this](const Call& call, auto&) {
    auto state = state_.Lock();
    const auto order = state->contractor_orders.find(call.Param("id"));
    if (order == state->contractor_orders.end()) return NotFound("contractor order");
    ValueList totals;
    // Goes by the order's lines and not by its messages, so a line nobody has reported on still
    // gets an entry with total 0 and an empty message list. Messages whose line id is not in the
    // order do not appear.
    for (const TradeOrderLine& line : order->second.lines) {
      double total = 0;
      ValueList messages;
      // Indexing the map adds an empty list for an order without messages, so the loop needs no
      // separate case for it.
      for (const Produced& produced : state->produced[order->first]) {
        if (produced.line_id != line.id) continue;
        // The total and the message list are built in the same pass and so always agree: messages
        // of 12.5 and 7.5 give totalVolume 20 with two entries.
        total += produced.volume;
        messages.push_back(ValueMap{{"tradeOrderLineId", line.id},
                                    {"volume", produced.volume},
                                    {"assortmentNum", line.assortment_num},
                                    {"assortmentName", line.assortment_name},
                                    {"created", produced.created},
                                    {"createdBy", produced.created_by},
                                    {"createdByName", produced.created_by_name}});
      }
      totals.push_back(ValueMap{{"contractorOrderId", order->first},
                                {"tradeOrderLineId", line.id},
                                {"totalVolume", total},
                                {"contractedVolume", line.contracted_volume},
                                {"assortmentNum", line.assortment_num},
                                {"assortmentName", line.assortment_name},
                                {"priceListNum", line.price_list_num},
                                {"disableReporting", false},
                                {"orderLineExists", line.exists},
                                {"producedMessages", std::move(messages)}});
    }
    return Json(200, totals);
  });

  // The body, the order and the line are checked in that sequence before anything is stored, so a
  // refused message leaves the state as it was. An unknown order is a 400 on its field here,
  // whereas the GET routes answer 404.
  api("POST", "/rest/ProducedMessage", [this](const Call& call, const TradeUser& user) {
    const Result<Value> message = ParseJson(call.body);
    if (!message || !message->IfMap()) return Invalid("message", "not a JSON object");
    const std::string order_id = message->Get("contractorOrderId").AsText();
    const std::string line_id = message->Get("tradeOrderLineId").AsText();
    auto state = state_.Lock();
    const auto order = state->contractor_orders.find(order_id);
    if (order == state->contractor_orders.end()) return Invalid("contractorOrderId", "unknown");
    const auto line = std::ranges::find(order->second.lines, line_id, &TradeOrderLine::id);
    if (line == order->second.lines.end()) return Invalid("tradeOrderLineId", "unknown");
    // A volume that is absent or not a number is recorded as 0, and fractions are kept. The
    // creator comes from the signed-in user, not from the body.
    const Produced produced{line_id, message->Get("volume").Number().value_or(0), Now(),
                            user.username, user.fullname};
    state->produced[order_id].push_back(produced);
    return Json(200, ValueMap{{"tradeOrderLineId", line_id},
                              {"volume", produced.volume},
                              {"assortmentNum", line->assortment_num},
                              {"assortmentName", line->assortment_name},
                              {"created", produced.created},
                              {"createdBy", produced.created_by},
                              {"createdByName", produced.created_by_name}});
  });

  // Sums shipments per order line for one location. The location is not looked up in the order, so
  // an id without shipments gives entries with total 0, not a 404.
  api("GET", "/rest/ShippedToRoadMessage/{geo}/ContractorOrder/{id}",
      [this](const Call& call, auto&) {
        auto state = state_.Lock();
        const auto order = state->contractor_orders.find(call.Param("id"));
        if (order == state->contractor_orders.end()) return NotFound("contractor order");
        const std::string geo = call.Param("geo");
        ValueList totals;
        for (const TradeOrderLine& line : order->second.lines) {
          int64_t total = 0;
          for (const Shipped& shipped : state->shipped[order->first]) {
            // Both conditions are needed, since shipments for all locations of an order share one
            // list. Volumes are summed as integers and turned into a double only for the answer.
            if (shipped.location_id == geo && shipped.line_id == line.id) total += shipped.volume;
          }
          // The next buyer depends on the line and the location together; where the line names
          // none for this location, the name is sent as an empty text.
          const auto buyer = line.next_buyers.find(geo);
          const std::string buyer_name = buyer == line.next_buyers.end() ? "" : buyer->second;
          totals.push_back(ValueMap{{"contractorOrderId", order->first},
                                    {"geoPositionId", geo},
                                    {"tradeOrderLineId", line.id},
                                    {"connectedTradeOrderId", ""},
                                    {"totalVolume", static_cast<double>(total)},
                                    {"assortmentNum", line.assortment_num},
                                    {"contractedVolume", line.contracted_volume},
                                    {"priceListNum", line.price_list_num},
                                    {"assortmentName", line.assortment_name},
                                    {"nextBuyerOrgNum", ""},
                                    {"nextBuyerName", buyer_name},
                                    {"nextBuyerVsysNum", 0},
                                    {"volumeDeliveredToRoadGroupId", ""}});
        }
        return Json(200, totals);
      });

  // Answers with the single shipments at a location, in the order in which they were stored, where
  // the route above gives sums. Lines without shipments therefore leave no trace in this answer.
  api("GET", "/rest/ShippedToRoadMessage/ShippedToRoadReported/{geo}/ContractorOrder/{id}",
      [this](const Call& call, auto&) {
        auto state = state_.Lock();
        const auto order = state->contractor_orders.find(call.Param("id"));
        if (order == state->contractor_orders.end()) return NotFound("contractor order");
        ValueList reported;
        for (const Shipped& shipped : state->shipped[order->first]) {
          if (shipped.location_id != call.Param("geo")) continue;
          // A stored shipment carries only the line's id, so the assortment number and name are
          // fetched from the order line.
          const auto line =
              std::ranges::find(order->second.lines, shipped.line_id, &TradeOrderLine::id);
          reported.push_back(ValueMap{{"shippedToRoadMessageId", shipped.id},
                                      {"tradeOrderLineId", shipped.line_id},
                                      {"volume", static_cast<double>(shipped.volume)},
                                      {"assortmentNum", line->assortment_num},
                                      {"assortmentName", line->assortment_name},
                                      {"created", shipped.created},
                                      {"createdBy", shipped.created_by},
                                      {"createdByName", shipped.created_by_name}});
        }
        return Json(200, reported);
      });

  api("POST", "/rest/ShippedToRoadMessage", [this](const Call& call, const TradeUser& user) {
    const Result<Value> message = ParseJson(call.body);
    if (!message || !message->IfMap()) return Invalid("message", "not a JSON object");
    const std::optional<double> volume = message->Get("volume").Number();
    // Shipments are stored as integers, so a fraction is refused instead of being cut silently:
    // 12.0 passes, 12.5 does not. Unlike production, a missing volume is refused as well.
    if (!volume || std::trunc(*volume) != *volume) return Invalid("volume", "not a whole number");
    auto state = state_.Lock();
    const auto order = state->contractor_orders.find(message->Get("contractorOrderId").AsText());
    if (order == state->contractor_orders.end()) return Invalid("contractorOrderId", "unknown");
    const std::string line_id = message->Get("tradeOrderLineId").AsText();
    const auto line = std::ranges::find(order->second.lines, line_id, &TradeOrderLine::id);
    if (line == order->second.lines.end()) return Invalid("tradeOrderLineId", "unknown");
    // The serial is raised only after all checks have passed, so a refused message uses up no
    // number. Raising it and appending the shipment happen under one lock, so two requests cannot
    // take the same number.
    const Shipped shipped{Sprintf("sh-%d", ++state->serial),
                          message->Get("geoPositionId").AsText(),
                          line_id,
                          static_cast<int64_t>(*volume),
                          Now(),
                          user.username,
                          user.fullname};
    state->shipped[order->first].push_back(shipped);
    return Json(200, ValueMap{{"shippedToRoadMessageId", shipped.id},
                              {"tradeOrderLineId", line_id},
                              {"volume", *volume},
                              {"assortmentNum", line->assortment_num},
                              {"assortmentName", line->assortment_name},
                              {"created", shipped.created},
                              {"createdBy", shipped.created_by},
                              {"createdByName", shipped.created_by_name}});
  });

  api("GET", "/rest/ContractorOrder/{id}", [this](const Call& call, auto&) {
    auto state = state_.Lock();
    // A full order stored under this id wins over the short form built below, even when both
    // exist.
    if (const auto full = state->full_contractor_orders.find(call.Param("id"));
        full != state->full_contractor_orders.end()) {
      return Json(200, full->second);
    }
    const auto found = state->contractor_orders.find(call.Param("id"));
    if (found == state->contractor_orders.end()) return NotFound("contractor order");
    // Two different ids go out under the name orderId: the outer one is the contractor order's own
    // id, and the nested one is the head_id of the order it belongs to.
    const TradeContractorOrder& order = found->second;
    return Json(200, ValueMap{{"orderId", order.id},
                              {"serviceOrderId", order.service_order_id},
                              {"order",
                               ValueMap{{"orderId", order.head_id}, {"orderNum", order.order_num}}},
                              {"ownershipMark", order.ownership_mark}});
  });

  api("GET", "/rest/Order/{id}", [this](const Call& call, auto&) {
    auto state = state_.Lock();
    const auto order = state->orders.find(call.Param("id"));
    return order == state->orders.end() ? NotFound("order") : Json(200, order->second);
  });

  // Searches the rows stored by AddSearchRow, not the contractor orders themselves. A row must
  // pass all the filters that are set; the matches are then counted and cut into pages.
  api("PUT", "/rest/Order/ContractorOrders", [this](const Call& call, auto&) {
    const Result<Value> search = ParseJson(call.body);
    if (!search || !search->IfMap()) return Invalid("search", "not a JSON object");
    // Each filter of the search, and the column of the rows that it looks in.
    static constexpr std::pair<std::string_view, std::string_view> kFilters[] = {
        {"contractorOrderId", "orderId"},
        {"purchaseOrderNum", "connectedTradeOrderNum"},
        {"contractorOrderNum", "orderNum"},
        {"buyerName", "buyerPartyName"},
        {"sellerName", "sellerPartyName"},
        {"sellerDepartmentName", "sellerPartyDepartmentName"},
        {"municipalityName", "muniName"},
        {"originalSupplier", "originalSupplierName"},
        {"orderStatusNum", "orderStatusNum"},
        {"everythingProduced", "everythingProduced"},
        {"everythingDeliveredToRoad", "everythingDeliveredToRoad"}};
    ValueList found;
    for (const Value& row : state_.Lock()->search_rows) {
      bool matches = true;
      for (const auto& [filter, column] : kFilters) {
        const Value& wanted = search->Get(filter);
        // Null, an empty text and 0 all mean that the filter is not set. An orderStatusNum of 0
        // therefore finds rows of any status.
        if (wanted.IsNull() || wanted == Value("") || wanted.Number() == 0.0) continue;
        // A list asks for one of several numbers: [3, 5] accepts a row with 5. An empty list
        // accepts no row, and neither does a row whose column holds no number.
        if (const ValueList* any = wanted.IfList()) {
          const std::optional<double> have = row.Get(column).Number();
          matches = matches && std::ranges::any_of(*any, [&](const Value& one) {
                      return have && one.Number() == have;
                    });
          continue;
        }
        // Other filters look for the wanted text anywhere in the column and ignore case, so "BERG"
        // finds "Nordberg".
        matches =
            matches && text::ContainsFold(PrintedValue(row.Get(column)), PrintedValue(wanted));
      }
      if (matches) found.push_back(row);
    }
    const int64_t size = IntOf(search->Get("pageSize"));
    // An absent page number, or one below 1, becomes 1, so the number sent back is the one that
    // was really used.
    const int64_t page = std::max<int64_t>(IntOf(search->Get("currentPage")), 1);
    // Rounds up: 25 rows of size 10 give (25 + 9) / 10 = 3 pages. No matches give 0 pages, and
    // without a size the whole result is one page.
    const int64_t pages = size > 0 ? (static_cast<int64_t>(found.size()) + size - 1) / size : 1;
    // The row count covers all matches, not just those on the page. The neighbouring page numbers
    // are null at either end: page 3 of 3 has previousPage 2 and no nextPage.
    return Json(200, ValueMap{{"Updated", 12345},
                              {"currentPage", page},
                              {"pageCount", pages},
                              {"pageSize", size},
                              {"rowCount", static_cast<int64_t>(found.size())},
                              {"nextPage", page < pages ? Value(page + 1) : Value()},
                              {"previousPage", page > 1 ? Value(page - 1) : Value()},
                              {"orders", Page(found, size, page)},
                              {"search", *search}});
  });

  api("GET", "/_close", [this](const Call&, auto&) {
    // Closing nothing, the route only counts the calls, so that a test can read the number through
    // CloseCount.
    ++state_.Lock()->closes;
    return http::TextResponse(200, "closing");
  });
}

void TimberTrade::AddReferenceRoutes() {
  // Wraps only the handler and leaves the path alone, because the routes below are registered
  // under several different roots.
  const auto authed = [&](AuthedHandler handler) { return Authed(std::move(handler)); };

  server_.Route("GET /api/v2.0-beta/rest/KeyFigures", authed([this](const Call& call, auto&) {
                  const http::Query query = call.QueryParameters();
                  // Tested before the order is looked up, so a wrong order type gives a 400 even
                  // when the order id is unknown too.
                  if (query.Get("orderType") != "CONTRACTOR")
                    return Invalid("orderType", "unknown order type");
                  auto state = state_.Lock();
                  const auto order = state->contractor_orders.find(query.Get("orderId"));
                  if (order == state->contractor_orders.end()) return NotFound("contractor order");
                  ValueList lines;
                  for (const TradeOrderLine& line : order->second.lines) {
                    // Lines marked as not existing are left out here, whereas the ProducedMessage
                    // route lists them and reports the mark as orderLineExists.
                    if (!line.exists) continue;
                    // Shipments are summed over all locations of the line. Volumes are rounded
                    // once, after summing: two messages of 0.4 give 0.8 and are reported as 1,
                    // while rounding each would give 0.
                    double produced = 0, shipped = 0;
                    for (const Produced& message : state->produced[order->first]) {
                      if (message.line_id == line.id) produced += message.volume;
                    }
                    for (const Shipped& message : state->shipped[order->first]) {
                      if (message.line_id == line.id)
                        shipped += static_cast<double>(message.volume);
                    }
                    lines.push_back(ValueMap{
                        {"assortmentNum", line.assortment_num},
                        {"assortmentName", line.assortment_name},
                        {"everythingProduced", false},
                        {"everythingDeliveredToRoad", false},
                        {"unmeasuredStock", shipped > 0},
                        {"transportationComplete", false},
                        {"contractedVolume", line.contracted_volume},
                        {"producedVolume", static_cast<int64_t>(std::lround(produced))},
                        {"shippedToRoadVolume", static_cast<int64_t>(std::lround(shipped))},
                        {"deliveredVolume", 0},
                        {"measuredVolume", line.measured_volume},
                        {"measuredExWreckVolume", line.measured_ex_wreck_volume}});
                  }
                  // The orderId of this answer is the head_id, not the contractor order id that
                  // the query asked for.
                  const TradeContractorOrder& found = order->second;
                  return Json(200, ValueMap{{"forestOwnerName", found.forest_owner},
                                            {"ownershipMark", found.ownership_mark},
                                            {"orderId", found.head_id},
                                            {"orderNum", found.order_num},
                                            {"lines", std::move(lines)}});
                }));

  server_.Route(Sprintf("GET %v/rest/MeasuringTicket/Receipts/Order/{id}", kApi),
                authed([this](const Call& call, auto&) {
                  auto state = state_.Lock();
                  // An order without tickets gives an empty list with status 200. The two routes
                  // that follow answer 404 when nothing is stored.
                  const auto tickets = state->tickets.find(call.Param("id"));
                  return tickets == state->tickets.end() ? Json(200, ValueList{})
                                                         : Json(200, tickets->second);
                }));
  server_.Route(Sprintf("GET %v/rest/MeasuringTicket/WreckAndDowngrade/{kind}/Order/{id}", kApi),
                authed([this](const Call& call, auto&) {
                  auto state = state_.Lock();
                  // The key joins kind and order id with a slash, exactly as PutWreckAndDowngrade
                  // builds it; a change to one must be made in the other.
                  const auto list = state->wreck_lists.find(
                      Sprintf("%v/%v", call.Param("kind"), call.Param("id")));
                  return list == state->wreck_lists.end() ? NotFound("contractor order")
                                                          : Json(200, list->second);
                }));
  server_.Route(Sprintf("GET %v/rest/MeasuringTicket/Receipts/Order/{id}/Id/{ticket}", kApi),
                authed([this](const Call& call, auto&) {
                  auto state = state_.Lock();
                  // Here the order id comes first and the ticket id second, matching
                  // PutMeasuringTicket. A ticket that is only in the order's list has no detail
                  // until one is stored separately.
                  const auto detail = state->ticket_details.find(
                      Sprintf("%v/%v", call.Param("id"), call.Param("ticket")));
                  return detail == state->ticket_details.end() ? NotFound("measuring ticket")
                                                               : Json(200, detail->second);
                }));

  RetroRoute("GET", "/api/v2/Register/GetCodebook", authed([this](const Call&, auto&) {
               auto state = state_.Lock();
               if (state->codebook.IsNull()) return NotFound("code book");
               // The book and its spelling flag are read under the same lock, so they belong to
               // the same SetCodebook call.
               return Json(
                   200, state->older_codebook ? InOlderSpelling(state->codebook) : state->codebook);
             }));
  RetroRoute("GET", "/api/v1/Register/GetCodebookTransport", authed([this](const Call&, auto&) {
               auto state = state_.Lock();
               if (state->transport_codebook.IsNull()) return NotFound("code book");
               return Json(200, state->transport_codebook);
             }));

  RetroRoute("GET", "/api/v1/vsys/PriceListDetails", authed([this](const Call& call, auto&) {
               const http::Query query = call.QueryParameters();
               if (query.Get("currencyCode") != "NOK") return Invalid("currencyCode", "unknown");
               const Result<int64_t> number = text::ParseInt(query.Get("priceListNum"));
               auto state = state_.Lock();
               // A number that cannot be parsed is sent to the end iterator and so gives the same
               // 404 as an unknown price list.
               const auto found =
                   number ? state->price_lists.find(*number) : state->price_lists.end();
               return found == state->price_lists.end() ? NotFound("price list")
                                                        : Json(200, found->second);
             }));

  RetroRoute("POST", "/api/v1/IO/GetGridList", authed([this](const Call& call, auto&) {
               const Result<Value> query = ParseJson(call.body);
               if (!query || !query->IfMap()) return Invalid("query", "not a JSON object");
               ValueList rows;
               for (const Value& row : state_.Lock()->purchase_heads) {
                 bool matches = true;
                 for (const auto& [field, wanted] : query->AsMap()) {
                   // The body mixes filters with paging fields such as Take and PageNumber; the
                   // prefix tells them apart, and fields without it do not restrict the rows.
                   if (!field.starts_with("Search")) continue;
                   // The field name is turned into a column name, and the column must contain the
                   // wanted text, ignoring case. One failed filter is enough to drop the row.
                   matches = matches && text::ContainsFold(PrintedValue(row.Get(GridColumn(field))),
                                                           PrintedValue(wanted));
                 }
                 if (matches) rows.push_back(row);
               }
               // Take is the page size and PageNumber counts from 1. Without Take all matches are
               // returned, and both item counts are then equal.
               const ValueList page =
                   Page(rows, IntOf(query->Get("Take")), IntOf(query->Get("PageNumber")));
               return Json(200, ValueMap{{"PageItemCount", static_cast<int64_t>(page.size())},
                                         {"TotalItemCount", static_cast<int64_t>(rows.size())},
                                         {"Timestamp", Now() + "Z"},
                                         {"VPurchaseHeadGrid", page}});
             }));
}

// Adding an order with an id already in use replaces the earlier one. Messages reported for that
// id live in separate maps and are kept, so they count toward the new order where the line ids
// agree.
void TimberTrade::AddContractorOrder(TradeContractorOrder order) {
  auto state = state_.Lock();
  // Copied first so that the key does not depend on an order whose contents are being moved away.
  const std::string id = order.id;
  state->contractor_orders[id] = std::move(order);
}

void TimberTrade::PutOrder(std::string_view id, Value order) {
  state_.Lock()->orders[std::string(id)] = std::move(order);
}

// Search rows are independent of contractor orders: adding an order does not make it searchable,
// and a row can exist without an order behind it.
void TimberTrade::AddSearchRow(Value row) { state_.Lock()->search_rows.push_back(std::move(row)); }

void TimberTrade::AddPurchaseHead(Value row) {
  state_.Lock()->purchase_heads.push_back(std::move(row));
}

// Stores the book in its current spelling and only notes that the older one is wanted, so the
// stored keys stay the same either way. Both fields change under one lock, which keeps a request
// from seeing the new book with the old flag.
void TimberTrade::SetCodebook(Value codebook, bool older) {
  auto state = state_.Lock();
  state->codebook = std::move(codebook);
  state->older_codebook = older;
}

void TimberTrade::SetTransportCodebook(Value codebook) {
  state_.Lock()->transport_codebook = std::move(codebook);
}

void TimberTrade::PutPriceList(int64_t price_list_num, Value details) {
  state_.Lock()->price_lists[price_list_num] = std::move(details);
}

// Sets the list sent for the whole order, replacing the earlier one. The detail of a single ticket
// is stored through PutMeasuringTicket.
void TimberTrade::PutMeasuringTickets(std::string_view order_id, Value tickets) {
  state_.Lock()->tickets[std::string(order_id)] = std::move(tickets);
}

// Records production as if the trade system had reported it itself. Neither order nor line is
// checked, so it may be called before the order is added; the message then shows once a line with
// that id exists.
void TimberTrade::AddProduction(std::string_view order_id, std::string_view line_id,
                                double volume) {
  const std::string now = Now();
  state_.Lock()->produced[std::string(order_id)].push_back(
      {std::string(line_id), volume, now, "vsys", "VSYS"});
}

double TimberTrade::ProducedTotal(std::string_view order_id, std::string_view line_id) const {
  const auto state = state_.Lock();
  // Uses find because indexing would insert an entry, which a const method must not do. An unknown
  // order or line gives 0, so a test cannot tell it from one without production.
  const auto order = state->produced.find(std::string(order_id));
  double total = 0;
  if (order == state->produced.end()) return total;
  for (const Produced& produced : order->second) {
    if (produced.line_id == line_id) total += produced.volume;
  }
  return total;
}

// Adds up the line's shipments across all locations, unlike the road route, which counts one
// location at a time.
int64_t TimberTrade::ShippedTotal(std::string_view order_id, std::string_view line_id) const {
  const auto state = state_.Lock();
  const auto order = state->shipped.find(std::string(order_id));
  int64_t total = 0;
  if (order == state->shipped.end()) return total;
  for (const Shipped& shipped : order->second) {
    if (shipped.line_id == line_id) total += shipped.volume;
  }
  return total;
}

// The kind must equal the path segment that the client sends, since it becomes the first part of
// the lookup key.
void TimberTrade::PutWreckAndDowngrade(std::string_view kind, std::string_view order_id,
                                       Value list) {
  state_.Lock()->wreck_lists[Sprintf("%v/%v", kind, order_id)] = std::move(list);
}

void TimberTrade::PutMeasuringTicket(std::string_view order_id, std::string_view ticket_id,
                                     Value detail) {
  state_.Lock()->ticket_details[Sprintf("%v/%v", order_id, ticket_id)] = std::move(detail);
}

// Counts calls since the object was made; nothing in the methods here sets the number back, so a
// test that needs a difference must note the earlier value.
int TimberTrade::CloseCount() const { return state_.Lock()->closes; }

}  // namespace ovra::standin
