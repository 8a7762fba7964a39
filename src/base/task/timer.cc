#include "base/task/timer.h"

#include <utility>

#include "base/log/log.h"

namespace ovra::task {

Timer::Timer(std::string message, bool quiet, const Clock& clock)
    : message_(std::move(message)), quiet_(quiet), clock_(&clock), start_(clock.Monotonic()) {}

std::string Timer::InformStr(std::string_view suffix) const {
  return Sprintf("%v%v%v took %v", message_, suffix.empty() ? "" : " ", suffix, Elapsed());
}

void Timer::Inform(std::string_view suffix) const {
  if (!quiet_) log::Debug(InformStr(suffix));
}

void Timer::InformIfMoreThanMsg(Duration d, std::string_view suffix) const {
  if (Elapsed() > d) Inform(suffix);
}

}  // namespace ovra::task
