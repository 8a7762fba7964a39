// What the trade clients answer beside a decoded record. Plain values.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "base/cache/request_handler.h"
#include "base/error/error.h"
#include "base/error/kinds.h"
#include "rireroro/records/contractor_orders.h"
#include "rireroro/records/key_figures.h"

namespace ovra::tradeclient {

// A decoded answer and the time of the proxy's copy of it, in seconds since 1970.
template <class T>
struct Fetched {
  T value;
  double Updated = 0;
};

// A contractor order and the body it was read from.
struct ContractorOrderWithBody {
  rireroro::SDContractorOrder order;
  std::string body;
};

// The contractor orders of a purchase head, and their bodies as one JSON list.
struct ContractorOrdersWithBody {
  rireroro::SDContractorOrders orders;
  std::string body;
};

// A decoded answer and the body it came in, byte for byte.
template <class T>
struct WithRaw {
  T value;
  std::string raw;
};
template <class T>
struct WithBody {
  T value;
  std::string body;
};

// A decoded record, or list, with the JSON it is held as.
template <class T>
struct WithJson {
  T value;
  std::string json;
};

// A decoded answer with the proxy's answer it came in.
template <class T>
struct WithAnswer {
  cache::CacheServerResponse answer;
  T value;
};

// A list with the answer's HTTP status beside the error: 0 when no request could be made.
template <class T>
struct WithStatus {
  T value;
  int status = 0;
  std::optional<Error> error;
};

// What an implementation answers for an operation of its set that it does not offer.
inline Error NotAvailable(std::string_view operation) {
  return Errorf("not available: %v", operation);
}

// The trade system has no such thing: it answered 404. Every client answers it as an error of
// this kind, which callers test with IsNotFound(), never by its text. It is also an EmptyResult,
// a lookup that found nothing.
inline constexpr Sentinel kNotFound{"not found"};
inline Error NewNotFound(std::string text) {
  Error empty = NewEmptyResult(text);
  return Error(kNotFound, std::move(text), {std::move(empty)});
}
inline bool IsNotFound(const Error& error) { return error.Is(kNotFound); }

struct KeyFiguresAnswer {
  cache::CacheServerResponse answer;
  rireroro::SDKeyFiguresResponse figures;
};

}  // namespace ovra::tradeclient
