// Service and contractor orders of the current interface, and the older interface's external
// purchase orders with their lines, supply points, local locations and resale.
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "base/value/json.h"
#include "testing/timber_trade/timber_trade.h"

namespace ovra::standin {
namespace {

// Answers the order requests of two interfaces out of one locked State. AddOrderRoutes serves the
// current interface under kApi, and AddPurchaseRoutes the older one through RetroRoute. A handler
// that takes a JSON object parses it before it locks, and new ids are drawn from one shared
// serial. The Put methods at the end fill the same maps without a request, and the reading methods
// hand out copies and counters. A purchase order links the two interfaces: a service order created
// for it takes over its OrderNum and can then be searched by that number.
constexpr std::string_view kApi = "/api/v1.1";

http::Response Json(int status, const Value& body) {
  return http::JsonResponse(status, ToJson(body).value());
}

http::Response NotFound(std::string_view what) {
  return Json(404, ValueMap{{"Message", Sprintf("%v not found", what)}});
}

http::Response BadRequest(std::string_view message) {
  return Json(400, ValueMap{{"Message", std::string(message)}});
}

// Fails both on text that is not JSON and on valid JSON of another kind, such as "[1]", so a
// handler needs one check before it uses the map.
Result<ValueMap> ObjectOf(const Call& call) {
  ASSIGN_OR_RETURN(Value body, ParseJson(call.body));
  if (ValueMap* map = body.IfMap()) return std::move(*map);
  return Errorf("not a JSON object");
}

}  // namespace

// The handlers keep `this`, so the object must stay in place for as long as server_ can call them.
// The helper `api` itself is needed only during registration.
void TimberTrade::AddOrderRoutes() {
  const auto api = [&](std::string_view method, std::string_view path, AuthedHandler handler) {
    server_.Route(text::Concat({method, " ", kApi, path}), Authed(std::move(handler)));
  };

  api("POST", "/rest/ContractorOrder", [this](const Call& call, auto&) {
    Result<ValueMap> order = ObjectOf(call);
    if (!order) return BadRequest("not a contractor order");
    if ((*order)["serviceOrderId"].AsText().empty()) return BadRequest("serviceOrderId missing");
    auto state = state_.Lock();
    // The serial is raised under the lock that is held to the end of the handler, so the id and
    // the orderNum below agree: with the serial at 4 they are "co-new-5" and 5.
    const std::string id = Sprintf("co-new-%d", ++state->serial);
    (*order)["orderId"] = id;
    ++state->contractor_orders_created;
    // Stored after orderId was set, so a later read finds the id inside the order too. This is a
    // copy, as the order is still read below and sent back.
    state->full_contractor_orders[id] = *order;
    // Listed under its service order, as the trade system lists the orders it holds, with key
    // figures of its own.
    const std::string service_order = (*order)["serviceOrderId"].AsText();
    // This row is what the ContractorOrders listing of the service order returns. The listing does
    // not look into full_contractor_orders.
    state->service_order_rows[service_order].push_back(
        ValueMap{{"orderId", id}, {"orderNum", state->serial}, {"serviceItemNum", 1}});
    state->contractor_orders.try_emplace(
        id, TradeContractorOrder{
                .id = id,
                .head_id = state->service_orders[service_order].Get("tradeOrderId").AsText(),
                .service_order_id = service_order});
    // The seller sits in the nested "order" member of the body, not at its top level.
    state->orders.try_emplace(
        id, ValueMap{{"orderId", id}, {"sellerParty", (*order)["order"].Get("sellerParty")}});
    return Json(200, *order);
  });
  // Replaces the stored order as a whole, so members absent from the body are gone afterwards. The
  // orderId is the exception: it is set from the path, whatever the body says.
  api("PUT", "/rest/ContractorOrder/{id}", [this](const Call& call, auto&) {
    Result<ValueMap> order = ObjectOf(call);
    if (!order) return BadRequest("not a contractor order");
    auto state = state_.Lock();
    const auto found = state->full_contractor_orders.find(call.Param("id"));
    if (found == state->full_contractor_orders.end()) return NotFound("contractor order");
    (*order)["orderId"] = found->first;
    found->second = *order;
    return Json(200, *order);
  });
  api("DELETE", "/rest/ContractorOrder/{id}", [this](const Call& call, auto&) {
    auto state = state_.Lock();
    // The number of erased entries tells whether the id was known, so deleting the same order
    // twice gives 204 and then 404.
    if (state->full_contractor_orders.erase(call.Param("id")) == 0) {
      return NotFound("contractor order");
    }
    return http::Response{.status = 204};
  });
  // Registers one route per flag name, with the new value as the last path segment. PUT
  // /rest/ContractorOrder/co-1/EverythingProduced/true appends "EverythingProduced/true" to the
  // flags of co-1.
  for (std::string_view flag :
       {"EverythingDeliveredToRoad", "EverythingProduced", "dataProcessorAgreement"}) {
    api("PUT", Sprintf("/rest/ContractorOrder/{id}/%v/{flag}", flag),
        [this, flag = std::string(flag)](const Call& call, auto&) {
          if (!call.body.empty()) return BadRequest("a flag takes no body");
          const std::string value = call.Param("flag");
          if (value != "true" && value != "false") return BadRequest("not a flag");
          auto state = state_.Lock();
          // The order id is not looked up, and repeated calls add repeated entries, so Flags shows
          // the calls in the order they came.
          state->flags[call.Param("id")].push_back(flag + "/" + value);
          return http::Response{.status = 200};
        });
  }

  api("PUT", "/rest/Order/ServiceOrders", [this](const Call& call, auto&) {
    const Result<Value> search = ParseJson(call.body);
    if (!search || !search->IfMap()) return BadRequest("not a search");
    // Empty when the search has no such number, which is treated like 0 below: both list every
    // numbered service order.
    const std::optional<double> wanted = search->Get("purchaseOrderNum").Number();
    ValueList rows;
    auto state = state_.Lock();
    // Walks the numbers and not the service orders themselves, so an order without an entry in
    // service_order_nums does not show up in a search.
    for (const auto& [id, number] : state->service_order_nums) {
      if (!wanted || *wanted == 0 || *wanted == static_cast<double>(number)) {
        rows.push_back(ValueMap{{"orderId", id}, {"orderNum", number}});
      }
    }
    // There is a single page whatever its size: pageSize is only echoed from the search, and
    // rowCount is the number of rows found.
    return Json(200, ValueMap{{"currentPage", 1},
                              {"pageCount", 1},
                              {"pageSize", search->Get("pageSize")},
                              {"rowCount", static_cast<int64_t>(rows.size())},
                              {"orders", rows},
                              {"search", *search}});
  });
  api("GET", "/rest/ServiceOrder/{id}", [this](const Call& call, auto&) {
    auto state = state_.Lock();
    const auto found = state->service_orders.find(call.Param("id"));
    return found == state->service_orders.end() ? NotFound("service order")
                                                : Json(200, found->second);
  });
  api("GET", "/rest/Order/ServiceOrder/{id}/ContractorOrders", [this](const Call& call, auto&) {
    auto state = state_.Lock();
    // The check comes first because the lookup below creates an empty list for an unknown id. A
    // known service order without contractor orders gives an empty list, an unknown one 404.
    if (!state->service_orders.contains(call.Param("id"))) return NotFound("service order");
    return Json(200, state->service_order_rows[call.Param("id")]);
  });
  // tradeOrderId is the PurchaseHeadId of a purchase order. An id that matches none is accepted as
  // well, but the new service order then gets no number.
  api("POST", "/rest/ServiceOrder", [this](const Call& call, auto&) {
    Result<ValueMap> request = ObjectOf(call);
    if (!request || (*request)["tradeOrderId"].AsText().empty()) {
      return BadRequest("tradeOrderId missing");
    }
    auto state = state_.Lock();
    const std::string id = Sprintf("so-new-%d", ++state->serial);
    // New service orders start with status 1, and SetActive later raises it to 2.
    Value order = ValueMap{{"orderId", id},
                           {"tradeOrderId", (*request)["tradeOrderId"]},
                           {"order", ValueMap{{"orderId", id}, {"orderStatusNum", 1}}}};
    state->service_orders[id] = order;
    ++state->service_orders_created;
    // Found from then on by its purchase order's number.
    const auto head = state->purchase_orders.find((*request)["tradeOrderId"].AsText());
    if (head != state->purchase_orders.end()) {
      // A purchase order whose OrderNum is missing or not a number gives 0 here, and such a
      // service order is then listed only by a search for 0 or without a number.
      state->service_order_nums[id] =
          static_cast<int64_t>(head->second.Get("OrderNum").Number().value_or(0));
    }
    return Json(200, order);
  });
  api("PUT", "/rest/ServiceOrder/SetActive/{id}", [this](const Call& call, auto&) {
    auto state = state_.Lock();
    const auto found = state->service_orders.find(call.Param("id"));
    if (found == state->service_orders.end()) return NotFound("service order");
    // The nested "order" is copied, changed and put back, which keeps its other members. If it is
    // missing or not a map, it starts out empty and holds just the status.
    ValueMap head =
        found->second.Get("order").IfMap() ? found->second.Get("order").AsMap() : ValueMap{};
    head["orderStatusNum"] = 2;
    (*found->second.IfMap())["order"] = std::move(head);
    return Json(200, found->second);
  });
}

// These routes give their whole path, since they lie under several prefixes: /api/v1/rest,
// /api/purchase and /api/shipment.
void TimberTrade::AddPurchaseRoutes() {
  const auto retro = [&](std::string_view method, std::string_view path, AuthedHandler handler) {
    RetroRoute(method, path, Authed(std::move(handler)));
  };

  retro("GET", "/api/v1/rest/io/{head}", [this](const Call& call, auto&) {
    auto state = state_.Lock();
    const auto found = state->purchase_orders.find(call.Param("head"));
    return found == state->purchase_orders.end() ? NotFound("purchase order")
                                                 : Json(200, found->second);
  });
  retro("POST", "/api/v1/rest/io", [this](const Call& call, auto&) {
    Result<ValueMap> order = ObjectOf(call);
    if (!order) return BadRequest("not a purchase order");
    // A missing HeadStatusNum and an explicit null both pass. Any other value is refused, as the
    // status is set here.
    if (!(*order)["HeadStatusNum"].IsNull()) return BadRequest("a new order has no status");
    const ValueList* lines = (*order)["PurchaseLine"].IfList();
    // PurchaseLine must be present as an empty list. Leaving it out is refused just like sending
    // lines along.
    if (lines == nullptr || !lines->empty()) return BadRequest("lines come one by one");
    auto state = state_.Lock();
    // The id and the order number come from the same serial: with the serial at 6 the order
    // becomes "ph-7" with OrderNum 1007. Other kinds of ids use that serial too, so numbers may
    // have gaps.
    const std::string id = Sprintf("ph-%d", ++state->serial);
    (*order)["PurchaseHeadId"] = id;
    (*order)["HeadStatusNum"] = 1;
    (*order)["RowVersion"] = "1";
    // Numbered at once, and found in the head grid from then on.
    const int64_t order_num = 1000 + state->serial;
    (*order)["OrderNum"] = order_num;
    state->purchase_heads.push_back(ValueMap{{"PurchaseHeadId", id}, {"OrderNum", order_num}});
    ++state->purchase_orders_created;
    state->purchase_orders[id] = *order;
    return Json(200, *order);
  });
  // The body replaces the head as a whole, apart from the lines and the id, which are carried over
  // from the stored order. Lines sent in the body are dropped.
  retro("PUT", "/api/v1/rest/io/{head}", [this](const Call& call, auto&) {
    Result<ValueMap> order = ObjectOf(call);
    if (!order) return BadRequest("not a purchase order");
    auto state = state_.Lock();
    const auto found = state->purchase_orders.find(call.Param("head"));
    if (found == state->purchase_orders.end()) return NotFound("purchase order");
    // The head changes; its lines are changed one by one.
    (*order)["PurchaseLine"] = found->second.Get("PurchaseLine");
    (*order)["PurchaseHeadId"] = found->first;
    found->second = *order;
    return Json(200, found->second);
  });
  retro("PUT", "/api/v1/rest/io/{head}/activate", [this](const Call& call, auto&) {
    // The body must be exactly the JSON text null; an empty body is refused too.
    if (call.body != "null") return BadRequest("activate takes null");
    auto state = state_.Lock();
    const auto found = state->purchase_orders.find(call.Param("head"));
    if (found == state->purchase_orders.end()) return NotFound("purchase order");
    (*found->second.IfMap())["HeadStatusNum"] = 2;
    return Json(200, found->second);
  });
  retro("DELETE", "/api/v1/rest/io/{head}", [this](const Call& call, auto&) {
    auto state = state_.Lock();
    if (state->purchase_orders.erase(call.Param("head")) == 0) return NotFound("purchase order");
    return http::Response{.status = 200};
  });
  retro("POST", "/api/v1/rest/io/{head}/line", [this](const Call& call, auto&) {
    Result<ValueMap> line = ObjectOf(call);
    if (!line) return BadRequest("not a line");
    auto state = state_.Lock();
    const auto found = state->purchase_orders.find(call.Param("head"));
    if (found == state->purchase_orders.end()) return NotFound("purchase order");
    (*line)["LineId"] = Sprintf("pl-%d", ++state->serial);
    ++state->lines_created;
    (*line)["HeadId"] = found->first;
    (*line)["RowVersion"] = "1";
    // A reference into the stored order, so the line appended through it stays in the state.
    ValueMap& order = *found->second.IfMap();
    // An order put by PutPurchaseOrder may have no line list yet; the push below needs one.
    if (!order["PurchaseLine"].IfList()) order["PurchaseLine"] = ValueList{};
    order["PurchaseLine"].IfList()->push_back(*line);
    return Json(200, *line);
  });
  retro("PUT", "/api/v1/rest/io/{head}/line/{line}", [this](const Call& call, auto&) {
    Result<ValueMap> line = ObjectOf(call);
    if (!line) return BadRequest("not a line");
    auto state = state_.Lock();
    const auto found = state->purchase_orders.find(call.Param("head"));
    if (found == state->purchase_orders.end()) return NotFound("purchase order");
    ValueList* lines = found->second.IfMap()->operator[]("PurchaseLine").IfList();
    for (Value& stored : lines ? *lines : ValueList{}) {
      if (stored.Get("LineId").AsText() != call.Param("line")) continue;
      (*line)["RowVersion"] = stored.Get("RowVersion").AsText() + "+";
      stored = *line;
      return Json(200, stored);
    }
    return NotFound("line");
  });
  retro("DELETE", "/api/v1/rest/io/{head}/line/{line}", [this](const Call& call, auto&) {
    auto state = state_.Lock();
    const auto found = state->purchase_orders.find(call.Param("head"));
    if (found == state->purchase_orders.end()) return NotFound("purchase order");
    ValueList* lines = found->second.IfMap()->operator[]("PurchaseLine").IfList();
    // The null check must come first, as it guards the dereference. An order without a line list
    // and one without this line both answer 404.
    if (lines == nullptr || std::erase_if(*lines, [&](const Value& line) {
                              return line.Get("LineId").AsText() == call.Param("line");
                            }) == 0) {
      return NotFound("line");
    }
    return http::Response{.status = 200};
  });

  retro("GET", "/api/v1/rest/io/{head}/supplypoint", [this](const Call& call, auto&) {
    auto state = state_.Lock();
    // A head without supply points, or an unknown one, gives an empty list and not 404.
    return Json(200, ValueList(state->supply_points[call.Param("head")]));
  });
  retro("POST", "/api/v1/rest/io/{head}/supplypoint", [this](const Call& call, auto&) {
    Result<ValueMap> point = ObjectOf(call);
    if (!point) return BadRequest("not a supply point");
    auto state = state_.Lock();
    // Kept in a constant because the group and its two positions share the number: serial 5 gives
    // "sp-5", "gp-5-p" and "gp-5-t".
    const int64_t serial = ++state->serial;
    (*point)["GroupId"] = Sprintf("sp-%d", serial);
    (*point)["HeadId"] = call.Param("head");
    // Each of its two points that comes without a geo-position id is given one of its own.
    for (const auto& [member, suffix] : {std::pair{"PickupPoint", "p"}, {"TurningPoint", "t"}}) {
      Value& location = (*point)[member];
      // A point that is missing or not a map becomes an empty map, so that the id can be set in
      // it.
      if (!location.IfMap()) location = ValueMap{};
      const Value* id = location.Find("GeopositionId");
      // Only a non-empty text counts as an id of the caller's; an empty text or a number is
      // replaced.
      if (id && id->IfText() && !id->IfText()->empty()) continue;
      location.Set("GeopositionId", Sprintf("gp-%d-%s", serial, suffix));
    }
    state->supply_points[call.Param("head")].push_back(*point);
    return Json(200, *point);
  });
  retro("PUT", "/api/v1/rest/io/{head}/supplypoint/{group}", [this](const Call& call, auto&) {
    Result<ValueMap> point = ObjectOf(call);
    if (!point) return BadRequest("not a supply point");
    auto state = state_.Lock();
    for (Value& stored : state->supply_points[call.Param("head")]) {
      if (stored.Get("GroupId").AsText() != call.Param("group")) continue;
      // The body is stored as it came, without setting GroupId or HeadId, so it must carry the
      // GroupId if the point is to be found again.
      stored = *point;
      return Json(200, stored);
    }
    return NotFound("supply point");
  });
  retro("DELETE", "/api/v1/rest/io/{head}/supplypoint/{group}", [this](const Call& call, auto&) {
    auto state = state_.Lock();
    // Erases from the stored list and counts what went; a count of 0 means that no point of this
    // head has the group id.
    if (std::erase_if(state->supply_points[call.Param("head")], [&](const Value& point) {
          return point.Get("GroupId").AsText() == call.Param("group");
        }) == 0) {
      return NotFound("supply point");
    }
    return http::Response{.status = 200};
  });
  retro("GET", "/api/v1/rest/io/{head}/supplypoint/{sp}/VolumeDeliveredToRoadGroup",
        [this](const Call& call, auto&) {
          auto state = state_.Lock();
          // The key is the head and the supply point joined by a slash, such as "ph-7/sp-5", and
          // must match the one PutVolumeDelivered builds. Without an entry the answer is an empty
          // list.
          const auto found =
              state->volume_delivered.find(call.Param("head") + "/" + call.Param("sp"));
          return found == state->volume_delivered.end() ? Json(200, ValueList{})
                                                        : Json(200, found->second);
        });
  retro("PUT", "/api/v1/rest/io/{head}/supplypoint/{sp}/MarkEverythingDeliveredToRoad",
        [this](const Call& call, auto&) {
          // Just records the call as "head/supply point". Neither id is looked up, and a repeated
          // call is recorded again.
          state_.Lock()->marked_delivered.push_back(call.Param("head") + "/" + call.Param("sp"));
          return http::Response{.status = 200};
        });
  retro("GET", "/api/v1/rest/io/{head}/locallocation", [this](const Call& call, auto&) {
    auto state = state_.Lock();
    const auto found = state->local_locations.find(call.Param("head"));
    // Without an entry the answer is 200 with a JSON null, not 404.
    return found == state->local_locations.end() ? Json(200, Value()) : Json(200, found->second);
  });

  // Resale: the reads answer what the test put; connections are kept per purchase head.
  for (std::string_view path : {"/api/v1/rest/shipment/resale/orderlines/{id}",
                                "/api/v1/rest/shipment/resale/findSaleOrders/{id}",
                                "/api/v1/rest/shipment/resale/findSaleOrderLines/{id}",
                                "/api/v1/rest/shipment/resale/{id}", "/api/v1/rest/so/{id}"}) {
    retro("GET", path, [this, path = std::string(path)](const Call& call, auto&) {
      // The key is the request path without "/api/" and with the id filled in: /api/v1/rest/so/42
      // looks up "v1/rest/so/42". PutRetroAnswer has to be given keys of this form.
      const std::string key =
          text::ReplaceAll(text::TrimPrefix(path, "/api/"), "{id}", call.Param("id"));
      auto state = state_.Lock();
      const auto found = state->retro_answers.find(key);
      return found == state->retro_answers.end() ? NotFound(key) : Json(200, found->second);
    });
  }
  retro("POST", "/api/v1/rest/shipment/orderline", [this](const Call& call, auto&) {
    Result<ValueMap> connection = ObjectOf(call);
    if (!connection || (*connection)["PurchaseOrderLineId"].AsText().empty()) {
      return BadRequest("PurchaseOrderLineId missing");
    }
    auto state = state_.Lock();
    const std::string id = Sprintf("sh-%d", ++state->serial);
    // This is the key the GET for /shipment/resale/{id} reads, with the purchase order line as its
    // id, so a connection made here shows up in that answer.
    Value& kept = state->retro_answers["v1/rest/shipment/resale/" +
                                       (*connection)["PurchaseOrderLineId"].AsText()];
    // The first connection of a line creates the answer. One that is already a map is used as it
    // is and must hold a ShipmentList, because the push below relies on it.
    if (!kept.IfMap()) kept = ValueMap{{"HitCount", 0}, {"ShipmentList", ValueList{}}};
    ValueMap& answer = *kept.IfMap();
    answer["ShipmentList"].IfList()->push_back(
        ValueMap{{"ShipmentId", id}, {"SaleHeadId", (*connection)["SaleHeadId"]}});
    // Counted from the list after the push, so entries that were there before are included.
    answer["HitCount"] = static_cast<int64_t>(answer["ShipmentList"].IfList()->size());
    return Json(200, ValueList{id});
  });
  // Here VolConnected must be a JSON number, while SaveShipmentConnection below wants it as a
  // text. The call hands out a new id and stores no connection.
  retro("POST", "/api/v1/rest/shipment", [this](const Call& call, auto&) {
    Result<ValueMap> connection = ObjectOf(call);
    if (!connection || !(*connection)["VolConnected"].Number()) {
      return BadRequest("VolConnected must be a number");
    }
    return Json(200, Sprintf("sh-%d", ++state_.Lock()->serial));
  });
  retro("DELETE", "/api/v1/rest/shipment", [this](const Call& call, auto&) {
    const http::Query query = call.QueryParameters();
    const std::string shipment = query.Get("shipmentId");
    // Both ids are required, but the shipment id alone selects what is removed.
    if (shipment.empty() || query.Get("saleOrderId").empty()) return BadRequest("ids missing");
    auto state = state_.Lock();
    for (auto& [key, answer] : state->retro_answers) {
      // The map also holds other answers, such as those for sale orders under "v1/rest/so/", and
      // these are left alone.
      if (!key.starts_with("v1/rest/shipment/resale/")) continue;
      if (ValueList* list = answer.IfMap() ? (*answer.IfMap())["ShipmentList"].IfList() : nullptr) {
        std::erase_if(*list,
                      [&](const Value& one) { return one.Get("ShipmentId").AsText() == shipment; });
      }
    }
    // The answer is 200 even when no list held the shipment.
    return http::Response{.status = 200};
  });
  retro("GET", "/api/purchase/GetOrderLinesForResale", [this](const Call& call, auto&) {
    auto state = state_.Lock();
    // Reads the same entry as the GET for resale/orderlines/{id}, but answers an empty list where
    // that route gives 404.
    const auto found = state->retro_answers.find("v1/rest/shipment/resale/orderlines/" +
                                                 call.QueryParameters().Get("headId"));
    return found == state->retro_answers.end() ? Json(200, ValueList{}) : Json(200, found->second);
  });
  retro("GET", "/api/shipment/GetShipmentsByPurchaseOrderDeliveryScheduleId",
        [this](const Call& call, auto&) {
          auto state = state_.Lock();
          // Shares its entry with the GET for resale/findSaleOrders/{id}; the schedule id takes
          // the place of the path's id.
          const auto found =
              state->retro_answers.find("v1/rest/shipment/resale/findSaleOrders/" +
                                        call.QueryParameters().Get("purchaseDeliveryScheduleId"));
          return found == state->retro_answers.end() ? NotFound("shipments")
                                                     : Json(200, found->second);
        });
  // Finds no sale orders whatever the request holds; the body only has to be a JSON object.
  retro("POST", "/api/shipment/FindSaleOrdersForPurchaseResale", [this](const Call& call, auto&) {
    Result<ValueMap> request = ObjectOf(call);
    if (!request) return BadRequest("not a request");
    return Json(
        200, ValueMap{{"HitCount", 0}, {"Timestamp", Now() + "Z"}, {"ShipmentList", ValueList{}}});
  });
  // Checks the form of the request and keeps nothing, which is why the handler does not capture
  // `this`.
  retro("POST", "/api/shipment/SaveShipmentConnection", [](const Call& call, auto&) {
    Result<ValueMap> request = ObjectOf(call);
    if (!request || !(*request)["VolConnected"].IfText()) {
      return BadRequest("VolConnected must be a text");
    }
    return Json(200, true);
  });
}

void TimberTrade::PutServiceOrder(Value service_order, int64_t purchase_order_num, ValueList rows) {
  auto state = state_.Lock();
  // The id has to be read before the order is moved into the map on the next line.
  const std::string id = service_order.Get("orderId").AsText();
  state->service_orders[id] = std::move(service_order);
  // Makes the order visible to the ServiceOrders search, which goes by these numbers.
  state->service_order_nums[id] = purchase_order_num;
  state->service_order_rows[id] = std::move(rows);
}

// Stores the order under its own orderId and replaces one already there. It does not add a row to
// a service order's listing, as the POST route does.
void TimberTrade::PutFullContractorOrder(Value order) {
  auto state = state_.Lock();
  const std::string id = order.Get("orderId").AsText();
  state->full_contractor_orders[id] = std::move(order);
}

// Returns a copy made under the lock, so later requests do not change what the caller holds.
std::optional<Value> TimberTrade::FullContractorOrder(std::string_view id) const {
  auto state = state_.Lock();
  const auto found = state->full_contractor_orders.find(std::string(id));
  if (found == state->full_contractor_orders.end()) return std::nullopt;
  return found->second;
}

std::vector<std::string> TimberTrade::Flags(std::string_view order_id) const {
  auto state = state_.Lock();
  const auto found = state->flags.find(std::string(order_id));
  return found == state->flags.end() ? std::vector<std::string>{} : found->second;
}

// Counts the orders made through the POST route. PutFullContractorOrder does not raise the number,
// and deleting an order does not lower it.
int TimberTrade::ContractorOrdersCreated() const {
  return state_.Lock()->contractor_orders_created;
}

// Stores the order as given: unlike the POST route it sets no status or number and adds no row to
// purchase_heads. The order must be a JSON object, since the routes that change it write into its
// map.
void TimberTrade::PutPurchaseOrder(Value order) {
  auto state = state_.Lock();
  const std::string id = order.Get("PurchaseHeadId").AsText();
  state->purchase_orders[id] = std::move(order);
}

std::optional<Value> TimberTrade::PurchaseOrder(std::string_view head_id) const {
  auto state = state_.Lock();
  const auto found = state->purchase_orders.find(std::string(head_id));
  if (found == state->purchase_orders.end()) return std::nullopt;
  return found->second;
}

int TimberTrade::PurchaseOrdersCreated() const { return state_.Lock()->purchase_orders_created; }

int TimberTrade::LinesCreated() const { return state_.Lock()->lines_created; }

int TimberTrade::ServiceOrdersCreated() const { return state_.Lock()->service_orders_created; }

// Uses find and not the index operator, so asking for an unknown head adds no entry to the map.
std::vector<Value> TimberTrade::SupplyPoints(std::string_view head_id) const {
  auto state = state_.Lock();
  const auto found = state->supply_points.find(std::string(head_id));
  return found == state->supply_points.end() ? std::vector<Value>{} : found->second;
}

void TimberTrade::PutLocalLocations(std::string_view head_id, Value locations) {
  state_.Lock()->local_locations[std::string(head_id)] = std::move(locations);
}

void TimberTrade::PutVolumeDelivered(std::string_view head_id, std::string_view supply_point_id,
                                     Value groups) {
  // Joins the ids with a slash just as the route does when it reads, and replaces groups put
  // earlier for the same pair.
  state_.Lock()->volume_delivered[Sprintf("%v/%v", head_id, supply_point_id)] = std::move(groups);
}

// The entries have the form "head/supply point" and stand in the order of the calls.
std::vector<std::string> TimberTrade::MarkedDelivered() const {
  return state_.Lock()->marked_delivered;
}

// The path leaves out the leading "/api/", as in "v1/rest/shipment/resale/orderlines/ph-7". A
// second answer for the same path replaces the first, along with connections added to it since.
void TimberTrade::PutRetroAnswer(std::string_view path, Value answer) {
  state_.Lock()->retro_answers[std::string(path)] = std::move(answer);
}

}  // namespace ovra::standin
