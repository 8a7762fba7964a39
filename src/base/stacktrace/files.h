// The pair of functions through which the symbolizer opens the binaries and their separate
// debugging files. The library provides them in place of the symbolizer's own (see posix.c in
// libbacktrace's sources), beside the pair for its views in stacktrace.cc, with the declarations
// the symbolizer calls, so that it reads the system's debugging files only for the library's own
// binary.
//
// Where debugging packages are installed (libc6-dbg, say), the first trace otherwise read every
// loaded system library's, for file and line in frames that are not the library's: some 20 MB of
// tables kept for as long as the process lives, and about 90 ms. Those frames keep their function
// names, from the libraries' own symbols.
#pragma once

#include <backtrace.h>

#include <cstdint>
#include <span>
#include <string_view>

namespace ovra::stacktrace::internal {

// The build ID that the linker noted in the binary that holds the library; empty without one. Reads
// only memory, so a signal handler may ask.
std::span<const uint8_t> OwnBuildId();

// Whether the symbolizer may open `path`: anything but the system's debugging files, of which only
// the one named after `own_build_id` ("/usr/lib/debug/.build-id/ab/cdef….debug").
bool MayOpen(std::string_view path, std::span<const uint8_t> own_build_id);

}  // namespace ovra::stacktrace::internal

extern "C" {

// Answers a descriptor, or -1: then sets `*does_not_exist` (where given) if there is no such file
// to read, and otherwise calls `error_callback`. May run in a signal handler.
int backtrace_open(const char* filename, backtrace_error_callback error_callback, void* data,
                   int* does_not_exist);
// Answers 1, or 0 after calling `error_callback`. May run in a signal handler.
int backtrace_close(int descriptor, backtrace_error_callback error_callback, void* data);
}
