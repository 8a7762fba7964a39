/*
 * Folds failures with the same key into one episode and decides for each event whether it deserves
 * a line. The first event creates the episode; resolving, ending or flushing takes it out of the
 * map, so a later event with that key starts anew. One mutex guards the episodes, the queue of
 * unwritten lines and the writing flag. Lines are built and queued under it, but it is released
 * while they go to the log.
 */
#include "base/logdedup/failure_episodes.h"

#include <algorithm>
#include <utility>

#include "base/oqtime/layout.h"
#include "base/text/strings.h"

namespace ovra::log {
namespace {

using TextSet = std::set<std::string>;

TextSet NonEmpty(const std::vector<std::string>& texts) {
  TextSet set(texts.begin(), texts.end());
  set.erase("");
  return set;
}

// An event without a class counts as "unknown", so in an episode that has only seen "timeout" it
// is reported as a new class.
TextSet ClassesOf(const FailureEpisodeEvent& event) {
  const TextSet classes = NonEmpty(event.Classifications);
  return classes.empty() ? TextSet{"unknown"} : classes;
}

std::string Listed(const TextSet& set) {
  return set.empty() ? "none" : text::Join(std::vector(set.begin(), set.end()), ",");
}

std::string Stamp(Time t) { return oqtime::Format(t, oqtime::kRfc3339, oqtime::Zone::Local()); }

}  // namespace

// Without `ended` the duration runs to the last failure, otherwise to the end. Failures at
// 12:00:00 and 12:00:10 that are resolved at 12:01:00 give 10s while the episode lasts and 1m0s in
// its last line.
std::string FailureEpisodeTracker::Episode::Summary(std::optional<Time> ended) const {
  return Sprintf("count=%d; duration=%s; first=%s; last_failure=%s%s; classes=%s; affected=%s",
                 count, ended.value_or(last) - first, Stamp(first), Stamp(last),
                 ended ? Sprintf("; ended=%s", Stamp(*ended)) : "", Listed(classifications),
                 Listed(affected));
}

void FailureEpisodeTracker::Observe(const FailureEpisodeEvent& event) {
  std::unique_lock lock(mutex_);
  // Wall time is for the stamps and durations shown; the interval is measured on the monotonic
  // clock, which a change of the system's time does not move.
  const Time now = clock_.Now();
  const Duration monotonic = clock_.Monotonic();
  const auto [it, started] = episodes_.try_emplace(event.Key);
  Episode& episode = it->second;
  episode.last = now;
  episode.count += std::max<int64_t>(event.Occurrences, 1);
  episode.affected.merge(NonEmpty(event.Affected));
  TextSet new_classes;
  for (const std::string& name : ClassesOf(event)) {
    if (episode.classifications.insert(name).second) new_classes.insert(name);
  }

  std::string line;
  if (started) {
    episode.message = event.Message;
    episode.first = now;
    line = Sprintf("%s started (classes=%s; affected=%s; first=%s): %v", episode.message,
                   Listed(new_classes), Listed(episode.affected), Stamp(now), event.Err);
  } else if (!new_classes.empty()) {
    line = Sprintf("%s discovered new classes=%s (%s): %v", episode.message, Listed(new_classes),
                   episode.Summary(std::nullopt), event.Err);
  } else if (monotonic - episode.last_logged >= interval_) {
    line = Sprintf("%s ongoing (%s)", episode.message, episode.Summary(std::nullopt));
  } else {
    return;
  }
  // Reached only when there is a line to write, so a start or a new class also puts off the next
  // "ongoing" line by a full interval.
  episode.last_logged = monotonic;
  Emit(std::move(line), lock);
}

void FailureEpisodeTracker::Resolve(std::string_view key) { finish(key, "recovered"); }

void FailureEpisodeTracker::EndUnresolved(std::string_view key, std::string_view reason) {
  finish(key, Sprintf("ended without confirmed recovery: %s", reason));
}

// The keys are copied first because finish() takes the same mutex, which is not re-entrant, and
// removes entries from the map. An episode that another thread ends in between is skipped there,
// and one that starts after the copy stays open.
void FailureEpisodeTracker::Flush() {
  std::vector<std::string> keys;
  {
    const std::lock_guard lock(mutex_);
    for (const auto& [key, episode] : episodes_) keys.push_back(key);
  }
  for (const std::string& key : keys) finish(key, "ended during shutdown");
}

void FailureEpisodeTracker::finish(std::string_view key, std::string_view reason) {
  std::unique_lock lock(mutex_);
  const auto it = episodes_.find(key);
  if (it == episodes_.end()) return;
  // The episode leaves the map before Emit() releases the lock, so a sink that resolves the same
  // key again finds nothing and no second summary is written.
  const Episode episode = std::move(episodes_.extract(it).mapped());
  Emit(Sprintf("%s %s (%s)", episode.message, reason, episode.Summary(clock_.Now())), lock);
}

// One thread at a time writes, and also takes on the lines that others add meanwhile.
void FailureEpisodeTracker::Emit(std::string line, std::unique_lock<std::mutex>& lock) {
  unwritten_.push_back(std::move(line));
  // The writer may be another thread, or a call further up this thread's stack whose sink called
  // back. Either way it picks up the line just queued, which keeps the order.
  if (std::exchange(writing_, true)) return;
  while (!unwritten_.empty()) {
    const std::vector<std::string> lines = std::exchange(unwritten_, {});
    lock.unlock();
    for (const std::string& next : lines) Write(level_, next);
    lock.lock();
  }
  // Cleared under the same lock that found the queue empty; otherwise a line queued in between
  // would wait for the next call.
  writing_ = false;
}

}  // namespace ovra::log
