#include "base/logsink/rotating_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "base/file/file.h"
#include "base/file/path.h"
#include "base/file/system_error.h"
#include "base/oqtime/layout.h"

namespace ovra::log {
namespace {

// Names in this form sort by age.
constexpr std::string_view kStampLayout = "2006-01-02T15-04-05.000";

// What stands before and after the time in the name of a backup.
struct BackupName {
  explicit BackupName(std::string_view filename)
      : prefix(file::BaseName(filename)), extension(file::Extension(filename)) {
    prefix.replace(prefix.size() - extension.size(), extension.size(), "-");
  }

  std::string At(Time t) const {
    return prefix + oqtime::Format(t, kStampLayout, oqtime::Zone::Utc()) + extension;
  }

  // Nothing for a file that is not such a backup.
  std::optional<Time> TimeOf(std::string_view name) const {
    if (!name.starts_with(prefix)) return std::nullopt;
    const auto t = oqtime::Parse(kStampLayout, name.substr(prefix.size(), kStampLayout.size()));
    return t && At(*t) == name ? std::optional(*t) : std::nullopt;
  }

  std::string prefix;
  std::string extension;
};

// A plain file of this user's; a link is not, whoever owns it.
bool IsOwnFile(const std::string& path) {
  struct stat status{};
  return lstat(file::SystemPath(path).c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         status.st_uid == geteuid();
}

}  // namespace

Status RotatingFile::Write(std::string_view bytes) {
  const std::lock_guard lock(mutex_);
  if (!file_) RETURN_IF_ERROR(OpenFile());
  if (size_ > 0 && size_ + std::ssize(bytes) > settings_.max_bytes) {
    RETURN_IF_ERROR(SetAside());
    RETURN_IF_ERROR(OpenFile());
  }
  while (!bytes.empty()) {
    const ssize_t written =
        file::RetryInterrupted([&] { return write(file_.get(), bytes.data(), bytes.size()); });
    if (written < 0) return file::SystemError("write", settings_.filename);
    bytes.remove_prefix(static_cast<size_t>(written));
    size_ += written;
  }
  return {};
}

Status RotatingFile::Sync() {
  const std::lock_guard lock(mutex_);
  if (file_ && fsync(file_.get()) != 0) return file::SystemError("sync", settings_.filename);
  return {};
}

Status RotatingFile::Open() {
  const std::lock_guard lock(mutex_);
  return file_ ? Status() : OpenFile();
}

Status RotatingFile::OpenFile() {
  RETURN_IF_ERROR(file::MakeDirs(file::DirName(settings_.filename)));
  // The file may be in a folder where other users can plant a link, a hard link to a file of this
  // user's, a pipe that would hold the open up, or the file itself.
  file::Descriptor opened(open(file::SystemPath(settings_.filename).c_str(),
                               O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                               0600));
  struct stat status{};
  if (!opened || fstat(opened.get(), &status) != 0) {
    return file::SystemError("open", settings_.filename);
  }
  if (!S_ISREG(status.st_mode) || status.st_nlink != 1 || status.st_uid != geteuid()) {
    return Errorf("refused %s: not a file of this user's own", settings_.filename);
  }
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return Errorf("refused %s: others may write it", settings_.filename);
  }
  // The user's own file may have been made readable by all; the log is for support's eyes.
  if ((status.st_mode & 077) != 0 && fchmod(opened.get(), 0600) != 0) {
    return file::SystemError("chmod", settings_.filename);
  }
  if (fcntl(opened.get(), F_SETFL, O_APPEND) != 0) {
    return file::SystemError("open", settings_.filename);
  }
  file_ = std::move(opened);
  size_ = status.st_size;
  RemoveOldBackups();
  return {};
}

Status RotatingFile::SetAside() {
  file_ = file::Descriptor();
  const BackupName name(settings_.filename);
  const std::string folder = file::DirName(settings_.filename);
  Time stamp = clock_.Now();
  while (file::FileExists(file::JoinPath(folder, name.At(stamp)))) stamp += 1ms;
  const Status renamed = file::Rename(settings_.filename, file::JoinPath(folder, name.At(stamp)));
  // Someone may have deleted the full file already.
  return renamed || file::IsNotExist(renamed.error()) ? Status() : renamed;
}

// What cannot be removed now is tried again at the next rotation. In a folder that every user may
// write, a file named like a backup may be another user's, dated later than any of ours, and a link
// there that cannot be followed must not stop the removal.
void RotatingFile::RemoveOldBackups() const {
  const std::string folder = file::DirName(settings_.filename);
  const auto names = file::ListNames(folder);
  if (!names) return;
  const BackupName name(settings_.filename);
  size_t seen = 0;
  for (auto entry = names->rbegin(); entry != names->rend(); ++entry) {
    const std::optional<Time> rotated = name.TimeOf(*entry);
    const std::string path = file::JoinPath(folder, *entry);
    if (!rotated || !IsOwnFile(path)) continue;
    if (++seen > settings_.max_backups || clock_.Since(*rotated) > settings_.max_age) {
      static_cast<void>(file::Remove(path));
    }
  }
}

}  // namespace ovra::log
