// A stand-in for the timber-trade system: its current REST interface under "/api/v1.1" and
// "/api/v2.0-beta", and its older one under "/vhx/" (also spelt "/VHX/").
//
//   standin::TimberTrade trade(clock);
//   trade.AddUser({.username = "kari", .password = "pw", .org_number = "100000010"});
//   trade.AddContractorOrder({.id = "co-1", .head_id = "h-1", .lines = {...}});
//   Endpoint endpoint{.EndpointURL = trade.url(), .OrgNum = "100000010"};  // Through the proxy.
//
// A password login answers a signed token whose claims carry the older interface's token, its
// lifetime as a decimal text, "exp", the user's phone, name, role and organisation number, and this
// server's own address as "retro_vh_client_uri"; its "Date" is the clock's now, unless skewed.
// Every other request needs a bearer that this server issued and that has not expired by the clock:
// the older interface's token on "/vhx/" paths, the main one elsewhere; else 401. Faults come from
// http(): a login answered 400 or 503 is `Fault::WithStatus(400).On(TimberTrade::kLoginRoute)`.
//
// Threads may share it. Other tests add routes of their own through http().
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/oqtime/clock.h"
#include "base/task/guarded.h"
#include "base/value/value.h"
#include "testing/http/server.h"

namespace ovra::standin {

struct TradeUser {
  std::string username;
  std::string password;
  std::string phone = "90000000";
  std::string fullname = "Kari Nordmann";
  std::vector<std::string> roles = {"planner"};
  std::string org_number;
};

struct TradePickupLocation {
  std::string id;
  std::string name;
};

// One line of a contractor order. A line that does not exist on the order still gets production.
struct TradeOrderLine {
  std::string id;
  int64_t assortment_num = 0;
  std::string assortment_name;
  int64_t contracted_volume = 0;
  int64_t price_list_num = 0;
  bool exists = true;
  // The next buyer's name at each pickup location, by its id.
  std::map<std::string, std::string> next_buyers;
  double measured_volume = 0;
  double measured_ex_wreck_volume = 0;
};

struct TradeContractorOrder {
  std::string id;
  std::string head_id;
  std::string service_order_id;
  int64_t order_num = 0;
  std::string forest_owner;
  std::string ownership_mark;
  std::vector<TradePickupLocation> locations;
  std::vector<TradeOrderLine> lines;
};

// A file of an order, as the stand-in keeps it. Times are "2006-01-02T15:04:05", made from the
// clock when left empty.
struct TradeFile {
  std::string id;
  std::string order_id;
  std::string filename;
  std::string message;
  std::string created_by;
  std::string created_by_name;
  std::string content_type;
  std::string data;
  std::string created;
  std::string last_modified;
};

class TimberTrade {
 public:
  static constexpr std::string_view kLoginRoute = "POST /api/v1.1/Authorization/login";
  static constexpr std::string_view kRetroTokenRoute = "POST /vhx/token";

  explicit TimberTrade(const Clock& clock = SystemClock());

  // "http://127.0.0.1:PORT", the endpoint's address.
  std::string url() const { return server_.url(); }
  HttpServer& http() { return server_; }

  // Logins and tokens.

  void AddUser(TradeUser user);
  void SetPassword(std::string_view username, std::string_view password);

  // The login requests that reached the route, refused ones included.
  int LoginCount() const;

  // The tokens issued from now on live this long. The default is an hour for both.
  void SetTokenLifetimes(Duration access, Duration retro);

  // Every token issued so far is refused from now on.
  void ExpireTokens();

  // The "Date" of login answers stands this far from the clock, as a front server with a clock of
  // its own would set it; the tokens' expiry stays on the clock.
  void SetLoginDateSkew(Duration skew);

  // What a login's claims give as the older interface's address; url() when not set.
  void SetRetroClientUri(std::string uri);

  // Logins leave this claim out of their tokens.
  void OmitClaim(std::string claim);

  // The tokens that the server has issued, both kinds: for checking that none was stored.
  std::vector<std::string> IssuedTokens() const;

  // Whether the bearer is an access token that this server issued and that has not expired, as
  // another service of the trade system would check it.
  bool IsLiveToken(std::string_view bearer) const;

