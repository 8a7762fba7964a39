// The shadow fields of a stored purchase order: its additional fields as plain, typed attributes
// of the order's feature, so that indexes, sync filters and other clients of the orders collection
// see them without reading the order's JSON. Pure functions.
#pragma once

#include <optional>
#include <string_view>

#include "base/oqtime/time.h"
#include "base/value/value.h"
#include "rireroro/records/additional_fields.h"

namespace ovra::orderdb {

// By attribute name: a boolean field as its key and "_Boolean" (1 or 0), a date as its key and
// "_Date" (seconds since 1970), objects and lists as their compact JSON, any other value as it
// is. Null values and keys that begin with "_" give nothing. A key of the old prefix "forwarded"
// is also copied under "forwardNotice", unless that key is there already. None for no fields.
std::optional<ValueMap> ExtractShadowFieldsMap(
    const std::optional<rireroro::AdditionalFields>& fields);

// RFC 3339; or date and time without a zone, in UTC; or a date alone, at midnight UTC.
std::optional<Time> parseShadowDate(std::string_view text);

// The key begins with the prefix, and an upper-case letter follows it.
bool hasLegacyPrefixKey(std::string_view key, std::string_view prefix);

}  // namespace ovra::orderdb
