// One operation of a distributed trace. The library has no tracing back end of its own: whoever
// embeds it implements this, and puts it on a context with Context::WithSpan().
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error/error.h"

namespace ovra::trace {

struct Attribute {
  std::string key;
  std::variant<std::string, int64_t> value;

  bool operator==(const Attribute&) const = default;
};

// Several threads may call an implementation at once.
class Span {
 public:
  virtual ~Span() = default;

  virtual void AddEvent(std::string_view name, std::vector<Attribute> attributes) = 0;
  virtual void RecordError(const Error& error) = 0;
};

}  // namespace ovra::trace
