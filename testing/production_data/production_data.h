// A stand-in for the production-data service: per contractor order its two flags and its
// shipped-to-road messages, whose totals it adds up per order line and pickup location, and key
// figures that a test sets. Faults come from server().Inject(): any status, a body that is not
// JSON (Fault::WithStatus(200, "<html>")), a dropped, stalled or cut answer.
//
//   standin::ProductionData production(clock);
//   ScopedSettings settings([&](Settings& s) { production.Configure(s); });
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/oqtime/clock.h"
#include "base/settings/settings.h"
#include "base/task/guarded.h"
#include "rireroro/productiondata/production_data.h"
#include "rireroro/records/production.h"
#include "testing/http/server.h"

namespace ovra::standin {

// An order line as the service knows it, for the names and figures of its totals.
struct ProductionOrderLine {
  std::string trade_order_line_id;
  int64_t assortment_num = 0;
  std::string assortment_name;
  int64_t contracted_volume = 0;
  int64_t price_list_num = 0;
};

// Threads may share it.
class ProductionData {
 public:
  // Messages are stamped with the clock's time; it must outlive the stand-in.
  explicit ProductionData(const Clock& clock = SystemClock());

  // Points both the production and the test address here.
  void Configure(Settings& settings) const;

  HttpServer& server() { return server_; }

  // Who the service names as the creator of the messages that follow.
  void SetCreator(const std::string& id, const std::string& name);
  void AddOrderLine(const std::string& contractor_order_id, ProductionOrderLine line);
  void SetKeyFigures(const std::string& order_id, const std::string& category,
                     std::vector<productiondata::KeyFigure> figures);

  bool Produced(const std::string& contractor_order_id) const;
  bool DeliveredToRoad(const std::string& contractor_order_id) const;
  // The messages of a contractor order as the service stored them, in order.
  std::vector<rireroro::SDPostShippedToRoadMessage> Messages(
      const std::string& contractor_order_id) const;

 private:
  struct Message {
    rireroro::SDPostShippedToRoadMessage sent;
    rireroro::SDReportedShippedToRoadMessage answer;
  };
  struct Order {
    bool produced = false;
    bool delivered_to_road = false;
    std::vector<Message> messages;
    std::map<std::string, ProductionOrderLine> lines;
  };
  struct State {
    std::map<std::string, Order> orders;
    std::map<std::pair<std::string, std::string>, std::vector<productiondata::KeyFigure>> figures;
    std::string creator_id = "user-1";
    std::string creator_name = "Produksjon Bruker";
    int next_message = 1;
  };

  http::Response GetFlag(const Call& call, bool Order::* flag);
  http::Response SetFlag(const Call& call, bool Order::* flag);
  http::Response AddMessage(const Call& call);
  http::Response Totals(const Call& call);
  http::Response KeyFigures(const Call& call);

  const Clock& clock_;
  task::Guarded<State> state_;
  HttpServer server_;
};

}  // namespace ovra::standin
