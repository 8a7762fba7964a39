// The destinations that start-up can give the log. Each set-up replaces the one before, and takes
// every level from DEBUG up.
#pragma once

#include <functional>
#include <memory>
#include <source_location>
#include <string_view>

#include "base/log/log.h"
#include "base/logsink/rotating_file.h"

namespace ovra::log {

// Receives each entry as "LEVEL\tmessage\n". It is called on the logging thread, from several at
// once, and under no lock of the logger's.
class ILogger {
 public:
  virtual ~ILogger() = default;
  virtual void L(std::string_view line) = 0;
};

void SetupCallbackLogger(std::shared_ptr<ILogger> callback,
                         std::source_location where = std::source_location::current());

// Writes "2024-05-17T14:00:00.000+0200\tLEVEL\tmessage\n", in local time. A file that cannot be
// opened, or is refused, is the error, and the sink stays as it was; a later failure to write
// goes to standard error.
Status SetupRotatingFileLoggerCfg(RotationSettings settings, const Clock& clock = SystemClock());

// For development: the same lines on standard error, with the stack after a warning or an error.
void SetupConsoleLogger(const Clock& clock = SystemClock());

// A sink for SetSink that hands `writer` one line of JSON for each entry from `lowest` up, with the
// keys "time", "level" and "msg". Several threads may call `writer` at once.
std::shared_ptr<Sink> jsonFormat(std::function<void(std::string_view line)> writer,
                                 Level lowest = Level::kInfo, const Clock& clock = SystemClock());

}  // namespace ovra::log
