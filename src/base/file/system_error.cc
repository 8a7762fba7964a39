/*
 * Turns system error codes into errors that name the operation and the path. ENOENT is wrapped as
 * the sentinel kNotExist, which IsNotExist looks for; other codes become plain text.
 */
#include "base/file/system_error.h"

#include <cstring>

#include "base/file/file.h"
#include "base/text/strings.h"

namespace ovra::file {
namespace {

constexpr Sentinel kNotExist("no such file or directory");

}  // namespace

std::string SystemErrorText(int code) {
  // Unlike strerror, this is thread-safe and ignores the host's locale.
  const char* description = strerrordesc_np(code);
  std::string reason = description != nullptr ? description : "unknown error";
  reason[0] = text::AsciiLower(reason[0]);
  return reason;
}

Error SystemError(std::string_view operation, std::string_view path, int code) {
  if (code == ENOENT) return Errorf("%s %s: %w", operation, path, Error(kNotExist));
  return Errorf("%s %s: %s", operation, path, SystemErrorText(code));
}

bool IsNotExist(const Error& error) { return error.Is(kNotExist); }

std::string SystemPath(std::string_view path) {
  // The system would read a path only up to its first NUL and act on another file. The empty path
  // makes calls such as open and stat fail with ENOENT instead.
  return path.contains('\0') ? std::string() : std::string(path);
}

}  // namespace ovra::file
