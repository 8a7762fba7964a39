// The free values that a purchase order carries beside the trade system's fields, and the
// co-signers of the forest-owner contract that one of them lists. Plain values.
#pragma once

#include <string>
#include <string_view>

#include "base/value/record.h"
#include "base/value/value.h"

namespace ovra::rireroro {

// Keys of the additional fields that have a meaning; see rireroro/model for how they are read.
inline constexpr std::string_view kProductiveForestAreaKey = "productiveForestArea";
inline constexpr std::string_view kIsAreaCohesiveProductiveAreaKey = "isAreaCohesiveProductiveArea";
inline constexpr std::string_view kIrreversiblyReregulatedKey = "irreversiblyReregulated";
inline constexpr std::string_view kIsForestOwnerSelfactiveKey = "isForestOwnerSelfactive";
inline constexpr std::string_view kCoSignersKey = "coSigners";

// A JSON object of any values.
using AdditionalFields = ValueMap;

// The field as text: a text as it is, nothing for a missing or null field, any other value in its
// default form.
inline std::string AdditionalFieldText(const AdditionalFields& fields, std::string_view key) {
  const auto found = fields.find(key);
  if (found == fields.end() || found->second.IsNull()) return "";
  if (const std::string* text = found->second.IfText()) return *text;
  return found->second.String();
}

struct CoSigner {
  std::string Email;
  std::string Name;
  std::string Phone;

  bool operator==(const CoSigner&) const = default;
};
RECORD(CoSigner) = {
    FIELD(Email, "email", kOmitEmpty),
    FIELD(Name, "name", kOmitEmpty),
    FIELD(Phone, "phone", kOmitEmpty),
};

}  // namespace ovra::rireroro
