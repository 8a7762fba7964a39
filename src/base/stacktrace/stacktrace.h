// The calling thread's stack as text, for the log and the crash log. Any thread may call these.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace ovra::stacktrace {

// A longer trace is cut.
inline constexpr size_t kMaxBytes = 65'536;

// Innermost frame first. Each frame is a line with the function and an indented one with its place:
// the source file and line where the binary tells them, else the address.
std::string Current();

enum class Names {
  kReadable,
  kMangled,  // Allocates nothing from the heap, which a signal handler must not.
};

// Writes the trace into `buffer`, cut at its size, and answers the part that was filled.
std::string_view Capture(std::span<char> buffer, Names names);

// Gives the calling thread, unless it has one, a spare stack for signal handlers until it ends.
// Without it, overflowing the ordinary stack ends the process before anything can be reported.
void ReserveSignalStack();

}  // namespace ovra::stacktrace
