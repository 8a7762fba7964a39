/*
 * Turns a ZipStream into the table of C callbacks through which minizip reads, writes and seeks.
 * The object serves as both the opaque pointer and the handle that open returns, so all the
 * callbacks share its one position. Closing does nothing, as the stream belongs to its creator.
 */
#include "base/archive/zip_stream.h"

namespace ovra::archive {
namespace {

ZipStream& Self(void* stream) { return *static_cast<ZipStream*>(stream); }

}  // namespace

zlib_filefunc64_def ZipStream::Callbacks() {
  return {
      .zopen64_file = [](void* self, const void*, int) { return self; },
      .zread_file = [](void* self, void*, void* buffer, uLong size) -> uLong {
        const std::string_view bytes = Self(self).ReadAt(Self(self).position_, size);
        Self(self).position_ += bytes.size();
        return bytes.copy(static_cast<char*>(buffer), size);
      },
      .zwrite_file = [](void* self, void*, const void* buffer, uLong size) -> uLong {
        const std::string_view bytes(static_cast<const char*>(buffer), size);
        // A count short of `size` tells minizip that the write failed; the position stays where it
        // was.
        if (!Self(self).WriteAt(Self(self).position_, bytes)) return 0;
        Self(self).position_ += size;
        return size;
      },
      .ztell64_file = [](void* self, void*) -> ZPOS64_T { return Self(self).position_; },
      .zseek64_file = [](void* self, void*, ZPOS64_T offset, int origin) -> long {
        return Self(self).Seek(offset, origin) ? 0 : -1;
      },
      .zclose_file = [](void*, void*) { return 0; },
      .zerror_file = [](void*, void*) { return 0; },
      .opaque = this,
  };
}

bool ZipStream::Seek(uint64_t offset, int origin) {
  // With the position at 10, an offset of 4 from the current place gives 14. The very end is
  // allowed, since that is where appending happens; anything beyond is refused and leaves the
  // position alone. ReadAt and WriteAt count on this bound.
  uint64_t target = offset;
  if (origin == ZLIB_FILEFUNC_SEEK_CUR) target += position_;
  if (origin == ZLIB_FILEFUNC_SEEK_END) target += Size();
  if (target > Size()) return false;
  position_ = target;
  return true;
}

}  // namespace ovra::archive
