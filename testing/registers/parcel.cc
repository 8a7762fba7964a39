/*
 * Writes a square parcel as an ArcGIS feature and decides whether a query selects it. Selection
 * tests the query's point against the square first, and only a parcel that passes has its
 * attributes held against the "where" text.
 */
#include "testing/registers/parcel.h"

#include <re2/re2.h>

#include "base/text/parse.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/value/json.h"

namespace ovra::standin {
namespace {

Result<bool> MeetsConditions(const Value& attributes, const std::string& where) {
  static const RE2 kCondition(
      R"((?i)\s*(\w+)\s*(=|like)\s*(?:'((?:[^']|'')*)'|(\d+))\s*(?:and\s|$))");
  // A condition that fails does not end the loop, so a syntax error later in the text is still
  // reported. An empty text has no conditions and is met.
  bool meets_all = true;
  for (re2::StringPiece rest = where; !rest.empty();) {
    std::string name, comparison, quoted, number;
    // Each round takes one condition and the "and" after it off the front of the text. From
    // "gardsnr=12 and eiernavn like 'Ola%'" the first gives the number 12, the second the quoted
    // text Ola%. The group that did not match is left empty, which tells the two kinds apart.
    if (!RE2::Consume(&rest, kCondition, &name, &comparison, &quoted, &number)) {
      return Errorf("Unable to complete operation.");
    }
    const Value& actual = attributes.Get(name);
    // Within quotes, a doubled quote stands for one: 'O''Hara' becomes O'Hara.
    const std::string wanted = text::ReplaceAll(quoted, "''", "'");
    if (!number.empty()) {
      meets_all &= actual.Number() == text::ParseDouble(number).value_or(-1);
    } else if (comparison == "=") {
      meets_all &= actual.AsText() == wanted;
    } else {
      meets_all &= actual.AsText().starts_with(text::TrimSuffix(wanted, "%"));
    }
  }
  return meets_all;
}

}  // namespace

Value Parcel::ToFeature() const {
  // The ring runs clockwise, as ArcGIS has its outer rings, and ends where it began. With x and y
  // 0 and side 100 it is (0,0), (0,100), (100,100), (100,0), (0,0).
  const ValueList ring = {ValueList{x, y}, ValueList{x, y + side}, ValueList{x + side, y + side},
                          ValueList{x + side, y}, ValueList{x, y}};
  return ValueMap{{"attributes", attributes},
                  {"geometry", ValueMap{{"rings", ValueList(1, Value(ring))}}}};
}

Value Parcel::ToFeature(const http::Query& query) const {
  Value feature = ToFeature();
  const std::string fields = query.Get("outFields");
  if (fields.empty() || fields == "*") return feature;
  ValueMap asked;
  for (const std::string& name : text::Split(fields, ",")) {
    for (const auto& [key, value] : attributes) {
      // Letter case is ignored in the match, but the answer keeps the attribute's own spelling. A
      // name that no attribute has is left out without an error.
      if (text::EqualFoldAscii(key, name)) asked.insert_or_assign(key, value);
    }
  }
  return ValueMap{{"attributes", std::move(asked)}, {"geometry", feature.Get("geometry")}};
}

Result<bool> Parcel::IsSelectedBy(const http::Query& query) const {
  if (query.Has("geometry")) {
    ASSIGN_OR_RETURN(const Value point, ParseJson(query.Get("geometry")));
    const double east = point.Get("x").Number().value_or(0) - x;
    const double north = point.Get("y").Number().value_or(0) - y;
    // The edges count as inside, so a point on a border shared by two parcels selects both.
    if (east < 0 || east > side || north < 0 || north > side) return false;
  }
  return MeetsConditions(attributes, query.Get("where"));
}

}  // namespace ovra::standin
