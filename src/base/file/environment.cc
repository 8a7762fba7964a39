/*
 * Reads environment variables and the host name; GetEnv and SystemTempDir both go through
 * LookupEnv, and an empty TMPDIR counts as one that is not set.
 */
#include "base/file/environment.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "base/text/strings.h"

namespace ovra::file {

std::optional<std::string> LookupEnv(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return value;
}

std::string GetEnv(std::string_view name) { return LookupEnv(name).value_or(""); }

std::string SystemTempDir() { return text::FirstNonEmpty({GetEnv("TMPDIR"), "/tmp"}); }

std::string HostName() {
  // The extra byte stays zero, so the name is terminated even when gethostname cuts it short.
  char name[HOST_NAME_MAX + 1] = {};
  return gethostname(name, HOST_NAME_MAX) == 0 ? name : "";
}

}  // namespace ovra::file
