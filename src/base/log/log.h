// The process-wide logger. Every function here may be called from any thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error/error.h"
#include "base/format/format.h"

namespace ovra::log {

enum class Level { kDebug, kInfo, kWarn, kError };

// "DEBUG", "INFO", "WARN" or "ERROR".
std::string_view LevelName(Level level);

// Where lines go. Called on the logging thread, from several at once, and under no lock of the
// logger's, so a sink may itself log.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void Write(Level level, std::string_view message) = 0;
};

// Replaces the sink and returns the one before. Null stands for the default, which writes
// everything but DEBUG to standard error.
std::shared_ptr<Sink> SetSink(std::shared_ptr<Sink> sink);

// Every line reaches the sink with each text given to BlankInEveryLine() replaced, and cut to at
// most kLongestLine bytes, at a character's start: what a caller or a server sent may be any size.
// A cut line ends with "... (skipped N characters)".
void Write(Level level, std::string_view message);

inline constexpr size_t kLongestLine = 2000;

// From now on, `secret` appears in no line: `shown` stands in its place. For a secret that the
// process draws once, such as the loopback servers' capability. `secret` must not be empty.
void BlankInEveryLine(std::string secret, std::string shown);

// Keeps back what this thread logs, and writes it when the outermost Hold ends. Make one before
// taking a lock that is not re-entrant: the sink may be the host's, which may call the library.
class Hold {
 public:
  Hold();
  ~Hold();
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  friend void Write(Level level, std::string_view message);

  std::vector<std::pair<Level, std::string>> lines_;
};

// The plain forms join their values as Sprint does.
template <class... Args>
void Debug(const Args&... args) {
  Write(Level::kDebug, Sprint(args...));
}
template <class... Args>
void Info(const Args&... args) {
  Write(Level::kInfo, Sprint(args...));
}
template <class... Args>
void Warn(const Args&... args) {
  Write(Level::kWarn, Sprint(args...));
}
template <class... Args>
void Error(const Args&... args) {
  Write(Level::kError, Sprint(args...));
}

template <class... Args>
void Debugf(FormatString<Args...> format, const Args&... args) {
  Write(Level::kDebug, Sprintf(format, args...));
}
template <class... Args>
void Infof(FormatString<Args...> format, const Args&... args) {
  Write(Level::kInfo, Sprintf(format, args...));
}
template <class... Args>
void Warnf(FormatString<Args...> format, const Args&... args) {
  Write(Level::kWarn, Sprintf(format, args...));
}
template <class... Args>
void Errorf(FormatString<Args...> format, const Args&... args) {
  Write(Level::kError, Sprintf(format, args...));
}

// Logs the text as a warning and returns it as an error, which wraps the argument of a %w.
template <class... Args>
ovra::Error ErrWarnf(FormatString<Args...> format, const Args&... args) {
  ovra::Error error = ovra::Errorf(format, args...);
  Write(Level::kWarn, error.text());
  return error;
}

// Logs the text as an error and returns it as an error without causes.
template <class... Args>
ovra::Error LogErrorStr(FormatString<Args...> format, const Args&... args) {
  ovra::Error error(Sprintf(format, args...));
  Write(Level::kError, error.text());
  return error;
}

}  // namespace ovra::log
