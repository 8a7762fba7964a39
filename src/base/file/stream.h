// Files read or written piece by piece, for content that should not be held in memory whole.
// Each object is for one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "base/error/error.h"
#include "base/file/file.h"

namespace ovra::file {

// Owns a file descriptor.
class Descriptor {
 public:
  explicit Descriptor(int number = -1) : number_(number) {}
  Descriptor(Descriptor&& other) noexcept : number_(std::exchange(other.number_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(number_, other.number_);
    return *this;
  }
  ~Descriptor();

  int get() const { return number_; }
  explicit operator bool() const { return number_ >= 0; }

 private:
  int number_;
};

// For making sure that a path from outside names a plain file, and that this is what got opened.
struct Inspection {
  bool is_regular = false;  // No folder, symbolic link, pipe or device.
  int64_t size = 0;
  uint64_t device = 0;
  uint64_t inode = 0;

  bool IsSameFile(const Inspection& other) const {
    return device == other.device && inode == other.inode;
  }
};
// Of a symbolic link itself, and not of what it points to.
Result<Inspection> Inspect(std::string_view path);

class Reader {
 public:
  static Result<Reader> Open(std::string_view path);
  // Returns at once even if the path turns out to name a pipe that nobody writes to.
  static Result<Reader> OpenWithoutWaiting(std::string_view path);

  // Of the open file, whatever its path names by now.
  Result<Inspection> Inspect() const;

  // The next piece of the file, valid until the next call; empty at the end.
  Result<std::string_view> Next();

 private:
  Reader(std::string path, Descriptor descriptor);
  static Result<Reader> OpenWith(std::string_view path, int flags);

  std::string path_;
  Descriptor descriptor_;
  std::string buffer_;
};

// Writes to a hidden file beside `path`, which takes that name only once it is complete and on
// the disk. Without a successful commit nothing is left behind and `path` is untouched.
class AtomicWriter {
 public:
  static Result<AtomicWriter> Create(std::string_view path, Access access = Access::kDefault);

  AtomicWriter(AtomicWriter&&) noexcept = default;
  ~AtomicWriter();

  Status Write(std::string_view bytes);
  // Overwrites bytes that were written before, such as a header whose content is known last.
  Status WriteAt(size_t offset, std::string_view bytes);

  // Replaces whatever file `path` names.
  Status Commit();
  // Answers false, and changes nothing, when `path` exists.
  Result<bool> CommitIfAbsent();

 private:
  AtomicWriter(std::string path, std::string hidden_path, Descriptor descriptor);
  Status Flush();
  void Finish();

  std::string path_;
  std::string hidden_path_;
  Descriptor descriptor_;  // Open for as long as the hidden file is this object's to remove.
  size_t size_ = 0;
};

}  // namespace ovra::file
