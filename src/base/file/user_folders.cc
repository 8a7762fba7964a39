/*
 * Looks the data folder up in the environment first and in the user database last, and tells
 * whether a folder is the effective user's own by comparing owners in the file system.
 */
#include "base/file/user_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "base/file/environment.h"
#include "base/file/file.h"
#include "base/file/path.h"
#include "base/file/system_error.h"

namespace ovra::file {
namespace {

bool IsAbsolute(std::string_view path) { return path.starts_with('/'); }

std::string HomeInUserDatabase() {
  passwd entry{};
  passwd* found = nullptr;
  const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384);
  // ERANGE means that the entry did not fit, so the buffer doubles until it does or has reached 1
  // MiB; after any other result, `found` decides.
  while (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
         buffer.size() < (1U << 20)) {
    buffer.resize(buffer.size() * 2);
  }
  return found != nullptr && found->pw_dir != nullptr ? found->pw_dir : "";
}

}  // namespace

std::optional<std::string> UserDataDir() {
  if (std::string data_home = GetEnv("XDG_DATA_HOME"); IsAbsolute(data_home)) return data_home;
  std::string home = GetEnv("HOME");
  if (!IsAbsolute(home)) home = HomeInUserDatabase();
  if (!IsAbsolute(home)) return std::nullopt;
  return JoinPath(home, ".local/share");
}

Result<bool> MakeOwnDir(std::string_view path) {
  RETURN_IF_ERROR(MakeDirs(path, Access::kOwnerOnly));
  const std::string system_path = SystemPath(path);
  struct stat entry{};
  struct stat folder{};
  // lstat describes a link itself and stat what it leads to. Both owners must match, since whoever
  // owns a link can replace it with another.
  if (lstat(system_path.c_str(), &entry) != 0 || stat(system_path.c_str(), &folder) != 0) {
    return SystemError("stat", path);
  }
  const uid_t user = geteuid();
  return entry.st_uid == user && folder.st_uid == user && S_ISDIR(folder.st_mode) &&
         (folder.st_mode & S_IWOTH) == 0;
}

}  // namespace ovra::file
