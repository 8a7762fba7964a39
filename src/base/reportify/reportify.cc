/*
 * Walks a value map once, rewriting nulls, booleans and flags in place and turning texts and
 * doubles into extra entries under suffixed keys. The helpers collect those extras in a separate
 * map that is merged in after the loop, so the loop never changes the map's size while iterating
 * and never visits a derived key. Lists and nested maps recurse through the same walk. The object
 * variants convert their source to maps first and pass on the error if that fails.
 */
#include "base/reportify/reportify.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/log/log.h"
#include "base/oqtime/device_location.h"
#include "base/oqtime/layout.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/value/json_util.h"

namespace ovra {
namespace {

constexpr std::string_view kYes = "Ja";
constexpr std::string_view kNo = "Nei";

// Each of these puts the keys that it derives from one entry into `added`.
void DeriveFromDecimal(const std::string& key, const std::string& decimal, ValueMap& added) {
  // Cuts at the last underscore: "a_Decimal2" leaves "Decimal2", while "a_Decimal_x" leaves "x"
  // and is skipped.
  const text::CutResult parts = text::CutLast(key, "_");
  if (!parts.found || !parts.after.starts_with("Decimal")) return;
  const auto number = text::ParseFiniteDouble(text::ReplaceAll(decimal, ",", "."));
  if (!number) return;
  added[key + "_float"] = *number;
  // The key's last character is the number of decimals: "a_Decimal2" formats 1234.5 with "%.2f" as
  // "1234.50". A 0 or a non-digit leaves only the _float key.
  if (const char decimals = key.back(); decimals >= '1' && decimals <= '9') {
    added[key + "_fmt"] = Sprintf(RuntimeFormat{std::string("%.") + decimals + 'f'}, *number);
  }
}

void DeriveFromText(const std::string& key, const std::string& content, ReportifyOptions options,
                    ValueMap& added) {
  // A client id is the user's e-mail address and two further parts.
  if (key.ends_with("By") && text::Count(content, "_") >= 2) {
    // Cutting twice from the end keeps underscores inside the address: "a_B_c_d" becomes "a_B_c"
    // and then "a_B". The count above ensures that both cuts find one.
    added[key + "_email"] = text::CutLast(text::CutLast(content, "_").before, "_").before;
  }
  if (options.ParseDecimals) DeriveFromDecimal(key, content, added);
  if (!key.ends_with("_lower")) added[key + "_lower"] = text::ToLower(content);
  if (content == kYes) added[key + "_TF"] = true;
}

void DeriveFromDouble(const std::string& key, double number, ReportifyOptions options,
                      ValueMap& added) {
  if (key.ends_with("_Date")) {
    // The day the user sees: in the zone that the host reported, where the system knows none.
    added[key + "_day"] =
        oqtime::Format(oqtime::TimeFromEpochD(number), oqtime::kDateOnly, oqtime::DeviceLocation());
  } else if (!options.NoRounding) {
    // std::round takes halves away from zero, so 2.5 gives "3" where "%.0f" alone would give "2".
    // Adding 0.0 turns the -0.0 that -0.346 rounds to into 0.0.
    added[key + "_rounded"] = Sprintf("%.0f", std::round(number) + 0.0);  // Never "-0".
    added[key + "_rounded1"] = Sprintf("%.1f", number);
    added[key + "_rounded2"] = Sprintf("%.2f", number);
  }
}

// Numbers other than 0 and 1 stay as they are. The caller has already chosen its case by the old
// kind, so the new "Ja" gets no _lower key.
void ReportifyFlag(const std::string& key, Value& value, ValueMap& added) {
  if (value.Number() == 1.0) {
    value = kYes;
    added[key + "_TF"] = true;
  } else if (value.Number() == 0.0) {
    value = kNo;
  }
}

// A list as the log shows it: its elements may hold names and addresses, so its kind and size.
std::string KindAndSize(const Value& value) {
  if (const ValueList* list = value.IfList()) return Sprintf("%T of %d", value, list->size());
  if (const Bytes* bytes = value.IfBytes()) {
    return Sprintf("%T of %d", value, bytes->data.size());
  }
  return Sprintf("%T", value);
}

void ReportifyList(const std::string& key, Value& value, ReportifyOptions options) {
  ValueList* list = value.IfList();
  // An empty list passes this test too, and so is left alone without a log line. Other lists and
  // bytes are converted as a whole, and keep their value if that fails.
  if (list != nullptr && std::ranges::all_of(*list, [](const Value& v) { return v.IfMap(); })) {
    for (Value& element : *list) Reportify(*element.IfMap(), options);
  } else if (const auto maps = ReportifyObjArr(value, options)) {
    value = ValueList(maps->begin(), maps->end());
  } else {
    log::Infof("Unable to reportify %T: %v (key was: %v, value was: %v)", value, maps.error(), key,
               KindAndSize(value));
  }
}

}  // namespace

void Reportify(ValueMap& map, ReportifyOptions options) {
  ValueMap added;
  for (auto& [key, value] : map) {
    switch (value.kind()) {
      case Value::Kind::kNull:
        value = "";
        break;
      case Value::Kind::kBool:
        value = value.AsBool() ? kYes : kNo;
        break;
      case Value::Kind::kInt:
      case Value::Kind::kDouble:
        if (key.ends_with("_Boolean")) {
          ReportifyFlag(key, value, added);
        } else if (const double* number = value.IfDouble()) {
          DeriveFromDouble(key, *number, options, added);
        }
        break;
      case Value::Kind::kText:
        DeriveFromText(key, value.AsText(), options, added);
        break;
      case Value::Kind::kTextList:
        break;
      case Value::Kind::kBytes:
      case Value::Kind::kList:
        ReportifyList(key, value, options);
        break;
      case Value::Kind::kMap:
        // Whatever lies beneath a nested map, lists included, therefore gets the default options
        // as well.
        Reportify(*value.IfMap());
        break;
    }
  }
  // A derived key replaces an entry of the same name that the map already had.
  for (auto& [key, value] : added) map[key] = std::move(value);
}

Result<ValueMap> ReportifyObj(ConstRef source, ReportifyOptions options) {
  ASSIGN_OR_RETURN(ValueMap map, StructToMap(source));
  Reportify(map, options);
  return map;
}

Result<std::vector<ValueMap>> ReportifyObjArr(ConstRef source, ReportifyOptions options) {
  ASSIGN_OR_RETURN(std::vector<ValueMap> maps, StructToArrMap(source));
  for (ValueMap& map : maps) Reportify(map, options);
  return maps;
}

std::string PrettyString(const Value& value) {
  if (value.IsNull()) return "";
  // Only doubles get the fixed decimals: 1.5 gives "1.500000", but the integer 7 gives "7".
  if (const double* number = value.IfDouble()) return Sprintf("%f", *number);
  return value.String();
}

bool NilOrNothing(const Value& value) {
  return value.IsNull() || value.Number() == 0.0 ||
         (value.IfText() != nullptr && text::IsBlank(value.AsText()));
}

}  // namespace ovra
