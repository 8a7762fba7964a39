/*
 * Keeps a wall time and a monotonic time that stand still until the clock is advanced. Advancing
 * fixes a target on the monotonic time, lets the alarm queue fire what falls due up to it, and
 * then moves both times the rest of the way. The mutex guards the times and the record of sleeps,
 * and is not held across the firing loop.
 */
#include "base/oqtime/fake_clock.h"

#include <mutex>

#include "base/oqtime/alarm_queue.h"

namespace ovra {

using oqtime::AlarmKind;
using oqtime::AlarmQueue;

struct FakeClock::State {
  // Several threads may advance at once, and none may turn the clock back.
  void MoveTo(Duration target) {
    std::lock_guard lock(mutex);
    if (target <= monotonic) return;
    // The wall time moves by the same step, so a jump made by Set stays: going from 5s to 8s adds
    // 3s to whatever it shows.
    now = oqtime::Add(now, target - monotonic);
    monotonic = target;
  }

  void AdvanceTo(Duration target) {
    while (alarms->FireNext(target, [this](Duration due) { MoveTo(due); })) {
    }
    MoveTo(target);
  }

  const std::shared_ptr<AlarmQueue> alarms = std::make_shared<AlarmQueue>();
  std::mutex mutex;
  Time now;
  Duration monotonic{};
  bool skip_sleeps = false;
  std::vector<Duration> sleeps;
};

FakeClock::FakeClock(Time start) : state_(std::make_unique<State>()) { state_->now = start; }

FakeClock::~FakeClock() = default;

Time FakeClock::Now() const {
  std::lock_guard lock(state_->mutex);
  return state_->now;
}

Duration FakeClock::Monotonic() const {
  std::lock_guard lock(state_->mutex);
  return state_->monotonic;
}

void FakeClock::Advance(Duration d) { state_->AdvanceTo(AlarmQueue::DueTime(Monotonic(), d)); }

void FakeClock::Set(Time now) {
  std::lock_guard lock(state_->mutex);
  state_->now = now;
}

void FakeClock::SkipSleeps(bool skip) {
  std::lock_guard lock(state_->mutex);
  state_->skip_sleeps = skip;
}

void FakeClock::AwaitSleepers(size_t count) const {
  state_->alarms->AwaitPending(count, AlarmKind::kSleep);
}

void FakeClock::AwaitAlarms(size_t count) const {
  state_->alarms->AwaitPending(count, std::nullopt);
}

size_t FakeClock::PendingAlarms() const { return state_->alarms->Pending(); }

std::vector<Duration> FakeClock::Sleeps() const {
  std::lock_guard lock(state_->mutex);
  return state_->sleeps;
}

oqtime::Alarm FakeClock::Schedule(Duration delay, std::function<void()> callback,
                                  AlarmKind kind) const {
  // Held until the alarm is queued, so that the clock cannot move past the due time in between.
  std::unique_lock lock(state_->mutex);
  const Duration due = AlarmQueue::DueTime(state_->monotonic, delay);
  oqtime::Alarm alarm = state_->alarms->Add(due, std::move(callback), kind);
  if (kind == AlarmKind::kSleep) {
    state_->sleeps.push_back(delay);
    if (state_->skip_sleeps) {
      // AdvanceTo takes this same mutex through MoveTo, and would block for good if it were still
      // held.
      lock.unlock();
      state_->AdvanceTo(due);
    }
  }
  return alarm;
}

}  // namespace ovra
