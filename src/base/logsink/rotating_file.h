// A log file that is set aside when it is full, keeping a few of its predecessors.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/file/stream.h"
#include "base/oqtime/clock.h"

namespace ovra::log {

struct RotationSettings {
  std::string filename;
  int64_t max_bytes = 10 * 1024 * 1024;
  size_t max_backups = 3;
  Duration max_age = std::chrono::days(28);
};

// "app.log" is set aside as "app-2024-05-17T12-00-00.000.log", by the time in UTC. The file is
// opened at the first write, and is for this user's eyes only: a link, a hard link or anything but
// a file in its place, or a file that another user owns or may write, is refused, and one that
// others may read is made owner-only before anything is written. Only this user's own files count
// as backups, to be kept or removed. Threads may share the object.
class RotatingFile {
 public:
  explicit RotatingFile(RotationSettings settings, const Clock& clock = SystemClock())
      : settings_(std::move(settings)), clock_(clock) {}

  // Appends `bytes`, unbuffered and in one piece, to a new file if they do not fit in this one.
  Status Write(std::string_view bytes);

  // Opens the file now rather than at the first write.
  Status Open();

  // Forces what has been written onto the disk.
  Status Sync();

 private:
  Status OpenFile();
  Status SetAside();
  void RemoveOldBackups() const;

  const RotationSettings settings_;
  const Clock& clock_;
  std::mutex mutex_;
  file::Descriptor file_;
  int64_t size_ = 0;
};

}  // namespace ovra::log
