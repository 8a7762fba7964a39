// A named stopwatch that writes how long a step took to the log.

#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/format/format.h"
#include "base/oqtime/clock.h"

namespace ovra::task {

// It starts when it is made and never changes, so threads may share it. Its lines are DEBUG lines;
// a quiet timer writes none.
class Timer {
 public:
  explicit Timer(std::string message, bool quiet = false, const Clock& clock = SystemClock());

  // For a message that costs more to build than the step it times, such as one per request that
  // answers from memory: `message` is called only for a line, and only while the timer lives, so
  // it may refer to what the caller holds. A copy holds the message itself.
  Timer(std::function<std::string()> message, bool quiet, const Clock& clock);
  Timer(const Timer& other);
  Timer& operator=(const Timer&) = delete;

  Duration Elapsed() const { return clock_->Monotonic() - start_; }

  // "MESSAGE took 1.5s", or "MESSAGE SUFFIX took 1.5s".
  std::string InformStr(std::string_view suffix = {}) const;

  void Inform(std::string_view suffix = {}) const;
  void InformIfMoreThan(Duration d) const { InformIfMoreThanMsg(d); }
  void InformIfMoreThanMsg(Duration d, std::string_view suffix = {}) const;

  template <class... Args>
  void Informf(FormatString<Args...> format, const Args&... args) const {
    Inform(Sprintf(format, args...));
  }

  template <class... Args>
  void InformIfMoreThanMsgf(Duration d, FormatString<Args...> format, const Args&... args) const {
    if (Elapsed() > d) Informf(format, args...);
  }

 private:
  std::string Message() const { return build_message_ ? build_message_() : message_; }

  std::string message_;
  std::function<std::string()> build_message_;  // Null once the message is at hand.
  bool quiet_;
  const Clock* clock_;
  Duration start_;
};

inline Timer NewTimer(std::string message, bool quiet = false) {
  return Timer(std::move(message), quiet);
}

template <class... Args>
Timer NewTimerf(FormatString<Args...> format, const Args&... args) {
  return Timer(Sprintf(format, args...));
}

}  // namespace ovra::task
