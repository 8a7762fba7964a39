#include "rireroro/codebooks/codebooks.h"

#include <cmath>

#include "base/log/log.h"
#include "base/task/guarded.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/value/json.h"
#include "base/value/number.h"
#include "rireroro/production/production.h"

namespace ovra::rireroro {
namespace {

// The older interface's keys of the code book, and the current ones.
constexpr std::pair<std::string_view, std::string_view> kOlderKeys[] = {
    {"Countrys", "Countries"},
    {"Countys", "Counties"},
    {"Municipalitys", "Municipalities"},
    {"Currencys", "Currencies"},
    {"MeasuringPartys", "MeasuringParties"},
};

constexpr std::string_view kMeasurementMethods = R"([
  {
    "Key": 1,
    "Value": "Stokkmålt",
    "Inactive": false
  },
  {
    "Key": 2,
    "Value": "KontrMålin",
    "Inactive": false
  },
  {
    "Key": 3,
    "Value": "Valgfri",
    "Inactive": false
  },
  {
    "Key": 5,
    "Value": "Rotmålt",
    "Inactive": false
  },
  {
    "Key": 6,
    "Value": "Vektmålt",
    "Inactive": false
  },
  {
    "Key": 7,
    "Value": "LF-målt",
    "Inactive": false
  },
  {
    "Key": 8,
    "Value": "Løsmålt",
    "Inactive": false
  },
  {
    "Key": 9,
    "Value": "FMB-målt",
    "Inactive": false
  }
])";

constexpr std::string_view kMeasuringPoints = R"([
  {
    "Key": 0,
    "Value": "I skog",
    "Inactive": false
  },
  {
    "Key": 1,
    "Value": "Offentlig veg",
    "Inactive": false
  },
  {
    "Key": 2,
    "Value": "Gardsveg",
    "Inactive": false
  },
  {
    "Key": 3,
    "Value": "Skogsbilv.",
    "Inactive": false
  },
  {
    "Key": 4,
    "Value": "Vinterb.v.",
    "Inactive": false
  },
  {
    "Key": 5,
    "Value": "Terminal",
    "Inactive": false
  },
  {
    "Key": 6,
    "Value": "Kjøpers t.",
    "Inactive": false
  },
  {
    "Key": 7,
    "Value": "Jernbane",
    "Inactive": false
  },
  {
    "Key": 8,
    "Value": "Vassdrag",
    "Inactive": false
  },
  {
    "Key": 9,
    "Value": "Sjø",
    "Inactive": false
  }
])";

template <class T>
using Kept = task::Guarded<std::optional<WithJson<std::shared_ptr<const T>>>>;

// Each is set once, by the first read that succeeds, and then never changed.
template <class T>
Kept<T>& KeptBook() {
  static auto* const kept = new Kept<T>;
  return *kept;
}

template <class T>
WithJson<std::shared_ptr<const T>> Keep(WithJson<std::shared_ptr<const T>> read) {
  auto kept = KeptBook<T>().Lock();
  if (!kept->has_value()) *kept = std::move(read);
  return **kept;
}

// The code book from an answer in either spelling, and its JSON in the current one.
Result<WithJson<std::shared_ptr<const SDCodeBook>>> FromAnswer(std::string body) {
  ASSIGN_OR_RETURN(Value decoded, ParseJson(body));
  auto book = std::make_shared<SDCodeBook>();
  if (!decoded.Get("Countries").IsNull()) {
    log::Debug("Codebook: Using new apis without typos");
    RETURN_IF_ERROR(ReadJson(body, *book));
    return WithJson<std::shared_ptr<const SDCodeBook>>{std::move(book), std::move(body)};
  }
  log::Debug("Codebook: Handle old api with typos");
  if (ValueMap* map = decoded.IfMap()) {
    for (const auto& [older, current] : kOlderKeys) {
      if (auto found = map->find(older); found != map->end()) {
        Value moved = std::move(found->second);
        map->erase(found);
        (*map)[std::string(current)] = std::move(moved);
      }
    }
  }
  ASSIGN_OR_RETURN(const std::string renamed, ToJson(decoded));
  RETURN_IF_ERROR(ReadJson(renamed, *book));
  ASSIGN_OR_RETURN(std::string json, ToJson(*book));
  return WithJson<std::shared_ptr<const SDCodeBook>>{std::move(book), std::move(json)};
}

// A book is kept for the life of the process, so an answer without one, empty or null, which
// would read as a book of empty lists, is a failure that keeps nothing.
// So is an object that carries none of the book's lists in either spelling ("{}", a message). The
// lists are looked for as the reader takes them: the current names in any case, the older ones as
// they are written.
template <class T>
Status RequireBook(const Reply& reply, std::string_view url) {
  const std::string_view body = reply.answer ? std::string_view(reply.answer->Body) : "";
  const std::string request = text::Concat({"GET ", url});
  RETURN_IF_ERROR(RequireRecord(body, request));
  ASSIGN_OR_RETURN(const Value decoded, ParseJson(body));
  const ValueMap* answered = decoded.IfMap();
  if (answered == nullptr) return {};  // read as the record, whose reader says what it is
  const Value blank = ToValue(T{});
  for (const auto& [key, unused] : *blank.IfMap()) {
    if (key == "ReadFromRegister") continue;
    for (const auto& [name, unused_value] : *answered) {
      if (text::EqualFold(name, key)) return {};
    }
  }
  for (const auto& [older, current] : kOlderKeys) {
    if (answered->contains(older)) return {};
  }
  // Answered as an empty answer is: the trade system gave no book.
  return RequireRecord("", request);
}

