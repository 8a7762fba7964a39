// A configured map search together with what the user filled in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/value/record.h"
#include "schema/json/message_json.h"
#include "schema/messages/messages.h"

namespace ovra::mapsearch {

// A key is the title of a field. Entries without a field or a value are passed over.
struct MapSearchInput {
  pb::ConfigSearch Search;
  std::vector<pb::PBMapSearchFieldValue> Values;

  // The key's first entry as text, by its field's type; "" when there is none.
  std::string StringValueForKey(std::string_view key) const;

  // The key's first integer that is not 0, else 0.
  int64_t IntValueForKey(std::string_view key) const;
};
RECORD(MapSearchInput) = {FIELD(Search, "search"), FIELD(Values, "values")};

}  // namespace ovra::mapsearch
