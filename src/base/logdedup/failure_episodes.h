// Logs a run of like failures as one episode: a line when it starts, a few while it lasts, and a
// summary when it ends.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/log/log.h"
#include "base/oqtime/clock.h"

namespace ovra::log {

struct FailureEpisodeEvent {
  std::string Key;                           // Which episode it belongs to.
  std::string Message;                       // The first event's begins every line of the episode.
  std::vector<std::string> Classifications;  // The kinds of failure; "unknown" if there is none.
  std::vector<std::string> Affected;         // What failed, such as the names of collections.
  int64_t Occurrences = 1;                   // How many failures it stands for; at least 1.
  std::optional<ovra::Error> Err;
};

// Threads may share it. Its lines come in order, and are written outside its lock, so a log sink
// may call back into the code that uses it.
class FailureEpisodeTracker {
 public:
  // Lines are written at `level`. A lasting episode is mentioned once per `interval`, and at once
  // when a new class of failure turns up.
  FailureEpisodeTracker(Duration interval, const Clock& clock, Level level)
      : interval_(interval), clock_(clock), level_(level) {}

  void Observe(const FailureEpisodeEvent& event);

  // These end the key's episode, if it has one: as recovered, or without that being known.
  void Resolve(std::string_view key);
  void EndUnresolved(std::string_view key, std::string_view reason);

  // Ends every episode, for shutdown.
  void Flush();

 private:
  struct Episode {
    std::string Summary(std::optional<Time> ended) const;

    std::string message;
    Time first;
    Time last;
    Duration last_logged{};  // On the monotonic clock.
    int64_t count = 0;
    std::set<std::string> classifications;
    std::set<std::string> affected;
  };

  void finish(std::string_view key, std::string_view reason);
  void Emit(std::string line, std::unique_lock<std::mutex>& lock);

  const Duration interval_;
  const Clock& clock_;
  const Level level_;
  std::mutex mutex_;
  std::map<std::string, Episode, std::less<>> episodes_;
  std::vector<std::string> unwritten_;
  bool writing_ = false;
};

}  // namespace ovra::log