std::string Rounded(double value) { return Sprintf("%.2f", std::round(value * 100) / 100); }

std::string Tick(bool flag) { return flag ? "✔" : ""; }

template <class T>
Result<WithAnswer<T>> ReadWithAnswer(const Client& client, std::string_view url,
                                     const OptParms& parms) {
  WithAnswer<T> read;
  Reply reply = client.Unmarshal(url, read.value, parms);
  RETURN_IF_ERROR(reply.status());
  if (reply.answer) read.answer = *std::move(reply.answer);
  return read;
}

}  // namespace

Result<WithJson<std::shared_ptr<const SDCodeBook>>> GetCodeBookJson(const Client& client) {
  if (auto kept = KeptBook<SDCodeBook>().Load()) return *std::move(kept);
  ASSIGN_OR_RETURN(const std::string root, client.GetRetroRootUrl());
  const std::string url = root + "/vhx/api/v2/Register/GetCodebook?forceRefresh=true";
  const Reply reply = client.UnmarshalCacheThenWeb(url, std::nullopt);
  RETURN_IF_ERROR(reply.status());
  RETURN_IF_ERROR(RequireBook<SDCodeBook>(reply, url));
  ASSIGN_OR_RETURN(auto read, FromAnswer(reply.answer->Body));
  return Keep<SDCodeBook>(std::move(read));
}

Result<WithJson<std::shared_ptr<const SDCodebookTransport>>> GetCodebookTransport(
    const Client& client) {
  if (auto kept = KeptBook<SDCodebookTransport>().Load()) return *std::move(kept);
  ASSIGN_OR_RETURN(const std::string root, client.GetRetroRootUrl());
  auto book = std::make_shared<SDCodebookTransport>();
  const std::string url = root + "/vhx/api/v1/Register/GetCodebookTransport?forceRefresh=true";
  const Reply reply = client.UnmarshalCacheThenWeb(url, *book);
  RETURN_IF_ERROR(reply.status());
  RETURN_IF_ERROR(RequireBook<SDCodebookTransport>(reply, url));
  return Keep<SDCodebookTransport>({std::move(book), reply.answer->Body});
}

std::optional<std::string> MuniNameFor(const SDCodeBook& book, std::optional<int64_t> muni_num) {
  if (!muni_num) return std::nullopt;
  for (const SDIntKV& municipality : book.Municipalities) {
    if (municipality.Key == *muni_num) {
      log::Debugf("Sat muni name to %v for %v", municipality.Value, *muni_num);
      return municipality.Value;
    }
  }
  return std::nullopt;
}

Result<WithJson<std::vector<SDIntKV>>> GetMeasurementMethods() {
  ASSIGN_OR_RETURN(auto list, ParseJson<std::vector<SDIntKV>>(kMeasurementMethods));
  return WithJson<std::vector<SDIntKV>>{std::move(list), std::string(kMeasurementMethods)};
}

Result<WithJson<std::vector<SDIntKV>>> GetMeasuringPoints() {
  ASSIGN_OR_RETURN(auto list, ParseJson<std::vector<SDIntKV>>(kMeasuringPoints));
  return WithJson<std::vector<SDIntKV>>{std::move(list), std::string(kMeasuringPoints)};
}

Result<tradeclient::KeyFiguresAnswer> KeyFigures(const Client& client,
                                                 std::string_view contractor_order_id,
                                                 const OptParms& parms) {
  const std::string url = client.EndpointPath(text::Concat(
      {"/api/v2.0-beta/rest/KeyFigures?orderId=", contractor_order_id, "&orderType=CONTRACTOR"}));
  ASSIGN_OR_RETURN(auto read, ReadWithAnswer<SDKeyFiguresResponse>(client, url, parms));
  return tradeclient::KeyFiguresAnswer{std::move(read.answer), std::move(read.value)};
}

