// The number of a Norwegian property.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/value/record.h"

namespace ovra::model {

struct GBNR {
  std::string Knr;             // Municipality.
  int64_t Gnr = 0;             // Farm.
  int64_t Bnr = 0;             // Holding.
  std::optional<int64_t> Fnr;  // Leasehold.

  // "3001-12-5", or "3001-12-5-2" with a leasehold.
  std::string String() const;
  bool IsValid() const { return !Knr.empty() && Gnr != 0; }
  bool operator==(const GBNR&) const = default;
};
RECORD(GBNR) = {FIELD(Knr), FIELD(Gnr), FIELD(Bnr), FIELD(Fnr)};

}  // namespace ovra::model
