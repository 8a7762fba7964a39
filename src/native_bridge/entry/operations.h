// Which handler serves which operation.
#pragma once

#include "native_bridge/dispatch/dispatcher.h"

namespace ovra::native_bridge {

// The table that DoNative dispatches by once the library has started.
Dispatcher MakeDispatcher();

}  // namespace ovra::native_bridge
