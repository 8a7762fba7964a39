#include "proxy/server/inflight.h"

#include <atomic>
#include <thread>

#include "base/task/event.h"
#include "base/task/guarded.h"
#include "base/task/sleep.h"
#include "base/task/task.h"
#include "proxy/server/options.h"

namespace ovra::proxy {

// Shared with the reporting task, which outlives a reporter that its own report destroys.
struct InflightReporter::State {
  task::Guarded<std::vector<std::string>> targets;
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
  if (collection == kMapCache) state_->targets.Lock()->emplace_back(target);
}

void InflightReporter::removeCurrentRequest(std::string_view collection, std::string_view target) {
  if (collection == kMapCache) std::erase(*state_->targets.Lock(), target);
}

void InflightReporter::callbackLooper(const Context& ctx, const Clock& clock, State& state) {
  size_t reported = 0;
  while (!ctx.Done() && task::Sleep(ctx, 200ms, clock)) {
    const std::vector<std::string> targets = state.targets.Load();
    if (targets.size() == reported) continue;
    reported = targets.size();
    state.receiver.Load()->CacheServerInflightStatus(targets);
  }
}

}  // namespace ovra::proxy
