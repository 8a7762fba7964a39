// The process's environment and the machine it runs on.
//
// The library only reads the environment: changing it is not safe beside the host's threads.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ovra::file {

// Nothing when the variable is not set, which differs from being set to the empty text.
std::optional<std::string> LookupEnv(std::string_view name);
// The empty text when the variable is not set.
std::string GetEnv(std::string_view name);

// The folder for temporary files: TMPDIR, else "/tmp".
std::string SystemTempDir();
// The machine's name; empty when it has none.
std::string HostName();

}  // namespace ovra::file
