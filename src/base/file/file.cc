/*
 * Carries out operations on whole files and folders with POSIX calls. Reads pull pieces from a
 * Reader until an empty one comes. Writes that replace a file go through an AtomicWriter, which
 * removes its hidden file when it is destroyed without a commit, so an early error return leaves
 * the target as it was. The listings share SortedEntryPaths, and ListDir and RemoveIfExists use
 * IsNotExist to pass over what is already gone.
 */
#include "base/file/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "base/file/environment.h"
#include "base/file/path.h"
#include "base/file/stream.h"
#include "base/file/system_error.h"
#include "base/text/strings.h"

namespace ovra::file {
namespace {

// The caller decides what is described: `status` from stat is about a link's target, from lstat
// about the link itself.
FileInfo ToFileInfo(std::string_view path, const struct stat& status) {
  const auto since_epoch = std::chrono::seconds(status.st_mtim.tv_sec) +
                           std::chrono::nanoseconds(status.st_mtim.tv_nsec);
  return {.path = std::string(path),
          .name = BaseName(path),
          .size = status.st_size,
          .modified = std::chrono::system_clock::time_point(since_epoch),
          .is_dir = S_ISDIR(status.st_mode)};
}

struct FolderCloser {
  void operator()(DIR* folder) const { closedir(folder); }
};

// Answers the folder's path joined with each name, unexamined, so that callers can choose between
// stat, lstat and no check at all.
Result<std::vector<std::string>> SortedEntryPaths(std::string_view path) {
  const std::unique_ptr<DIR, FolderCloser> folder(opendir(SystemPath(path).c_str()));
  if (!folder) return SystemError("open", path);
  std::vector<std::string> paths;
  while (true) {
    // readdir answers null both at the end and on failure, and leaves errno alone at the end. Only
    // a zero set before each call tells the two apart after the loop.
    errno = 0;
    const dirent* entry = readdir(folder.get());
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") paths.push_back(JoinPath(path, name));
  }
  if (errno != 0) return SystemError("read", path);
  // The paths differ only in their last element, so this sorts them by name, in byte order.
  std::ranges::sort(paths);
  return paths;
}

// The depth is bounded by the longest path that the system accepts.
Status CollectFiles(std::string_view folder, std::vector<FileInfo>& files) {
  ASSIGN_OR_RETURN(const std::vector<std::string> paths, SortedEntryPaths(folder));
  for (const std::string& path : paths) {
    struct stat status{};
    // lstat describes a link itself, which is neither a folder nor a regular file and so matches
    // no branch below. Following links could lead the walk out of the tree or round in a circle.
    if (lstat(path.c_str(), &status) != 0) {
      // An entry may be removed between the listing and this call; that is no failure of the walk.
      if (errno != ENOENT) return SystemError("stat", path);
    } else if (S_ISDIR(status.st_mode)) {
      RETURN_IF_ERROR(CollectFiles(path, files));
    } else if (S_ISREG(status.st_mode)) {
      files.push_back(ToFileInfo(path, status));
    }
  }
  return {};
}

}  // namespace

Result<std::string> ReadFile(std::string_view path) {
  ASSIGN_OR_RETURN(Reader reader, Reader::Open(path));
  std::string content;
  while (true) {
    ASSIGN_OR_RETURN(const std::string_view piece, reader.Next());
    if (piece.empty()) return content;
    content.append(piece);
  }
}

Status WriteFile(std::string_view path, std::string_view content, Access access) {
  ASSIGN_OR_RETURN(AtomicWriter writer, AtomicWriter::Create(path, access));
  RETURN_IF_ERROR(writer.Write(content));
  return writer.Commit();
}

Result<bool> WriteFileIfAbsent(std::string_view path, std::string_view content, Access access) {
  // When the commit answers false, the writer's destructor still removes the hidden file with the
  // unused content.
  ASSIGN_OR_RETURN(AtomicWriter writer, AtomicWriter::Create(path, access));
  RETURN_IF_ERROR(writer.Write(content));
  return writer.CommitIfAbsent();
}

Status AppendFile(std::string_view path, std::string_view content) {
  const std::string system_path = SystemPath(path);
  // O_APPEND moves to the end of the file before each write, so content that another process added
  // meanwhile is not overwritten.
  const Descriptor descriptor(RetryInterrupted(
      [&] { return open(system_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666); }));
  if (!descriptor) return SystemError("open", path);
  // write may take only part of the content. After 3 of 10 bytes, say, the loop goes on with the
  // other 7. A failure then leaves the part already written in the file.
  while (!content.empty()) {
    const ssize_t count =
        RetryInterrupted([&] { return write(descriptor.get(), content.data(), content.size()); });
    if (count < 0) return SystemError("write", path);
    content.remove_prefix(static_cast<size_t>(count));
  }
  return {};
}

// The copy gets the default mode, not the mode of `from`. A failed read returns before the commit,
// so `to` never receives half a file.
Status CopyFile(std::string_view from, std::string_view to) {
  ASSIGN_OR_RETURN(Reader reader, Reader::Open(from));
  ASSIGN_OR_RETURN(AtomicWriter writer, AtomicWriter::Create(to));
  while (true) {
    ASSIGN_OR_RETURN(const std::string_view piece, reader.Next());
    if (piece.empty()) return writer.Commit();
    RETURN_IF_ERROR(writer.Write(piece));
  }
}

Status Rename(std::string_view from, std::string_view to) {
  if (rename(SystemPath(from).c_str(), SystemPath(to).c_str()) == 0) return {};
  // Saved first, because the calls that build the message may change errno.
  const int code = errno;
  return SystemError("rename", text::Join({from, to}, " "), code);
}

bool FileExists(std::string_view path) {
  const Result<FileInfo> info = Stat(path);
  return info && !info->is_dir;
}

bool DirExists(std::string_view path) {
  const Result<FileInfo> info = Stat(path);
  return info && info->is_dir;
}

Result<FileInfo> Stat(std::string_view path) {
  struct stat status{};
  if (stat(SystemPath(path).c_str(), &status) != 0) return SystemError("stat", path);
  return ToFileInfo(path, status);
}

Result<std::vector<FileInfo>> ListDir(std::string_view path) {
  ASSIGN_OR_RETURN(const std::vector<std::string> paths, SortedEntryPaths(path));
  std::vector<FileInfo> entries;
  for (const std::string& entry_path : paths) {
    // Stat follows links, so a link whose target is missing is left out like an entry that has
    // vanished. Any other failure ends the listing.
    Result<FileInfo> entry = Stat(entry_path);
    if (entry) {
      entries.push_back(*std::move(entry));
    } else if (!IsNotExist(entry.error())) {
      return entry.error();
    }
  }
  return entries;
}

Result<std::vector<std::string>> ListNames(std::string_view path) {
  ASSIGN_OR_RETURN(std::vector<std::string> names, SortedEntryPaths(path));
  // Shortening the paths in place keeps their order, since all share the same folder.
  for (std::string& name : names) name = BaseName(name);
  return names;
}

Result<std::vector<FileInfo>> ListFilesRecursively(std::string_view path) {
  std::vector<FileInfo> files;
  RETURN_IF_ERROR(CollectFiles(path, files));
  return files;
}

// Makes one folder for each prefix of the path, from the top down. `access` applies to each folder
// made on the way, parents included, while existing folders keep their mode.
Status MakeDirs(std::string_view path, Access access) {
  const std::string whole = SystemPath(path);
  const mode_t mode = access == Access::kOwnerOnly ? 0700 : 0777;
  for (size_t end = 0; end != std::string::npos;) {
    // Searching from `end + 1` skips the root's slash: "/a/b" gives "/a", then finds no further
    // slash, so substr takes the whole path and the loop ends.
    end = whole.find('/', end + 1);
    const std::string folder = whole.substr(0, end);
    // Trying first and checking afterwards lets several processes make the same folders at once:
    // the one that comes late finds the folder there and goes on.
    if (mkdir(folder.c_str(), mode) == 0) continue;
    // If the name is taken and DirExists then says no, something other than a folder is in the
    // way, which "file exists" would not explain. The code is picked before DirExists can change
    // errno.
    const int code = errno == EEXIST ? ENOTDIR : errno;
    if (!DirExists(folder)) return SystemError("mkdir", folder, code);
  }
  return {};
}

Status MakeOwnerOnly(std::string_view path) {
  struct stat status;
  const std::string system_path = SystemPath(path);
  if (stat(system_path.c_str(), &status) != 0) return SystemError("stat", path);
  // The mask only takes bits away: 0755 becomes 0700, 0644 becomes 0600, and 0440 becomes 0400
  // without gaining write access.
  if (chmod(system_path.c_str(), status.st_mode & 0700) != 0) return SystemError("chmod", path);
  return {};
}

Result<bool> CreateOwnerOnlyIfAbsent(std::string_view path) {
  const Descriptor created(RetryInterrupted([&] {
    // O_EXCL makes the check and the creation one step, so of several racing processes only one
    // creates the file. The mode is given here because a later chmod would leave a moment with
    // wider access.
    return open(SystemPath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  }));
  if (created) return true;
  if (errno == EEXIST) return false;
  return SystemError("open", path);
}

Result<std::string> MakeTempDir(std::string_view name_prefix) {
  constexpr size_t kRandomPlaces = 6;
  // SafeFileName keeps the prefix from naming another folder: "a/b" becomes "a_b", and an empty
  // prefix becomes "_".
  std::string path = JoinPath(SystemTempDir(), SafeFileName(name_prefix));
  path.append(kRandomPlaces, 'X');
  // mkdtemp writes the random characters over the six "X" in place, so `path` holds the real name
  // afterwards. It creates the folder with mode 0700.
  if (mkdtemp(path.data()) == nullptr) return SystemError("mkdir", path);
  return path;
}

Status Remove(std::string_view path) {
  if (std::remove(SystemPath(path).c_str()) != 0) return SystemError("remove", path);
  return {};
}

Status RemoveIfExists(std::string_view path) {
  Status removed = Remove(path);
  if (!removed && IsNotExist(removed.error())) return {};
  return removed;
}

Status RemoveAll(std::string_view path) {
  std::error_code error;
  std::filesystem::remove_all(SystemPath(path), error);
  if (error && error.value() != ENOENT) return SystemError("remove", path, error.value());
  return {};
}

Status RemoveSQLiteDatabase(std::string_view path) {
  // The database itself goes first. If it cannot be removed, the loop stops with its "-wal" and
  // journal still there, which may hold changes that the database needs.
  for (std::string_view suffix : {"", "-wal", "-shm", "-journal"}) {
    RETURN_IF_ERROR(RemoveIfExists(text::Concat({path, suffix})));
  }
  return {};
}

}  // namespace ovra::file
