/*
 * Maps free text to an environment and an environment to its short internal name.
 */
#include "auth/tradeendpoints/environment.h"

namespace ovra::tradeendpoints {

std::string SDEnvironment::ToInternal() const {
  if (text_ == kProduction) return "";
  if (text_ == kDevelopment) return "dev";
  if (text_ == kTest) return "tst";
  return "stg";
}

SDEnvironment SdEnv(std::string_view text) {
  // The first match wins: "utv-test" also contains "test" but gives kDevelopment, because this
  // line comes first.
  if (text.contains("utv") || text.contains("dev")) return SDEnvironment(kDevelopment);
  if (text.contains("tst") || text.contains("test")) return SDEnvironment(kTest);
  if (text.contains("stg") || text.contains("staging")) return SDEnvironment(kStaging);
  return SDEnvironment(kProduction);
}

}  // namespace ovra::tradeendpoints
