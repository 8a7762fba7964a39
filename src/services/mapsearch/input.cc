/*
 * Finds what the user filled in by the title of its field, as text or as a number, and makes the
 * copy of the input that goes to the log. Both lookups walk the entries in order and end in "" or
 * 0, so a caller can't tell a missing key from an empty one.
 */
#include "services/mapsearch/input.h"

#include "base/format/format.h"
#include "services/mapsearch/back_ends.h"

namespace ovra::mapsearch {
namespace {

bool IsFor(const pb::PBMapSearchFieldValue& entry, std::string_view key) {
  return entry.has_field() && entry.has_value() && entry.field().title() == key;
}

}  // namespace

std::string MapSearchInput::StringValueForKey(std::string_view key) const {
  for (const pb::PBMapSearchFieldValue& entry : Values) {
    if (!IsFor(entry, key)) continue;
    const std::string& type = entry.field().type();
    // A number left at 0 comes back as "0", not as "", which SearchOwners allows for when it tests
    // the municipality.
    if (type == "int" || type == "muni") return std::to_string(entry.value().int_());
    if (type == "float") return FormatDecimal(entry.value().float_());
    return entry.value().text();
  }
  return "";
}

int64_t MapSearchInput::IntValueForKey(std::string_view key) const {
  for (const pb::PBMapSearchFieldValue& entry : Values) {
    // A 0 does not end the search: with 0 and then 12 under one title the answer is 12, whereas
    // StringValueForKey stops at the first entry.
    if (IsFor(entry, key) && entry.value().int_() != 0) return entry.value().int_();
  }
  return 0;
}

MapSearchInput ForTheLog(const MapSearchInput& input) {
  MapSearchInput blanked = input;
  // The texts are cleared in the copy, as the search still needs them in the input. Numbers stay.
  for (pb::PBMapSearchFieldValue& entry : blanked.Values) {
    if (entry.has_value()) entry.mutable_value()->clear_text();
  }
  return blanked;
}

}  // namespace ovra::mapsearch
