#include "zedavudav/details/held_events.h"

#include <string>
#include <utility>
#include <vector>

namespace ovra::details {
namespace {

struct Held {
  std::shared_ptr<Callbacks> sink;
  std::string event;
};

struct ThreadHold {
  int depth = 0;
  std::vector<Held> events;
};

thread_local ThreadHold this_thread;

}  // namespace

void HeldEvents::Message(std::string_view event) {
  if (sink_ == nullptr) return;
  if (this_thread.depth > 0) {
    this_thread.events.push_back({sink_, std::string(event)});
    return;
  }
  sink_->Message(event);
}

EventHold::EventHold() { ++this_thread.depth; }

EventHold::~EventHold() {
  if (--this_thread.depth > 0) return;
  // The host may call in again from its callback, and raise events of its own.
  std::vector<Held> events = std::exchange(this_thread.events, {});
  for (const Held& held : events) held.sink->Message(held.event);
}

}  // namespace ovra::details
