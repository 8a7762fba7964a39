/*
 * Writes the current stack to the debug log, a label first and then one line per frame.
 */
#include "base/log/call_stack.h"

#include <sstream>
#include <string>

#include "base/log/log.h"
#include "base/stacktrace/stacktrace.h"

namespace ovra::log {

void internal::WriteStackTrace(std::string_view label) {
  constexpr int kMaxFrames = 32;
  Debugf("Stack trace requested by '%v'", label);
  std::istringstream trace(stacktrace::Current());
  std::string function;
  std::string place;
  int frames = 0;
  // A frame takes two lines of the trace, the function and then its indented place, so both must
  // be read for it to count.
  while (frames < kMaxFrames && std::getline(trace, function) &&
         std::getline(trace >> std::ws, place)) {
    Debugf("%s %s", place, function);
    ++frames;
  }
  if (frames == 0) Debug("No stack trace");
}

}  // namespace ovra::log
