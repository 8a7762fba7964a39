#include "base/task/timer.h"

#include <utility>

#include "base/log/log.h"

namespace ovra::task {

Timer::Timer(std::string message, bool quiet, const Clock& clock)
    : message_(std::move(message)), quiet_(quiet), clock_(&clock), start_(clock.Monotonic()) {}

Timer::Timer(std::function<std::string()> message, bool quiet, const Clock& clock)
    : build_message_(std::move(message)),
      quiet_(quiet),
      clock_(&clock),
      start_(clock.Monotonic()) {}

// A copy may outlive what the original's message refers to, as in a task begun in the background.
Timer::Timer(const Timer& other)
    : message_(other.Message()), quiet_(other.quiet_), clock_(other.clock_), start_(other.start_) {}

std::string Timer::InformStr(std::string_view suffix) const {
  return Sprintf("%v%v%v took %v", Message(), suffix.empty() ? "" : " ", suffix, Elapsed());
}

void Timer::Inform(std::string_view suffix) const {
  if (!quiet_) log::Debug(InformStr(suffix));
}

void Timer::InformIfMoreThanMsg(Duration d, std::string_view suffix) const {
  if (Elapsed() > d) Inform(suffix);
}

}  // namespace ovra::task
