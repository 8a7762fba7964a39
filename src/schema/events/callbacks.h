// The way out for events: whatever reports to the host is handed one of these.
#pragma once

#include <string_view>

namespace ovra {

// Receives events from any thread, several at once. The host may call back into the library before
// Message returns, so do not call it under a lock.
class Callbacks {
 public:
  virtual ~Callbacks() = default;

  // `event` is an encoded pb::PBCallback, valid only during the call.
  virtual void Message(std::string_view event) = 0;
};

}  // namespace ovra
