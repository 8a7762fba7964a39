/*
 * Wraps the system calls behind reading in pieces and replacing files atomically. A Reader refills
 * one buffer with each call to Next. An AtomicWriter fills a randomly named file in the target's
 * folder; a commit syncs that file, gives it the target's name and then syncs the folder, in this
 * order. Its open descriptor also records that the hidden file still has to be removed.
 */
#include "base/file/stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "base/file/path.h"
#include "base/file/system_error.h"
#include "base/text/oqstring.h"

namespace ovra::file {
namespace {

constexpr size_t kPieceSize = size_t{64} << 10;

Descriptor OpenDescriptor(const std::string& path, int flags, mode_t mode = 0) {
  return Descriptor(RetryInterrupted([&] { return open(path.c_str(), flags | O_CLOEXEC, mode); }));
}

// Makes a new name in the folder survive a power cut. Some file systems cannot, and the file is
// in place either way, so this does not fail.
void SyncFolder(const std::string& path) {
  if (const Descriptor folder = OpenDescriptor(path, O_RDONLY | O_DIRECTORY)) fsync(folder.get());
}

Inspection InspectionOf(const struct stat& status) {
  return {.is_regular = S_ISREG(status.st_mode),
          .size = status.st_size,
          .device = status.st_dev,
          .inode = status.st_ino};
}

}  // namespace

Result<Inspection> Inspect(std::string_view path) {
  struct stat status = {};
  if (lstat(SystemPath(path).c_str(), &status) != 0) return SystemError("lstat", path);
  return InspectionOf(status);
}

Descriptor::~Descriptor() {
  if (number_ >= 0) close(number_);
}

Reader::Reader(std::string path, Descriptor descriptor)
    : path_(std::move(path)), descriptor_(std::move(descriptor)), buffer_(kPieceSize, '\0') {}

Result<Reader> Reader::Open(std::string_view path) { return OpenWith(path, O_RDONLY); }

Result<Reader> Reader::OpenWithoutWaiting(std::string_view path) {
  return OpenWith(path, O_RDONLY | O_NONBLOCK);
}

Result<Reader> Reader::OpenWith(std::string_view path, int flags) {
  Descriptor descriptor = OpenDescriptor(SystemPath(path), flags);
  if (!descriptor) return SystemError("open", path);
  return Reader(std::string(path), std::move(descriptor));
}

// Asks about the descriptor and not the path, so a caller can compare the result with an earlier
// Inspect of the path and notice a file swapped in between.
Result<Inspection> Reader::Inspect() const {
  struct stat status = {};
  if (fstat(descriptor_.get(), &status) != 0) return SystemError("stat", path_);
  return InspectionOf(status);
}

// Makes one read, which may fill only part of the buffer. A short piece is therefore not the end;
// callers go on until an empty one. Each call overwrites the piece before it.
Result<std::string_view> Reader::Next() {
  const ssize_t count =
      RetryInterrupted([&] { return read(descriptor_.get(), buffer_.data(), buffer_.size()); });
  if (count < 0) return SystemError("read", path_);
  return std::string_view(buffer_.data(), static_cast<size_t>(count));
}

AtomicWriter::AtomicWriter(std::string path, std::string hidden_path, Descriptor descriptor)
    : path_(std::move(path)),
      hidden_path_(std::move(hidden_path)),
      descriptor_(std::move(descriptor)) {}

Result<AtomicWriter> AtomicWriter::Create(std::string_view path, Access access) {
  // SystemPath is empty for a path with a NUL byte. Without this check the hidden file could still
  // be created, and the commit would rename it to the part before the NUL.
  if (SystemPath(path).empty()) return SystemError("open", path, ENOENT);
  // The hidden file lies in the target's own folder because rename cannot move a file to another
  // file system.
  std::string hidden_path = JoinPath(DirName(path), ".writing-" + text::RandStringWithCharset(16));
  Descriptor descriptor = OpenDescriptor(hidden_path, O_WRONLY | O_CREAT | O_EXCL,
                                         access == Access::kOwnerOnly ? 0600 : 0666);
  if (!descriptor) return SystemError("open", path);
  return AtomicWriter(std::string(path), std::move(hidden_path), std::move(descriptor));
}

AtomicWriter::~AtomicWriter() {
  // A moved-from writer has no descriptor, and Finish gives it up after a commit, so neither
  // removes anything here.
  if (descriptor_) unlink(hidden_path_.c_str());
}

Status AtomicWriter::Write(std::string_view bytes) {
  // WriteAt leaves size_ alone. After 100 bytes written and an 8-byte header rewritten at offset
  // 0, the next Write still goes to offset 100. A failed write does not advance size_ either.
  RETURN_IF_ERROR(WriteAt(size_, bytes));
  size_ += bytes.size();
  return {};
}

Status AtomicWriter::WriteAt(size_t offset, std::string_view bytes) {
  // pwrite may take fewer bytes than offered, so the text and the offset move on together until
  // nothing is left.
  while (!bytes.empty()) {
    const ssize_t count = RetryInterrupted([&] {
      return pwrite(descriptor_.get(), bytes.data(), bytes.size(), static_cast<off_t>(offset));
    });
    if (count < 0) return SystemError("write", path_);
    bytes.remove_prefix(static_cast<size_t>(count));
    offset += static_cast<size_t>(count);
  }
  return {};
}

Status AtomicWriter::Commit() {
  // The content must reach the disk before the name changes; otherwise a power cut could leave the
  // new name on incomplete content.
  RETURN_IF_ERROR(Flush());
  if (rename(hidden_path_.c_str(), path_.c_str()) != 0) return SystemError("rename", path_);
  Finish();
  return {};
}

Result<bool> AtomicWriter::CommitIfAbsent() {
  RETURN_IF_ERROR(Flush());
  const char* from = hidden_path_.c_str();
  // The flag makes the check and the rename one step. A separate check would let another process
  // create the file in between and lose it.
  int result = renameat2(AT_FDCWD, from, AT_FDCWD, path_.c_str(), RENAME_NOREPLACE);
  if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
    // Network file systems lack that flag, but refuse a link onto an existing name.
    result = link(from, path_.c_str());
    // The link gave the file a second name, so the hidden one has to go.
    if (result == 0) unlink(from);
  }
  // The descriptor stays open on this path and on failure, so the destructor removes the hidden
  // file.
  if (result != 0 && errno == EEXIST) return false;
  if (result != 0) return SystemError("rename", path_);
  Finish();
  return true;
}

Status AtomicWriter::Flush() {
  if (RetryInterrupted([&] { return fsync(descriptor_.get()); }) != 0) {
    return SystemError("sync", path_);
  }
  return {};
}

void AtomicWriter::Finish() {
  // Move assignment swaps, so the temporary takes the old descriptor and closes it at once. From
  // here on the destructor no longer unlinks.
  descriptor_ = Descriptor();
  SyncFolder(DirName(path_));
}

}  // namespace ovra::file
