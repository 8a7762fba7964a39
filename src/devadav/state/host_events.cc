/*
 * Passes encoded events to the host's sink and holds them until the first one is set. Send()
 * decides under the lock whether to hold, drop or deliver, and calls the sink after releasing it.
 * While SetCallbacks() empties the queue, `delivering` makes other threads go on queueing, which
 * keeps the order.
 */
#include "devadav/state/host_events.h"

#include "base/log/log.h"
#include "schema/wire/log_text.h"
#include "schema/wire/wire.h"

namespace ovra::appstate {

void HostEvents::SetCallbacks(std::shared_ptr<Callbacks> sink) {
  // Held during the calls to the sink too, so a sink must not call SetCallbacks() from Message().
  const std::lock_guard one_at_a_time(setting_);
  std::deque<std::string> held;
  {
    const auto state = state_.Lock();
    state->sink_was_set = true;
    if (sink == nullptr) {
      state->sink = nullptr;
      state->held.clear();
      return;
    }
    state->delivering = true;
    held.swap(state->held);
  }
  // Each round sends without the state lock, then takes in what has come meanwhile. With three
  // events held and two more sent during the first round, the second round sends those two. The
  // sink is published under the same lock that finds the queue empty, or a new event could
  // overtake a held one.
  while (true) {
    for (const std::string& bytes : held) sink->Message(bytes);
    held.clear();
    const auto state = state_.Lock();
    if (state->held.empty()) {
      state->sink = std::move(sink);
      state->delivering = false;
      return;
    }
    held.swap(state->held);
  }
}

std::shared_ptr<Callbacks> HostEvents::callbacks() const {
  const auto state = state_.Lock();
  return state->delivering ? nullptr : state->sink;
}

bool HostEvents::Wanted() const {
  const auto state = state_.Lock();
  return !state->sink_was_set || state->delivering || state->sink != nullptr;
}

void HostEvents::Send(std::string bytes) const {
  std::shared_ptr<Callbacks> sink;
  bool first_dropped = false;
  {
    const auto state = state_.Lock();
    if (!state->sink_was_set || state->delivering) {
      if (state->held.size() < kMaxHeld) {
        state->held.push_back(std::move(bytes));
      } else {
        // The exchange answers the old value, so only the first drop is logged.
        first_dropped = !std::exchange(state->dropped_any, true);
      }
    } else {
      sink = state->sink;
    }
  }
  if (first_dropped) log::Warnf("No event sink yet, dropping events beyond %d", kMaxHeld);
  // `bytes` is intact here: it is moved from only where the sink stays null.
  if (sink != nullptr) sink->Message(bytes);
}

void HostEvents::passCallback(const pb::PBCallback& event) const {
  Result<std::string> bytes = wire::Encode(event);
  if (!bytes) {
    log::Errorf("Unable to marshal callback %v: %v", wire::LogText(event), bytes.error());
    return;
  }
  Send(*std::move(bytes));
}

void HostEvents::PassCallback(const pb::PBCallback& event) const {
  if (Result<std::string> bytes = wire::Encode(event)) Send(*std::move(bytes));
}

void HostEvents::RefreshViewModel(std::string_view target_type,
                                  std::string_view view_model_name) const {
  pb::PBCallback event;
  event.mutable_refreshviewmodel()->set_targettype(std::string(target_type));
  event.mutable_refreshviewmodel()->set_viewmodelname(std::string(view_model_name));
  passCallback(event);
}

}  // namespace ovra::appstate
