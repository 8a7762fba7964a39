/*
 * Makes a plain indirect call from a function with its own source file.
 */
#include "base/crashlog/exception_barrier.h"

namespace ovra::crashlog::internal {

void CallBehindExceptionBarrier(void (*function)(void*), void* argument) { function(argument); }

}  // namespace ovra::crashlog::internal
