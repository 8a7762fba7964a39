/*
 * Lists or unpacks a ZIP archive held in memory, with minizip reading the caller's bytes through a
 * ZipStream. ForEachEntry opens the archive, walks its directory and calls a visitor while minizip
 * stands on that entry, which is what CurrentName and CurrentContent rely on. The first failure
 * ends the walk, and the entries gathered so far are dropped.
 */
#include <minizip/unzip.h>

#include <functional>

#include "base/archive/zip.h"
#include "base/archive/zip_stream.h"

namespace ovra::archive {
namespace {

// Borrows the bytes, which must outlive it. It leaves WriteAt alone, so writes are refused.
class MemoryInput final : public ZipStream {
 public:
  explicit MemoryInput(std::string_view bytes) : bytes_(bytes) {}

 private:
  uint64_t Size() const override { return bytes_.size(); }
  std::string_view ReadAt(uint64_t offset, size_t size) override {
    // substr shortens a read that runs past the end but throws for an offset beyond it, which Seek
    // rules out.
    return bytes_.substr(offset, size);
  }

  const std::string_view bytes_;
};

Error InvalidArchive() { return Errorf("zip: not a valid zip file"); }

// Only an end-of-directory record, which minizip takes for no archive at all.
bool IsEmptyArchive(std::string_view archive) {
  // Matches just the 22-byte form, 4 bytes of signature and 18 zeros; a record with an archive
  // comment does not count.
  return archive == std::string("PK\x05\x06") + std::string(18, '\0');
}

Result<std::string> CurrentName(unzFile zip) {
  // Asked twice: first for the length of the name, then for its bytes, into a buffer of exactly
  // that length.
  unz_file_info64 info = {};
  if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
    return InvalidArchive();
  }
  std::string name(info.size_filename, '\0');  // A 16-bit length.
  if (unzGetCurrentFileInfo64(zip, nullptr, name.data(), name.size(), nullptr, 0, nullptr, 0) !=
      UNZ_OK) {
    return InvalidArchive();
  }
  return name;
}

// The size that the entry declares is compared with, but never allocated.
Result<std::string> CurrentContent(unzFile zip, size_t limit) {
  unz_file_info64 info = {};
  if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
      unzOpenCurrentFile(zip) != UNZ_OK) {
    return Errorf("damaged header or unsupported compression");
  }
  std::string content;
  char piece[32 << 10];
  int count = 0;
  while ((count = unzReadCurrentFile(zip, piece, sizeof piece)) > 0) {
    content.append(piece, static_cast<size_t>(count));
    // Checked after the append, so content can pass the limit by at most one 32 KiB piece before
    // this fails. The entry is then still open, and unzClose ends it.
    if (content.size() > limit) return Errorf("content is too large");
  }
  // minizip compares checksums only for an entry of the declared size.
  if (count < 0 || content.size() != info.uncompressed_size || unzCloseCurrentFile(zip) != UNZ_OK) {
    return Errorf("damaged content");
  }
  return content;
}

Status ForEachEntry(std::string_view archive,
                    const std::function<Status(unzFile zip, std::string name)>& visit) {
  if (IsEmptyArchive(archive)) return {};
  // Declared before `zip` so that it is destroyed after it: unzClose still calls back into the
  // stream.
  MemoryInput input(archive);
  zlib_filefunc64_def callbacks = input.Callbacks();
  const std::unique_ptr<void, int (*)(unzFile)> zip(unzOpen2_64("", &callbacks), unzClose);
  unz_global_info64 directory = {};
  if (!zip || unzGetGlobalInfo64(zip.get(), &directory) != UNZ_OK) return InvalidArchive();

  for (uint64_t i = 0; i < directory.number_entry; ++i) {
    // Opening the archive already stands on the first entry, so three entries take two steps
    // forward.
    if (i > 0 && unzGoToNextFile(zip.get()) != UNZ_OK) return InvalidArchive();
    ASSIGN_OR_RETURN(std::string name, CurrentName(zip.get()));
    RETURN_IF_ERROR(visit(zip.get(), std::move(name)));
  }
  return {};
}

}  // namespace

Result<std::vector<std::string>> ListZip(std::string_view archive) {
  std::vector<std::string> names;
  RETURN_IF_ERROR(ForEachEntry(archive, [&](unzFile /*zip*/, std::string name) {
    names.push_back(std::move(name));
    return Status();
  }));
  return names;
}

Result<std::vector<ZipEntry>> ReadZip(std::string_view archive, size_t limit) {
  std::vector<ZipEntry> entries;
  const auto read = [&](unzFile zip, std::string name) -> Status {
    ASSIGN_OR_RETURN(std::string content, CurrentContent(zip, limit), "zip: entry %q", name);
    // What is left for the entries to come. With a limit of 100, entries of 60 and 30 bytes leave
    // 10, and a third of 11 fails. CurrentContent never returns more than `limit`, so this cannot
    // wrap around.
    limit -= content.size();
    entries.push_back({std::move(name), std::move(content)});
    return {};
  };
  RETURN_IF_ERROR(ForEachEntry(archive, read));
  return entries;
}

}  // namespace ovra::archive
