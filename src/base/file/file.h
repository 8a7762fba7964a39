// Whole files and folders. Paths are UTF-8 texts; see path.h for building them.
//
// Errors read "open /a/b: no such file or directory"; IsNotExist recognises that case. No
// descriptor opened here is inherited by a child process of the host.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"

namespace ovra::file {

// True when the error, however wrapped, says that a file or folder does not exist.
bool IsNotExist(const Error& error);

enum class Access {
  kDefault,    // What the process's umask allows.
  kOwnerOnly,  // For secrets: nobody but this user.
};

Result<std::string> ReadFile(std::string_view path);

// Creates or replaces the file atomically and durably: a reader, or the next start after a power
// cut, finds the old content or the new, never a mixture. The folder must exist.
Status WriteFile(std::string_view path, std::string_view content, Access access = Access::kDefault);

// As WriteFile, but leaves an existing file alone and answers false. Of several processes that
// race to create the file, exactly one is answered true.
Result<bool> WriteFileIfAbsent(std::string_view path, std::string_view content,
                               Access access = Access::kDefault);

// Adds to the end of the file, creating it when needed.
Status AppendFile(std::string_view path, std::string_view content);

// Copies without holding the file in memory; `to` is replaced as by WriteFile.
Status CopyFile(std::string_view from, std::string_view to);
// Moves a file or folder within one file system, replacing a file at `to`.
Status Rename(std::string_view from, std::string_view to);

// True for something that exists, can be examined and is not a folder.
bool FileExists(std::string_view path);
bool DirExists(std::string_view path);

struct FileInfo {
  std::string path;
  std::string name;  // The last element of the path.
  int64_t size = 0;
  std::chrono::system_clock::time_point modified;
  bool is_dir = false;
};
// Follows symbolic links.
Result<FileInfo> Stat(std::string_view path);
// The entries of a folder, sorted by name. Entries that vanish meanwhile are left out.
Result<std::vector<FileInfo>> ListDir(std::string_view path);
// The names of a folder's entries, sorted, without examining them: in a folder that every user may
// write, an entry that cannot be examined (a link that loops) fails no listing.
Result<std::vector<std::string>> ListNames(std::string_view path);
// The regular files in and below a folder, depth first by name. Symbolic links are left out.
Result<std::vector<FileInfo>> ListFilesRecursively(std::string_view path);

// Makes the folder and its missing parents; an existing folder is fine.
Status MakeDirs(std::string_view path, Access access = Access::kDefault);

// Takes from the group and from everyone else all access to an existing file or folder.
Status MakeOwnerOnly(std::string_view path);

// Creates an empty owner-only file unless something is there already, so that whatever opens it
// next, such as SQLite, keeps that mode. Answers whether it created one.
Result<bool> CreateOwnerOnlyIfAbsent(std::string_view path);
// Makes a new owner-only folder in the system's temporary folder and answers its path.
Result<std::string> MakeTempDir(std::string_view name_prefix);

// Removes a file or an empty folder; one that does not exist is an error (IsNotExist).
Status Remove(std::string_view path);
Status RemoveIfExists(std::string_view path);
// Removes a file, or a folder with all that it holds; one that does not exist is fine.
Status RemoveAll(std::string_view path);
// Removes a closed database and its "-wal", "-shm" and "-journal" files, up to the first failure.
// Files that do not exist are skipped.
Status RemoveSQLiteDatabase(std::string_view path);

}  // namespace ovra::file
