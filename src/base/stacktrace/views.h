// The pair of functions through which the symbolizer maps a part of a binary and unmaps it again.
// The library provides them in place of the symbolizer's own (see stacktrace.cc); the declarations
// and the layout of the view are the symbolizer's, as GCC 12's libbacktrace calls them.
#pragma once

#include <backtrace.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

extern "C" {

struct backtrace_view {
  const void* data;  // Where the part asked for begins, inside the mapping.
  void* base;        // The mapping, from a page boundary.
  size_t len;
};

// Answers 1 and fills `view`, or calls `error_callback` and answers 0. May run in a signal handler.
int backtrace_get_view(backtrace_state* state, int descriptor, off_t offset, uint64_t size,
                       backtrace_error_callback error_callback, void* data, backtrace_view* view);
// May run in a signal handler.
void backtrace_release_view(backtrace_state* state, backtrace_view* view,
                            backtrace_error_callback error_callback, void* data);
}
