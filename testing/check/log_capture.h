// Collects what is logged, for tests of log lines.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/log/log.h"

namespace ovra::fixture {

// Takes the place of the log sink while it lives. Threads may log meanwhile.
class LogCapture {
 public:
  LogCapture() : previous_(log::SetSink(lines_)) {}
  ~LogCapture() { log::SetSink(previous_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // The lines so far, each as "LEVEL message".
  std::vector<std::string> Lines() const {
    const std::lock_guard lock(lines_->mutex);
    return lines_->lines;
  }

  // The same as one text.
  std::string Text() const {
    std::string text;
    for (const std::string& line : Lines()) text += line + '\n';
    return text;
  }

 private:
  struct Collector : log::Sink {
    void Write(log::Level level, std::string_view message) override {
      const std::lock_guard lock(mutex);
      lines.push_back(Sprintf("%s %s", log::LevelName(level), message));
    }

    std::mutex mutex;
    std::vector<std::string> lines;
  };

  const std::shared_ptr<Collector> lines_ = std::make_shared<Collector>();
  const std::shared_ptr<log::Sink> previous_;
};

}  // namespace ovra::fixture
