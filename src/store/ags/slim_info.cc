/*
 * Writes the short layer document from a copy, as its renderer is changed first.
 */
#include "store/ags/slim_info.h"

#include "base/value/json.h"

namespace ovra::ags {

Result<std::string> SlimInfo::JSONBytes() const {
  SlimInfo served = *this;
  featurelayer::PreferCimSymbols(served.DrawingInfo.Renderer);
  return ToJson(served);
}

}  // namespace ovra::ags
