#include "base/memory/release.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace ovra::memory {

void ReturnPages(void* data, size_t size) {
  static const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<uintptr_t>(data);
  const uintptr_t first = (begin + page - 1) / page * page;
  const uintptr_t last = (begin + size) / page * page;
  // The allocator's own records lie outside the buffer, in the pages at either end, which stay.
  if (first < last) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

void Release(std::string& bytes) {
  std::string gone;
  gone.swap(bytes);
  // The whole buffer, beyond the bytes in use too, which an earlier owner may have written. A short
  // text lies inside the string itself, and holds no whole page.
  ReturnPages(gone.data(), gone.capacity() + 1);
}

}  // namespace ovra::memory
