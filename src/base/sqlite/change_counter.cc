#include "base/sqlite/change_counter.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <string>

#include "base/file/system_error.h"

namespace ovra::sqlite {
namespace {

// From the file format: the versions for writing and reading at 18 and 19 (2 for WAL), and the
// change counter, big-endian, at 24.
constexpr off_t kVersionsAt = 18;
constexpr size_t kCounterAt = 24 - kVersionsAt;
constexpr uint8_t kWalVersion = 2;

}  // namespace

Result<ChangeCounter> ChangeCounter::Open(std::string_view path) {
  file::Descriptor file(open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return Errorf("open %s: %s", path, file::SystemErrorText(errno));
  return ChangeCounter(std::move(file));
}

std::optional<uint32_t> ChangeCounter::Read() const {
  std::array<uint8_t, kCounterAt + 4> header;
  if (pread(file_.get(), header.data(), header.size(), kVersionsAt) !=
      static_cast<ssize_t>(header.size()))
    return std::nullopt;
  if (header[0] == kWalVersion || header[1] == kWalVersion) return std::nullopt;
  uint32_t count = 0;
  for (size_t i = kCounterAt; i < header.size(); ++i) count = count << 8 | header[i];
  return count;
}

}  // namespace ovra::sqlite
