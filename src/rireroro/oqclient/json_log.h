// Records written to the DEBUG log as JSON under a title. Private to this module.
#pragma once

#include <string_view>

#include "base/log/log.h"
#include "base/value/json.h"

namespace ovra::oqclient {

template <class T>
void DumpJSON(std::string_view title, const T& value) {
  const Result<std::string> json = ToJson(value);
  if (!json) {
    log::Warnf("Unable to dump json of %v %v: %v", title, "", json.error());
    return;
  }
  log::Debugf("%v %v", title, *json);
}

}  // namespace ovra::oqclient
