// The folders of the user whom the library runs as, and whether a folder is the user's own.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error/error.h"

namespace ovra::file {

// Where this user's applications keep their data: XDG_DATA_HOME when it is an absolute path, else
// ".local/share" in the user's home folder, which is HOME when that is absolute, else the one that
// the system's user database gives. Nothing when no home folder is known.
std::optional<std::string> UserDataDir();

// Makes the folder and its missing parents owner-only, as MakeDirs does, and answers whether it is
// one that this user holds: a folder of this user's that not everyone may write, or a link of this
// user's to one. In a folder that another user made or may write, that user could read what is
// kept there, or put a link in the place of a file. An error when it cannot be made or examined.
Result<bool> MakeOwnDir(std::string_view path);

}  // namespace ovra::file
