#include "model/featurelayer/symbol.h"

#include "base/value/json.h"

namespace ovra::featurelayer {

std::string UniqueValueInfos::SymbolJson() const {
  return ToJson(CimSymbol ? *CimSymbol : Symbol).value_or("");
}

}  // namespace ovra::featurelayer
