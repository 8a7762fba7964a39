// A sleep that ends early when its context does.

#pragma once

#include "base/task/context.h"

namespace ovra::task {

// Fails with the context's error if that has ended, whatever `d` is, or ends before `d` has passed.
Status Sleep(const Context& ctx, Duration d, const Clock& clock = SystemClock());

// The same where there is nothing to cancel it.
void Sleep(Duration d, const Clock& clock = SystemClock());

}  // namespace ovra::task
