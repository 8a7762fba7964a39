// What the trade-system client adds to a read that the proxy answers from its copy: opening the
// stored token, the bearer, and the decoding, against the same request handed to the proxy with a
// fixed bearer and decoded alike.
//
//   trade.read_ratio  the time of a read through the client, over that of the bare request
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/value/json.h"
#include "rireroro/production/production.h"
#include "testing/bench/timing.h"
#include "testing/trade_client/trade_client.h"

namespace ovra {
namespace {

constexpr int kReads = 2000;
constexpr int kRounds = 7;

// An order with its parties, about as large as the trade system's.
Value AnOrder() {
  ValueMap party = {{"orgNum", "912345678"},    {"name", "Skogeier Ola Nordmann"},
                    {"address", "Skogveien 1"}, {"zipCode", "1234"},
                    {"city", "Skogby"},         {"countryCode", "NO"},
                    {"vsysNum", 4411},          {"departmentName", "Øst"}};
  return ValueMap{
      {"orderId", "o1"},
      {"orderNum", 4411},
      {"orderTypeName", "Kjøp"},
      {"orderStatusName", "Aktiv"},
      {"sellerPartyId", "p1"},
      {"buyerPartyId", "p2"},
      {"muniNum", 3001},
      {"muniName", "Halden"},
      {"buyerParty", party},
      {"sellerParty", party},
      {"contractorOrder",
       ValueMap{
           {"orderId", "co-1"}, {"serviceOrderId", "so-1"}, {"serviceItemNum", 1}, {"volum", 900}}},
      {"serviceOrder", ValueMap{{"orderId", "so-1"}, {"tradeOrderId", "o1"}}}};
}

template <class Read>
double SecondsFor(const Read& read) {
  return fixture::Seconds([&] {
    for (int i = 0; i < kReads; ++i) read();
  });
}

}  // namespace

void MeasureTradeReads() {
  fixture::TradeClient trade;
  trade.server().http().SetLogging(false);
  trade.server().PutOrder("o1", AnOrder());
  const rireroro::Client& client = trade.client();
  const std::string url = client.GetRootUrl() + "/rest/Order/o1";
  const rireroro::ReqParms parms{.Mode = "CacheThenWeb", .Timeout = 60, .Expiration = 3600};
  // The first read fills the proxy's copy; from then on the trade system is not asked.
  if (!rireroro::GetOrder(client, "o1", parms)) std::abort();

  const auto through_client = [&] {
    if (!rireroro::GetOrder(client, "o1", parms)) std::abort();
  };
  const auto bare = [&] {
    http::Request request{.url = url};
    request.headers.Set("collectionMode", "CacheThenWeb");
    request.headers.Set("Expiration", "3600");
    request.headers.Set("Timeout", "60");
    request.headers.Set("Content-Type", "application/json; charset=utf-8");
    request.headers.Set("Authorization", "Bearer fixed-token");
    const auto answer = trade.proxy().HandleRequest(std::move(request));
    rireroro::SDContractResult order;
    if (!answer || answer->StatusCode != 200 || !ReadJson(answer->Body, order)) std::abort();
  };

  // The two take turns and each keeps its best time, so that a busy machine hurts both alike.
  double client_seconds = 1e9;
  double bare_seconds = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    client_seconds = std::min(client_seconds, SecondsFor(through_client));
    bare_seconds = std::min(bare_seconds, SecondsFor(bare));
  }
  if (trade.server().LoginCount() != 1) std::abort();
  std::printf("trade.client_reads_per_second %.0f\n", kReads / client_seconds);
  std::printf("trade.bare_reads_per_second %.0f\n", kReads / bare_seconds);
  std::printf("trade.read_ratio %.2f\n", client_seconds / bare_seconds);
}

}  // namespace ovra
