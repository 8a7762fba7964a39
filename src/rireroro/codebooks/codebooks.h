// The trade system's reference data and the read-only reports of an order: the code book and the
// transport code book (each read once and then kept for the life of the process, for every
// client), the fixed lists of measurement methods and measuring points, the key figures of a
// contractor order and the table built from them, measuring tickets, and price-list details.
//
// Free functions over a Client; any thread may call them. A kept code book is published once,
// whole, and never changed: callers get it shared and read-only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/value/record.h"
#include "rireroro/client/client.h"
#include "rireroro/records/codebook.h"
#include "rireroro/records/key_figures.h"
#include "rireroro/records/measuring_tickets.h"
#include "rireroro/records/price_lists.h"
#include "rireroro/tradeclient/answers.h"
#include "rireroro/tradeclient/key_figures_input.h"

namespace ovra::rireroro {

using tradeclient::WithAnswer;
using tradeclient::WithJson;

// The kept book, with its JSON in the current spelling, whichever spelling the trade system used.
Result<WithJson<std::shared_ptr<const SDCodeBook>>> GetCodeBookJson(const Client& client);
Result<WithJson<std::shared_ptr<const SDCodebookTransport>>> GetCodebookTransport(
    const Client& client);

// The name of the municipality with this number; none without a number or a match.
std::optional<std::string> MuniNameFor(const SDCodeBook& book, std::optional<int64_t> muni_num);

// Fixed lists; no request is made.
Result<WithJson<std::vector<SDIntKV>>> GetMeasurementMethods();
Result<WithJson<std::vector<SDIntKV>>> GetMeasuringPoints();

Result<tradeclient::KeyFiguresAnswer> KeyFigures(const Client& client,
                                                 std::string_view contractor_order_id,
                                                 const OptParms& parms = {});

// The key figures as a table: a title, one row of column titles, a row per assortment, a sum
// row, and with `include_produced` a row per produced total whose order line the order lacks.
struct KeyFiguresVM {
  std::string Title;
  std::vector<std::vector<std::string>> Values;
  double Updated = 0;
};
RECORD(KeyFiguresVM) = {FIELD(Title, "title"), FIELD(Values, "values"), FIELD(Updated, "updated")};

// The JSON of the table from any source of key figures; the produced totals failing only leaves
// their rows out.
Result<std::string> KeyFiguresVMJSON(const tradeclient::KeyFiguresVMJSONInput& source,
                                     std::string_view contractor_order_id, bool include_produced,
                                     const OptParms& parms = {});
Result<std::string> KeyFiguresVMJSON(const Client& client, std::string_view contractor_order_id,
                                     bool include_produced, const OptParms& parms = {});

// The client as a source of key figures. It holds the client; threads may share it.
class ClientKeyFigures final : public tradeclient::KeyFiguresVMJSONInput {
 public:
  explicit ClientKeyFigures(const Client& client) : client_(client) {}

  Result<tradeclient::Fetched<SDTotalProducedMessages>> GetProducedMessages(
      std::string_view order_id, const OptParms& parms) const override;
  Result<tradeclient::KeyFiguresAnswer> KeyFigures(std::string_view order_id,
                                                   const OptParms& parms) const override;

 private:
  const Client& client_;
};

Result<WithAnswer<std::vector<SDWMeasurementTicketsResponse>>> MeasuringTickets(
    const Client& client, std::string_view order_id, const OptParms& parms = {});
Result<WithAnswer<SDWMeasurementTicketDetailResponse>> MeasuringTicketDetail(
    const Client& client, std::string_view order_id, std::string_view ticket_id,
    const OptParms& parms = {});

// The details of a price list, always in NOK, with the answer's body.
Result<WithJson<SDPriceListDetails>> GetPriceListDetails(const Client& client,
                                                         const PriceListDetailsQuery& query,
                                                         const OptParms& parms = {});

}  // namespace ovra::rireroro
