/*
 * Takes each message through one path: Write blanks secrets and shortens it, then keeps it in the
 * thread's outermost Hold or passes it to the sink, or to standard error when there is none. The
 * sink and the list of blanks are shared by all threads behind one mutex, while holds belong to a
 * single thread.
 */
#include "base/log/log.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace ovra::log {
namespace {

using Blanks = std::vector<std::pair<std::string, std::string>>;

struct CurrentSink {
  std::mutex mutex;
  std::shared_ptr<Sink> sink;
  std::shared_ptr<const Blanks> blanks = std::make_shared<const Blanks>();
};

// Never destroyed: threads still log while the process exits.
CurrentSink& Current() {
  static auto* const current = new CurrentSink;
  return *current;
}

// Set while this thread holds its lines back; other threads go on writing.
thread_local Hold* outermost_hold = nullptr;

void WriteToStandardError(Level level, std::string_view message) {
  // Indexed by the value of the level, so the order must follow the enumerators, here and in
  // LevelName.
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

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  // The search goes on behind the inserted text, so a replacement that contains the secret itself
  // is not replaced again.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The start of the character that holds byte `at` of the UTF-8 text.
size_t CharacterStart(std::string_view text, size_t at) {
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

// Whether `line` had to change, and then `line` as it may be shown.
bool Shown(const Blanks& blanks, std::string_view message, std::string& line) {
  const bool blanked =
      std::ranges::any_of(blanks, [&](const auto& blank) { return message.contains(blank.first); });
  if (!blanked && message.size() <= kLongestLine) return false;
  line = message;
  // Blanking comes before the cut: a secret that lay across the cut would lose its end, no longer
  // match and be shown in part.
  for (const auto& [secret, shown] : blanks) ReplaceAll(line, secret, shown);
  if (line.size() <= kLongestLine) return true;
  // The marker's number has at most as many digits as the line's length.
  const size_t marker = Sprintf("... (skipped %d characters)", line.size()).size();
  // Room for the marker is set aside, and a cut that falls inside a UTF-8 character moves back to
  // its first byte.
  const size_t kept = CharacterStart(line, kLongestLine - marker);
  line = Sprintf("%s... (skipped %d characters)", std::string_view(line).substr(0, kept),
                 line.size() - kept);
  return true;
}

}  // namespace

std::string_view LevelName(Level level) {
  constexpr std::string_view kNames[] = {"DEBUG", "INFO", "WARN", "ERROR"};
  return kNames[std::to_underlying(level)];
}

std::shared_ptr<Sink> SetSink(std::shared_ptr<Sink> sink) {
  const std::lock_guard lock(Current().mutex);
  // The old sink goes back to the caller, who can restore it, and is not destroyed under the lock.
  return std::exchange(Current().sink, std::move(sink));
}

Hold::Hold() {
  // A Hold inside another registers nothing, so its lines wait for the outer one.
  if (outermost_hold == nullptr) outermost_hold = this;
}

Hold::~Hold() {
  if (outermost_hold != this) return;
  // Must come before the loop, or Write would append to the very list that is being read.
  outermost_hold = nullptr;
  for (const auto& [level, message] : lines_) Write(level, message);
}

void BlankInEveryLine(std::string secret, std::string shown) {
  const std::lock_guard lock(Current().mutex);
  // The list is copied and swapped, never changed in place, because Write reads it without the
  // lock.
  auto blanks = std::make_shared<Blanks>(*Current().blanks);
  blanks->emplace_back(std::move(secret), std::move(shown));
  Current().blanks = std::move(blanks);
}

void Write(Level level, std::string_view message) {
  std::unique_lock lock(Current().mutex);
  const std::shared_ptr<Sink> sink = Current().sink;
  const std::shared_ptr<const Blanks> blanks = Current().blanks;
  // The sink is called unlocked, so it may log or be slow without blocking others; the copied
  // pointer keeps it alive if SetSink replaces it meanwhile.
  lock.unlock();
  std::string changed;
  if (Shown(*blanks, message, changed)) message = changed;
  if (outermost_hold != nullptr) {
    outermost_hold->lines_.emplace_back(level, message);
    return;
  }
  sink ? sink->Write(level, message) : WriteToStandardError(level, message);
}

}  // namespace ovra::log
