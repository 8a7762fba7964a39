// The host's two callbacks behind the library's own interfaces. The adapters hold only the pointer,
// which may be null, and take no lock: they call the host on whatever thread calls them.
#pragma once

#include <string_view>

#include "base/logsink/sinks.h"
#include "schema/events/callbacks.h"
#include "zedavudav.h"

namespace ovra::native_bridge {

// Hands each event to the host as base64.
class EventCallbackAdapter final : public Callbacks {
 public:
  explicit EventCallbackAdapter(ZedavudavEventCallback callback) : callback_(callback) {}

  void Message(std::string_view event) override;

 private:
  const ZedavudavEventCallback callback_;
};

// Hands each line to the host as its level and its message. A line that does not begin with a
// known level and a tab goes whole, as "INFO".
class LogCallbackAdapter final : public log::ILogger {
 public:
  explicit LogCallbackAdapter(ZedavudavLogCallback callback) : callback_(callback) {}

  void L(std::string_view line) override;

 private:
  const ZedavudavLogCallback callback_;
};

}  // namespace ovra::native_bridge
