// ZIP archives. Entries keep their order, are written with Deflate and without a modification
// time, and may repeat a name.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/archive/gzip.h"
#include "base/error/error.h"

namespace ovra::archive {

struct ZipEntry {
  // UTF-8, with "/" between folders. One read from an archive is outside input: not safe as a path.
  std::string name;
  std::string content;

  bool operator==(const ZipEntry&) const = default;
};

// A whole archive in memory.
Result<std::string> WriteZip(std::span<const ZipEntry> entries);

// The names in the archive's directory. Unpacks nothing, so it is the cheap test for "is a ZIP".
Result<std::vector<std::string>> ListZip(std::string_view archive);
// Every entry, unpacked and checked against its checksum; at most `limit` bytes in all.
Result<std::vector<ZipEntry>> ReadZip(std::string_view archive, size_t limit = kDefaultUnpackLimit);

class ZipOutput;

// Streams an archive of any size to a file, which appears (replacing any other) only when Finish
// succeeds; otherwise nothing is left behind. For one thread at a time. To pack a file, pass the
// pieces of a file::Reader to Write, checking for cancellation between them.
class ZipWriter {
 public:
  static Result<ZipWriter> Create(std::string_view path);

  ZipWriter(ZipWriter&&) noexcept;
  ~ZipWriter();

  // Ends the entry before and starts a new one.
  Status BeginEntry(std::string_view name);
  // Adds to the current entry.
  Status Write(std::string_view bytes);
  // Fails, too, when an earlier call did.
  Status Finish();

 private:
  explicit ZipWriter(std::unique_ptr<ZipOutput> output);

  std::unique_ptr<ZipOutput> output_;
};

}  // namespace ovra::archive
