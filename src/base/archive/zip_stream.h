// Lets minizip work on our own sources and destinations. Internal to this module.
#pragma once

#include <minizip/ioapi.h>

#include <cstdint>
#include <string_view>

namespace ovra::archive {

// A seekable run of bytes. It must stay where it is while minizip holds its callbacks.
class ZipStream {
 public:
  virtual ~ZipStream() = default;

  zlib_filefunc64_def Callbacks();

 private:
  virtual uint64_t Size() const = 0;
  // Up to `size` bytes. In both, `offset` is at most Size().
  virtual std::string_view ReadAt(uint64_t /*offset*/, size_t /*size*/) { return {}; }
  virtual bool WriteAt(uint64_t /*offset*/, std::string_view /*bytes*/) { return false; }

  bool Seek(uint64_t offset, int origin);

  uint64_t position_ = 0;
};

}  // namespace ovra::archive
