/*
 * Lets an entry's CIM symbol win over its plain one, either in the text written or in the renderer
 * itself.
 */
#include "model/featurelayer/symbol.h"

#include <utility>

#include "base/value/json.h"

namespace ovra::featurelayer {

std::string UniqueValueInfos::SymbolJson() const {
  return ToJson(CimSymbol ? *CimSymbol : Symbol).value_or("");
}

void PreferCimSymbols(Renderer& renderer) {
  for (UniqueValueInfos& entry : renderer.UniqueValueInfos) {
    // Emptying CimSymbol also keeps its key out of the written JSON.
    if (entry.CimSymbol) entry.Symbol = *std::exchange(entry.CimSymbol, std::nullopt);
  }
}

}  // namespace ovra::featurelayer
