/*
 * Serialises the configuration first and translates the finished JSON afterwards, so one pass over
 * the document reaches the markers in its texts.
 */
#include "devadav/texts/config_json.h"

#include "base/log/log.h"
#include "base/value/json.h"
#include "devadav/texts/translate.h"

namespace ovra::apptexts {

std::string DevadavCoreDevConfigJSON(const appdoc::Config& config) {
  log::Debug("DevadavCoreDevConfigJSON: marshal start");
  const auto json = ToJson(config);
  // A NaN has no JSON form, so one such number empties the whole answer.
  if (!json) {
    log::Errorf("DevadavCoreDevConfigJSON: marshal failed: %v", json.error());
    return "";
  }
  log::Debugf("DevadavCoreDevConfigJSON: marshal ok (%d bytes), translate start", json->size());
  std::string translated = translateJsonTexts(*json);
  log::Debugf("DevadavCoreDevConfigJSON: translate ok (%d bytes)", translated.size());
  return translated;
}

}  // namespace ovra::apptexts
