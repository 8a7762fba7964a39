// The application core's way out to the host.
#pragma once

#include <memory>
#include <string_view>

#include "base/task/guarded.h"
#include "schema/events/callbacks.h"
#include "schema/messages/messages.h"

namespace ovra::appstate {

// Threads may share it. Until there is a sink, events are dropped. The host may call back into the
// library before a send returns, so do not send under a lock.
class HostEvents {
 public:
  void SetCallbacks(std::shared_ptr<Callbacks> sink) { sink_.Store(std::move(sink)); }
  // Null when there is none.
  std::shared_ptr<Callbacks> callbacks() const { return sink_.Load(); }

  // An event that cannot be encoded is lost, which only the first logs.
  void passCallback(const pb::PBCallback& event) const;
  void PassCallback(const pb::PBCallback& event) const;

  // Sends the event that makes the host ask for a view model again. The type may be empty.
  void RefreshViewModel(std::string_view target_type, std::string_view view_model_name) const;

 private:
  task::Guarded<std::shared_ptr<Callbacks>> sink_;
};

}  // namespace ovra::appstate