Result<std::string> KeyFiguresVMJSON(const tradeclient::KeyFiguresVMJSONInput& source,
                                     std::string_view contractor_order_id, bool include_produced,
                                     const OptParms& parms) {
  ASSIGN_OR_RETURN(const tradeclient::KeyFiguresAnswer read,
                   source.KeyFigures(contractor_order_id, parms));
  const SDKeyFiguresResponse& figures = read.figures;
  KeyFiguresVM table{.Title = figures.ForestOwnerName + " " + figures.OwnershipMark,
                     .Updated = read.answer.Updated};
  table.Values.push_back({"Sortiment", "Kontrahert volum", "Produsert volum", "Framkjørt volum",
                          "Transportert volum", "Innmålt volum", "Innmålt uten vrak",
                          "Hogstmaskin ferdig", "Alt framkjørt", "Umålt lager",
                          "Ferdig transportert"});
  int64_t contracted = 0, produced = 0, shipped = 0, delivered = 0;
  double measured = 0, measured_ex_wreck = 0;
  for (const SDKeyFiguresLine& line : figures.Lines) {
    table.Values.push_back(
        {Sprintf("%d - %v", line.AssortmentNum, line.AssortmentName),
         Sprintf("%d", line.ContractedVolume), Sprintf("%d", line.ProducedVolume),
         Sprintf("%d", line.ShippedToRoadVolume), Sprintf("%d", line.DeliveredVolume),
         Rounded(line.MeasuredVolume), Rounded(line.MeasuredExWreckVolume),
         Tick(line.EverythingProduced), Tick(line.EverythingDeliveredToRoad),
         Tick(line.UnmeasuredStock), Tick(line.TransportationComplete)});
    // The volumes are the trade system's: a sum out of range stops at the end instead of wrapping.
    contracted = SaturatingAdd(contracted, line.ContractedVolume);
    produced = SaturatingAdd(produced, line.ProducedVolume);
    shipped = SaturatingAdd(shipped, line.ShippedToRoadVolume);
    delivered = SaturatingAdd(delivered, line.DeliveredVolume);
    measured += line.MeasuredVolume;
    measured_ex_wreck += line.MeasuredExWreckVolume;
  }
  table.Values.push_back({"Sum", Sprintf("%d", contracted), Sprintf("%d", produced),
                          Sprintf("%d", shipped), Sprintf("%d", delivered), Rounded(measured),
                          Rounded(measured_ex_wreck), "", "", "", ""});

  if (include_produced) {
    const auto totals = source.GetProducedMessages(contractor_order_id, parms);
    if (!totals) {
      log::Warnf("Unable to include produced without order lines: %v", totals.error());
    } else {
      for (const SDTotalProducedMessage& total : totals->value) {
        if (total.OrderLineExists) continue;
        std::vector<std::string> row(11);
        row[0] = Sprintf("* %v - %v", total.AssortmentNum, total.AssortmentName);
        row[2] = Rounded(total.TotalVolume);
        table.Values.push_back(std::move(row));
      }
    }
  }
  return ToJson(table);
}

Result<std::string> KeyFiguresVMJSON(const Client& client, std::string_view contractor_order_id,
                                     bool include_produced, const OptParms& parms) {
  return KeyFiguresVMJSON(ClientKeyFigures(client), contractor_order_id, include_produced, parms);
}

Result<tradeclient::Fetched<SDTotalProducedMessages>> ClientKeyFigures::GetProducedMessages(
    std::string_view order_id, const OptParms& parms) const {
  return rireroro::GetProducedMessages(client_, order_id, parms);
}

Result<tradeclient::KeyFiguresAnswer> ClientKeyFigures::KeyFigures(std::string_view order_id,
                                                                   const OptParms& parms) const {
  return rireroro::KeyFigures(client_, order_id, parms);
}

Result<WithAnswer<std::vector<SDWMeasurementTicketsResponse>>> MeasuringTickets(
    const Client& client, std::string_view order_id, const OptParms& parms) {
  return ReadWithAnswer<std::vector<SDWMeasurementTicketsResponse>>(
      client,
      client.EndpointPath(
          text::Concat({"/api/v1.1/rest/MeasuringTicket/Receipts/Order/", order_id})),
      parms);
}

Result<WithAnswer<SDWMeasurementTicketDetailResponse>> MeasuringTicketDetail(
    const Client& client, std::string_view order_id, std::string_view ticket_id,
    const OptParms& parms) {
  return ReadWithAnswer<SDWMeasurementTicketDetailResponse>(
      client,
      client.EndpointPath(text::Concat(
          {"/api/v1.1/rest/MeasuringTicket/Receipts/Order/", order_id, "/Id/", ticket_id})),
      parms);
}

Result<WithJson<SDPriceListDetails>> GetPriceListDetails(const Client& client,
                                                         const PriceListDetailsQuery& query,
                                                         const OptParms& parms) {
  ASSIGN_OR_RETURN(const std::string root, client.GetRetroRootUrl());
  const std::string url = Sprintf(
      "%v/vhx/api/v1/vsys/PriceListDetails?orderType=%v&priceListNum=%v&buyerVsysNum=%v"
      "&sellerVsysNum=%v&deliveryTypeNum=%v&forestOwnerAgreement=%v&currencyCode=NOK",
      root, query.order_type, query.price_list_num, query.buyer_vsys_num, query.seller_vsys_num,
      query.delivery_type_num, query.forest_owner_agreement);
  WithJson<SDPriceListDetails> details;
  Reply reply = client.Unmarshal(url, details.value, parms);
  RETURN_IF_ERROR(reply.status());
  if (reply.answer) details.json = std::move(reply.answer->Body);
  return details;
}

}  // namespace ovra::rireroro
