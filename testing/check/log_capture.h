// Collects what is logged, for tests of log lines.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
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

  // How many lines so far hold one of `parts`.
  size_t Count(std::initializer_list<std::string_view> parts) const {
    const std::lock_guard lock(lines_->mutex);
    return CountLocked(parts);
  }
  bool Holds(std::string_view part) const { return Count({part}) > 0; }

  // Blocks until `count` lines hold one of `parts`, as what runs in the background logs them, or
  // a minute has passed: the limit only keeps a failing test from hanging.
  void Await(std::initializer_list<std::string_view> parts, size_t count = 1) const {
    std::unique_lock lock(lines_->mutex);
    lines_->written.wait_for(lock, std::chrono::minutes(1),
                             [&] { return CountLocked(parts) >= count; });
  }

 private:
  struct Collector : log::Sink {
    void Write(log::Level level, std::string_view message) override {
      {
        const std::lock_guard lock(mutex);
        lines.push_back(Sprintf("%s %s", log::LevelName(level), message));
      }
      written.notify_all();
    }

    std::mutex mutex;
    std::condition_variable written;
    std::vector<std::string> lines;
  };

  // Needs the collector's lock.
  size_t CountLocked(std::initializer_list<std::string_view> parts) const {
    return static_cast<size_t>(std::ranges::count_if(lines_->lines, [&](const std::string& line) {
      return std::ranges::any_of(parts, [&](std::string_view part) { return line.contains(part); });
    }));
  }

  const std::shared_ptr<Collector> lines_ = std::make_shared<Collector>();
  const std::shared_ptr<log::Sink> previous_;
};

}  // namespace ovra::fixture
