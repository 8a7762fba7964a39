// A stack frame that no exception can cross.
#pragma once

namespace ovra::crashlog::internal {

// Calls `function(argument)`. This one function is compiled without unwind tables, so the search
// for a handler ends here, as at the bottom of a thread, and std::terminate is called *before*
// anything is unwound. A catch block or noexcept would lose the frames that tell where the
// exception was thrown.
void CallBehindExceptionBarrier(void (*function)(void*), void* argument);

}  // namespace ovra::crashlog::internal
