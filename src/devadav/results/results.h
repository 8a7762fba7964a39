// The records in which an app's operations answer the host: a value, or a failure to show to the
// user. A result has failed exactly when its `Failure` is not empty. Plain values.
//
// Below the operations that answer the host, use Result<T>.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error/error.h"
#include "base/language/language.h"
#include "base/value/record.h"
#include "base/value/ref.h"
#include "schema/wire/wire.h"

namespace ovra::results {

struct PBByteResult {
  std::string Failure;
  std::string Bytes;
};

struct StringResult {
  std::string Success;
  std::string Failure;
};

struct FloatResult {
  double Success = 0;
  std::string Failure;
};

struct BoolResult {
  bool Success = false;
  std::string Failure;
};

struct Strings {
  std::vector<std::string> Values;
  std::string Failure;

  std::string String() const;  // Joined with ",".
  void Add(std::string value) { Values.push_back(std::move(value)); }
  std::string Get(size_t position) const { return position < Count() ? Values[position] : ""; }
  size_t Count() const { return Values.size(); }
};
RECORD(Strings) = {FIELD(Values), FIELD(Failure)};

// A LocalizedError in the current language, which before start-up is Norwegian. Any other error,
// also one that wraps a LocalizedError, gives its own text.
std::string localizedMsgFromErr(const Error& error);

// The bytes, or localizedMsgFromErr(). This alone does not log its failure.
PBByteResult NewByteResult(Result<std::string> bytes);
PBByteResult NewByteResultJSON(ConstRef value);
PBByteResult NewByteResultProto(const wire::Message& message);

// The failure is the error in the current language, which for bytes is English before start-up.
PBByteResult NewByteResultJustErr(const Error& error);
BoolResult NewBoolResultJustErr(const Status& status);

namespace internal {
PBByteResult ByteFailure(std::string failure);
PBByteResult ByteFailure(std::string_view context, const Error& error);
BoolResult BoolFailure(std::string_view context, const Error& error);
StringResult StringFailure(std::string_view context, const Error& error);
}  // namespace internal

template <class... Args>
PBByteResult NewByteResultFailedf(FormatString<Args...> format, const Args&... args) {
  return internal::ByteFailure(Sprintf(format, args...));
}

// In these the failure is "FORMATTED. ERROR".

template <class... Args>
PBByteResult NewByteResultErr(const Error& error, FormatString<Args...> format,
                              const Args&... args) {
  return internal::ByteFailure(Sprintf(format, args...), error);
}

template <class... Args>
PBByteResult NewByteResultLocErr(const Error& error, FormatString<Args...> norwegian,
                                 FormatString<Args...> english, const Args&... args) {
  return NewByteResultErr(error, language::IsNorwegian() ? norwegian : english, args...);
}

template <class... Args>
BoolResult NewBoolResultErr(const Error& error, FormatString<Args...> format, const Args&... args) {
  return internal::BoolFailure(Sprintf(format, args...), error);
}

// The error is not localized.
template <class... Args>
StringResult NewStringResultErr(const Error& error, FormatString<Args...> format,
                                const Args&... args) {
  return internal::StringFailure(Sprintf(format, args...), error);
}

}  // namespace ovra::results
