// Where the production-upload queue that works on the core's proxy store is registered by whoever
// makes it (the planner, with its trade client), so that a logout that deletes the store can stop
// it first. The slot does not keep the queue alive. Threads may share it.
#pragma once

#include <memory>

#include "base/task/guarded.h"
#include "rireroro/tradeclient/upload_queue.h"

namespace ovra::appstate {

using UploadQueueSlot = task::Guarded<std::weak_ptr<tradeclient::UploadQueue>>;

}  // namespace ovra::appstate
