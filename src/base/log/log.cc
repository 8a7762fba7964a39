#include "base/log/log.h"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace ovra::log {
namespace {

struct CurrentSink {
  std::mutex mutex;
  std::shared_ptr<Sink> sink;
};

// Never destroyed: threads still log while the process exits.
CurrentSink& Current() {
  static auto* const current = new CurrentSink;
  return *current;
}

thread_local Hold* outermost_hold = nullptr;

void WriteToStandardError(Level level, std::string_view message) {
  constexpr std::string_view kNames[] = {"debug", "info", "warn", "error"};
  if (level == Level::kDebug) return;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string line = Sprintf("%d/%02d/%02d %02d:%02d:%02d %5s %-25s\n", local.tm_year + 1900,
                                   local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                                   local.tm_sec, kNames[std::to_underlying(level)], message);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

std::string_view LevelName(Level level) {
  constexpr std::string_view kNames[] = {"DEBUG", "INFO", "WARN", "ERROR"};
  return kNames[std::to_underlying(level)];
}

std::shared_ptr<Sink> SetSink(std::shared_ptr<Sink> sink) {
  const std::lock_guard lock(Current().mutex);
  return std::exchange(Current().sink, std::move(sink));
}

Hold::Hold() {
  if (outermost_hold == nullptr) outermost_hold = this;
}

Hold::~Hold() {
  if (outermost_hold != this) return;
  outermost_hold = nullptr;
  for (const auto& [level, message] : lines_) Write(level, message);
}

void Write(Level level, std::string_view message) {
  if (outermost_hold != nullptr) {
    outermost_hold->lines_.emplace_back(level, message);
    return;
  }
  std::unique_lock lock(Current().mutex);
  const std::shared_ptr<Sink> sink = Current().sink;
  lock.unlock();
  sink ? sink->Write(level, message) : WriteToStandardError(level, message);
}

}  // namespace ovra::log
