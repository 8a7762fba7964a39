// The application core's way out to the host.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/task/guarded.h"
#include "schema/events/callbacks.h"
#include "schema/messages/messages.h"

namespace ovra::appstate {

// Threads may share it. The events sent before the first sink is set, while the library starts,
// are held, up to kMaxHeld, and that sink gets them first, in order. After a sink has been set,
// events are dropped while there is none. The host may call back into the library before a send
// returns, so do not send under a lock.
class HostEvents {
 public:
  static constexpr size_t kMaxHeld = 1000;

  // Delivers what is held on the calling thread, before anything sent meanwhile.
  void SetCallbacks(std::shared_ptr<Callbacks> sink);
  // Null when there is none.
  std::shared_ptr<Callbacks> callbacks() const;
  // Whether an event sent now reaches a host: at once, or once the first sink is set.
  bool Wanted() const;

  // An event that cannot be encoded is lost, which only the first logs.
  void passCallback(const pb::PBCallback& event) const;
  void PassCallback(const pb::PBCallback& event) const;

  // Sends the event that makes the host ask for a view model again. The type may be empty.
  void RefreshViewModel(std::string_view target_type, std::string_view view_model_name) const;

 private:
  struct State {
    std::shared_ptr<Callbacks> sink;
    bool sink_was_set = false;
    bool delivering = false;  // Held events are being handed to the new sink.
    std::deque<std::string> held;
    bool dropped_any = false;
  };

  // Hands the encoded event on, or holds it.
  void Send(std::string bytes) const;

  std::mutex setting_;  // One SetCallbacks at a time.
  mutable task::Guarded<State> state_;
};

}  // namespace ovra::appstate
