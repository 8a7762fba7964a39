#include "devadav/state/host_events.h"

#include "base/log/log.h"
#include "schema/wire/log_text.h"
#include "schema/wire/wire.h"

namespace ovra::appstate {
namespace {

Status Send(const std::shared_ptr<Callbacks>& sink, const pb::PBCallback& event) {
  if (sink == nullptr) return {};
  ASSIGN_OR_RETURN(const std::string bytes, wire::Encode(event));
  sink->Message(bytes);
  return {};
}

}  // namespace

void HostEvents::passCallback(const pb::PBCallback& event) const {
  if (const Status sent = Send(callbacks(), event); !sent) {
    log::Errorf("Unable to marshal callback %v: %v", wire::LogText(event), sent.error());
  }
}

void HostEvents::PassCallback(const pb::PBCallback& event) const {
  std::ignore = Send(callbacks(), event);
}

void HostEvents::RefreshViewModel(std::string_view target_type,
                                  std::string_view view_model_name) const {
  pb::PBCallback event;
  event.mutable_refreshviewmodel()->set_targettype(std::string(target_type));
  event.mutable_refreshviewmodel()->set_viewmodelname(std::string(view_model_name));
  passCallback(event);
}

}  // namespace ovra::appstate
