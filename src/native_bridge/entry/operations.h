// Which handler serves which operation.
#pragma once

#include <memory>

#include "native_bridge/dispatch/dispatcher.h"
#include "zedavudav/service/zedavudav.h"

namespace ovra::native_bridge {

// The table that DoNative dispatches by once the library has started. It keeps the service alive.
// An operation whose part of the service is not there yet has no handler, and so answers that it
// is not available.
Dispatcher MakeDispatcher(std::shared_ptr<zedavudav::Zedavudav> service);

}  // namespace ovra::native_bridge
