// For those who count the process's threads, in search of a leak.
#pragma once

#include <cstddef>

namespace ovra::task {

// The threads that have no task just now, and will retire unless they get one.
size_t IdleWorkers();

}  // namespace ovra::task