  // Orders and production.

  void AddContractorOrder(TradeContractorOrder order);

  // Production registered in the trade system's own way, as when it has processed a raw file that
  // the box data server received: a produced message on the line, stamped by the clock.
  void AddProduction(std::string_view order_id, std::string_view line_id, double volume);
  // The sums of what the order's line was told of: produced messages, and shipped-to-road
  // messages at every location.
  double ProducedTotal(std::string_view order_id, std::string_view line_id) const;
  int64_t ShippedTotal(std::string_view order_id, std::string_view line_id) const;

  // What GET "/rest/Order/{id}" answers.
  void PutOrder(std::string_view id, Value order);

  // Rows of the contractor-order search, with the keys of its answer ("orderId", "orderNum",
  // "sellerPartyName", ...).
  void AddSearchRow(Value row);

  // Rows of the purchase-head grid, with its keys ("PurchaseHeadId", "OrderNum", "BuyerName",
  // ...). The grid filters every "Search..." field as a part of its column, ignoring case.
  void AddPurchaseHead(Value row);

  // Parties. The register's (contractors) have its keys ("partyId", "orgNum", "name", "roles",
  // ...), the older register's (sellers and buyers) its own ("PartyId", "OrgNum", "Name",
  // "VsysBuyerList", ...). Both are found by the searches for their role.
  void PutRegisterParty(std::string_view role, Value party);
  void PutRetroParty(std::string_view role, Value party);
  // The older register's lists of an organisation, with their keys ("PartyId", "BuyNum", ...).
  void PutSellerList(std::string_view org_num, Value sellers);
  void PutBuyerList(std::string_view org_num, Value buyers);
  // With "PrislistOwnerNum", "PricelistNum" and "Description".
  void AddRetroPriceList(Value price_list);

  // Reference data.

  // The code book in the current spelling; `older` serves it as the older interface spells it.
  void SetCodebook(Value codebook, bool older = false);
  void SetTransportCodebook(Value codebook);
  // `older` spells three keys as the older interface does ("AssortmentQualitys", ...).
  void SetAssortmentCodebook(Value codebook, bool older = false);
  void PutPriceList(int64_t price_list_num, Value details);
  void PutMeasuringTickets(std::string_view order_id, Value tickets);
  // What "/rest/MeasuringTicket/WreckAndDowngrade/{kind}/Order/{id}" answers; `kind` is
  // "Assortment" or "Total".
  void PutWreckAndDowngrade(std::string_view kind, std::string_view order_id, Value list);
  void PutMeasuringTicket(std::string_view order_id, std::string_view ticket_id, Value detail);

  // Files, also those uploaded as a multipart form. An id is made for one that has none.
  void AddFile(TradeFile file);
  std::vector<TradeFile> Files(std::string_view order_id) const;

  // How often "/_close" was asked for.
  int CloseCount() const;

  // Service and contractor orders as the current interface sends them ("orderId", "order", ...).
  // A full contractor order answers GET "/rest/ContractorOrder/{id}" in place of the form that
  // AddContractorOrder() gives; creates and updates store one, and a delete removes it. The rows
  // are what "/rest/Order/ServiceOrder/{id}/ContractorOrders" answers; the service-order search
  // finds the service order by "purchaseOrderNum".
  void PutServiceOrder(Value service_order, int64_t purchase_order_num, ValueList rows = {});
  void PutFullContractorOrder(Value order);
  std::optional<Value> FullContractorOrder(std::string_view id) const;
  // "EverythingProduced/true" and the like, in the order they were set.
  std::vector<std::string> Flags(std::string_view order_id) const;
  int ContractorOrdersCreated() const;

