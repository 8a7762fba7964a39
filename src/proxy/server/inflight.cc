#include "proxy/server/inflight.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <iterator>
#include <thread>

#include "base/task/event.h"
#include "base/task/guarded.h"
#include "base/task/sleep.h"
#include "base/task/task.h"
#include "proxy/server/options.h"

namespace ovra::proxy {

namespace {

// Every tile request adds and removes its target, and a map view asks for many at once. So the
// targets are kept in lists by their hash, each with a lock of its own, and requests for different
// tiles seldom wait for one another.
constexpr size_t kTargetLists = 16;

}  // namespace

// Shared with the reporting task, which outlives a reporter that its own report destroys.
struct InflightReporter::State {
  // The list that holds `target` and its duplicates.
  task::Guarded<std::vector<std::string>>& ListOf(std::string_view target) {
    return targets[std::hash<std::string_view>()(target) % targets.size()];
  }

  std::vector<std::string> AllTargets() const {
    std::vector<std::string> all;
    for (const auto& list : targets) std::ranges::move(list.Load(), std::back_inserter(all));
    return all;
  }

  std::array<task::Guarded<std::vector<std::string>>, kTargetLists> targets;
  task::Guarded<std::shared_ptr<Inflight>> receiver;
  std::atomic<std::thread::id> reporting_thread;
  task::Event ended;
};

InflightReporter::InflightReporter(const Clock& clock)
    : clock_(clock), state_(std::make_shared<State>()) {}

InflightReporter::~InflightReporter() {
  lifetime_.Cancel();
  const bool started = state_->receiver.Load() != nullptr;
  if (started && state_->reporting_thread != std::this_thread::get_id()) state_->ended.Wait();
}

void InflightReporter::SetInflightCallback(std::shared_ptr<Inflight> receiver) {
  if (receiver == nullptr) return;
  const bool first = state_->receiver.Exchange(std::move(receiver)) == nullptr;
  if (!first) return;
  task::Spawn([ctx = Context(lifetime_), clock = &clock_, state = state_] {
    state->reporting_thread = std::this_thread::get_id();
    callbackLooper(ctx, *clock, *state);
    state->ended.Set();
  });
}

void InflightReporter::addCurrentRequest(std::string_view collection, std::string_view target) {
  if (collection != kMapCache) return;
  std::string copy(target);  // Outside the lock.
  state_->ListOf(target).Lock()->push_back(std::move(copy));
}

void InflightReporter::removeCurrentRequest(std::string_view collection, std::string_view target) {
  if (collection == kMapCache) std::erase(*state_->ListOf(target).Lock(), target);
}

void InflightReporter::callbackLooper(const Context& ctx, const Clock& clock, State& state) {
  size_t reported = 0;
  while (!ctx.Done() && task::Sleep(ctx, 200ms, clock)) {
    const std::vector<std::string> targets = state.AllTargets();
    if (targets.size() == reported) continue;
    reported = targets.size();
    state.receiver.Load()->CacheServerInflightStatus(targets);
  }
}

}  // namespace ovra::proxy
