// Readies data for report templates, which cannot compute: it adds the derived keys that they show.
#pragma once

#include <string>
#include <vector>

#include "base/error/error.h"
#include "base/value/ref.h"
#include "base/value/value.h"

namespace ovra {

struct ReportifyOptions {
  bool NoRounding = false;
  bool ParseDecimals = false;
};

// Visits each entry, of key K, that the map has at the start:
//
//   null            becomes ""
//   bool            becomes "Ja" or "Nei"
//   text            adds K_lower; K_TF for "Ja"; K_email where K ends in "By"; and with
//                   ParseDecimals, K_float and K_fmt where K ends like "_Decimal2"
//   number          where K ends in "_Boolean", 1 becomes "Ja" and adds K_TF, and 0 becomes "Nei"
//   other double    adds K_day (in the zone dates are shown in) where K ends in "_Date", else
//                   K_rounded, K_rounded1 and K_rounded2
//   map             is treated likewise, without the options
//   list of maps    is treated likewise, with the options
void Reportify(ValueMap& map, ReportifyOptions options = {});

// StructToMap() or StructToArrMap(), and then Reportify().
Result<ValueMap> ReportifyObj(ConstRef source, ReportifyOptions options = {});
Result<std::vector<ValueMap>> ReportifyObjArr(ConstRef source, ReportifyOptions options = {});

// The printed form, but "" for null and six decimals for a double.
std::string PrettyString(const Value& value);

// True for null, the number 0 and a blank text. False for everything else, `false` included.
bool NilOrNothing(const Value& value);

}  // namespace ovra
