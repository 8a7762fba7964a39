// How the base layer calls the operating system and reports its failures.
#pragma once

#include <cerrno>
#include <string>
#include <string_view>

#include "base/error/error.h"

namespace ovra::file {

// What an errno value means, in lower case: "connection refused".
std::string SystemErrorText(int code);

// "open /a/b: no such file or directory", recognised by IsNotExist where that is the reason.
Error SystemError(std::string_view operation, std::string_view path, int code = errno);

// The path as the system takes it. One with a NUL byte would be cut short there and name another
// file, so it becomes the empty path, which names none.
std::string SystemPath(std::string_view path);

// Repeats a system call that a signal for the host interrupted.
template <typename Call>
auto RetryInterrupted(Call call) {
  auto result = call();
  while (result < 0 && errno == EINTR) result = call();
  return result;
}

}  // namespace ovra::file