  // External purchase orders of the older interface, with their "PurchaseLine" lists; a create
  // gives a head id "ph-N", an "OrderNum" (and a row of the head grid), a line "pl-N", each a
  // "RowVersion". A service order created for a head is found by the head's order number, and a
  // contractor order created under a service order is listed among its rows. PutPurchaseOrder()
  // also changes a stored head between two calls.
  void PutPurchaseOrder(Value order);
  std::optional<Value> PurchaseOrder(std::string_view head_id) const;
  int PurchaseOrdersCreated() const;
  int LinesCreated() const;
  int ServiceOrdersCreated() const;
  // Supply points of a head ("GroupId", "PickupPoint", ...); a create gives a group id "sp-N", and
  // its pickup and turning points that have none the geo-position ids "gp-N-p" and "gp-N-t".
  std::vector<Value> SupplyPoints(std::string_view head_id) const;
  void PutLocalLocations(std::string_view head_id, Value locations);
  void PutVolumeDelivered(std::string_view head_id, std::string_view supply_point_id, Value groups);
  std::vector<std::string> MarkedDelivered() const;
  // What the resale reads answer, by their path after "/vhx/api/" ("v1/rest/so/S1", ...). The
  // connections made and deleted are kept as "v1/rest/shipment/resale/{head}" answers.
  void PutRetroAnswer(std::string_view path, Value answer);

 private:
  struct Issued {
    std::string username;
    Time expires;
    bool retro = false;
  };
  struct Produced {
    std::string line_id;
    double volume = 0;
    std::string created;
    std::string created_by;
    std::string created_by_name;
  };
  struct Shipped {
    std::string id;
    std::string location_id;
    std::string line_id;
    int64_t volume = 0;
    std::string created;
    std::string created_by;
    std::string created_by_name;
  };
  struct State {
    std::map<std::string, TradeUser> users;
    Duration access_lifetime = std::chrono::hours(1);
    Duration retro_lifetime = std::chrono::hours(1);
    Duration login_date_skew{};
    std::map<std::string, Issued> tokens;
    int logins = 0;
    int closes = 0;
    int64_t serial = 0;
    std::string retro_client_uri;
    std::set<std::string> omitted_claims;

    std::map<std::string, TradeContractorOrder> contractor_orders;
    std::map<std::string, std::vector<Produced>> produced;
    std::map<std::string, std::vector<Shipped>> shipped;
    std::map<std::string, Value> orders;
    std::vector<Value> search_rows;
    std::vector<Value> purchase_heads;
    std::vector<TradeFile> files;
    std::vector<std::pair<std::string, Value>> register_parties;
    std::vector<std::pair<std::string, Value>> retro_parties;
    std::map<std::string, Value> seller_lists;
    std::map<std::string, Value> buyer_lists;
    std::vector<Value> retro_price_lists;
    Value assortment_codebook;

    Value codebook;
    bool older_codebook = false;
    Value transport_codebook;
    std::map<int64_t, Value> price_lists;
    std::map<std::string, Value> tickets;
    std::map<std::string, Value> ticket_details;
    std::map<std::string, Value> wreck_lists;

    std::map<std::string, Value> service_orders;
    std::map<std::string, int64_t> service_order_nums;
    std::map<std::string, ValueList> service_order_rows;
    std::map<std::string, Value> full_contractor_orders;
    std::map<std::string, std::vector<std::string>> flags;
    int contractor_orders_created = 0;
    std::map<std::string, Value> purchase_orders;
    int purchase_orders_created = 0;
    int lines_created = 0;
    int service_orders_created = 0;
    std::map<std::string, std::vector<Value>> supply_points;
    std::map<std::string, Value> local_locations;
    std::map<std::string, Value> volume_delivered;
    std::vector<std::string> marked_delivered;
    std::map<std::string, Value> retro_answers;
  };

  void AddAuthRoutes();
  void AddProductionRoutes();
  void AddReferenceRoutes();
  void AddFileRoutes();
  void AddRegisterRoutes();
  void AddOrderRoutes();
  void AddPurchaseRoutes();

  // Routes "/vhx/..." under both spellings.
  void RetroRoute(std::string_view method, std::string_view path, HttpServer::RouteHandler handler);

  // The route runs only for a bearer this server issued for the path, and learns whose it is.
  using AuthedHandler = std::function<http::Response(const Call&, const TradeUser&)>;
  HttpServer::RouteHandler Authed(AuthedHandler handler);

  http::Response Login(const Call& call);
  http::Response RetroToken(const Call& call);
  std::string Now() const;

  const Clock& clock_;
  task::Guarded<State> state_;
  HttpServer server_;
};

}  // namespace ovra::standin
