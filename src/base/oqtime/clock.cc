/*
 * Implements the machine's clock and the Alarm handle. The first alarm starts a detached thread,
 * which fires what is due and then sleeps in the queue until the next alarm. The clock is never
 * destroyed, so the thread can keep using it.
 */
#include "base/oqtime/clock.h"

#include <mutex>
#include <thread>
#include <utility>

#include "base/oqtime/alarm_queue.h"

namespace ovra {
namespace {

class MachineClock final : public Clock {
 public:
  Time Now() const override { return std::chrono::system_clock::now(); }

  Duration Monotonic() const override {
    // AwaitDue turns due times back into steady_clock time points, so this must count from that
    // clock's own epoch.
    return std::chrono::steady_clock::now().time_since_epoch();
  }

 private:
  oqtime::Alarm Schedule(Duration delay, std::function<void()> callback,
                         oqtime::AlarmKind kind) const override {
    std::call_once(started_, [this] { std::thread([this] { RunAlarms(); }).detach(); });
    return alarms_->Add(oqtime::AlarmQueue::DueTime(Monotonic(), delay), std::move(callback), kind);
  }

  [[noreturn]] void RunAlarms() const {
    while (true) {
      if (!alarms_->FireNext(Monotonic())) alarms_->AwaitDue();
    }
  }

  const std::shared_ptr<oqtime::AlarmQueue> alarms_ = std::make_shared<oqtime::AlarmQueue>();
  mutable std::once_flag started_;
};

}  // namespace

const Clock& SystemClock() {
  static const auto* const clock = new MachineClock;
  return *clock;
}

namespace oqtime {

Alarm& Alarm::operator=(Alarm&& other) noexcept {
  // Without this check, assigning an alarm to itself would cancel it.
  if (this != &other) {
    Cancel();
    queue_ = std::move(other.queue_);
    id_ = other.id_;
  }
  return *this;
}

bool Alarm::Cancel() {
  // Giving up the queue first makes a second call, such as the destructor's, return false at once.
  const auto queue = std::exchange(queue_, nullptr);
  return queue && queue->Cancel(id_);
}

int64_t Epoch(const Clock& clock) { return ToUnix(clock.Now()); }
int64_t EpochMs(const Clock& clock) { return ToUnixMilli(clock.Now()); }
double EpochD(const Clock& clock) { return ToEpochD(clock.Now()); }

}  // namespace oqtime
}  // namespace ovra
