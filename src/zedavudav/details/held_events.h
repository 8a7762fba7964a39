// Holds back the host events that an operation raises on its own thread until the operation has
// let go of its locks. A host may call the library from its event callback, and a call that needs
// a lock held by the operation that raised the event would never return.
//
//   service events:  host sink <- HeldEvents <- the core's and the planner's events
//   an operation:    { const EventHold hold; ...lock, work, unlock... }  // delivered here
//
// Events raised on other threads, or on this one while no hold lives, pass at once. Threads may
// share a HeldEvents; an EventHold belongs to the thread that made it.
#pragma once

#include <memory>
#include <string_view>

#include "schema/events/callbacks.h"

namespace ovra::details {

class HeldEvents final : public Callbacks {
 public:
  explicit HeldEvents(std::shared_ptr<Callbacks> sink) : sink_(std::move(sink)) {}

  void Message(std::string_view event) override;

 private:
  const std::shared_ptr<Callbacks> sink_;
};

// While one lives on a thread, the events of every HeldEvents raised on that thread wait. When the
// outermost ends, they are delivered in the order they came.
class EventHold {
 public:
  EventHold();
  ~EventHold();
  EventHold(const EventHold&) = delete;
  EventHold& operator=(const EventHold&) = delete;
};

}  // namespace ovra::details
