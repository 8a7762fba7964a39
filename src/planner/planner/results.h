// The records in which planner operations answer the host: a payload or a success value beside a
// failure text to show to the user. An empty `Failure` means success. Plain values.
//
// The constructors log as they build: where a constructor is said to log at WARN or ERROR, the line
// is the failure text itself, with the log text of a failure that names what the user typed in its
// place (LogTextOf). Below the operations that answer the host, use Result<T>.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error/error.h"
#include "base/format/format.h"
#include "base/value/record.h"
#include "devadav/results/results.h"
#include "schema/wire/wire.h"

namespace ovra::planner {

struct ByteResult {
  std::string Bytes;  // An encoded message, JSON or a file.
  std::string Failure;
};

// The same records as the application core's, so that results pass between the two unchanged.
using results::BoolResult;
using results::StringResult;
using results::Strings;

struct IntResult {
  int64_t Success = 0;
  std::string Failure;
};

struct FloatResult {
  double Success = 0;
  std::string Failure;
};

struct PriceListResult {
  std::string Description;
  int64_t Num = 0;
  int64_t OwnerNum = 0;
};
RECORD(PriceListResult) = {FIELD(Description), FIELD(Num), FIELD(OwnerNum)};

struct PriceListResults {
  std::optional<std::vector<PriceListResult>> values;
  std::string Failure;

  size_t Count() const { return values ? values->size() : 0; }
  // An empty entry for a position at or beyond Count().
  PriceListResult Get(size_t position) const {
    return position < Count() ? (*values)[position] : PriceListResult{};
  }
};
RECORD(PriceListResults) = {FIELD(values), FIELD(Failure)};

// The bytes, or the error's text without them. Logs nothing.
ByteResult NewByteResult(Result<std::string> bytes);
ByteResult NewByteResultProto(const wire::Message& message);
// The JSON form of a record or a value.
ByteResult NewByteResultJSON(ConstRef value);
// Empty for success; else the error's text, logged at ERROR.
ByteResult NewByteResultJustErr(const Status& status);
// The empty JSON list "[]".
ByteResult NewEmptyByteErrJSON();

BoolResult NewBoolResultJustErr(const Status& status);  // Logs a failure at ERROR.

namespace internal {
ByteResult ByteFailure(std::string failure);                                 // Logged at WARN.
ByteResult ByteFailure(const std::string& message, const Error& error);      // Logged at WARN.
StringResult StringFailure(const std::string& message, const Error& error);  // WARN.
BoolResult BoolFailure(const std::string& message, const Status& status);    // ERROR.
}  // namespace internal

// In these the failure is "MESSAGE. ERROR", where the message is the format filled.

template <class... Args>
ByteResult NewByteResultErr(const Error& error, FormatString<Args...> format, const Args&... args) {
  return internal::ByteFailure(Sprintf(format, args...), error);
}

template <class... Args>
StringResult NewStringResultErr(const Error& error, FormatString<Args...> format,
                                const Args&... args) {
  return internal::StringFailure(Sprintf(format, args...), error);
}

// Success when there is no error.
template <class... Args>
BoolResult NewBoolResultErr(const Status& status, FormatString<Args...> format,
                            const Args&... args) {
  if (status) return {.Success = true};
  return internal::BoolFailure(Sprintf(format, args...), status);
}

// In these the failure is the message alone.

template <class... Args>
ByteResult NewByteResultMsg(FormatString<Args...> format, const Args&... args) {
  return internal::ByteFailure(Sprintf(format, args...));
}

template <class... Args>
StringResult NewStringResultMsg(FormatString<Args...> format, const Args&... args) {
  return {.Failure = Sprintf(format, args...)};
}

template <class... Args>
BoolResult NewBoolResultMsg(FormatString<Args...> format, const Args&... args) {
  return {.Failure = Sprintf(format, args...)};
}

}  // namespace ovra::planner
