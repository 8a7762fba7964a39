/*
 * Builds ZIP archives with minizip, whose output comes back through ZipOutput::WriteAt and lands
 * in a string or an atomic file writer. WriteZip runs a list of entries through the in-memory
 * kind, while ZipWriter forwards its calls to one with a file. An entry must be begun before it is
 * written, and Finish comes last. The first failure stays in `status_`, and later calls return it
 * without going on.
 */
#include <minizip/zip.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "base/archive/zip.h"
#include "base/archive/zip_stream.h"
#include "base/file/stream.h"

namespace ovra::archive {
namespace {

// The ZIP format stores the length of a name in 16 bits.
constexpr size_t kMaxNameSize = 0xFFFF;
// Keeps the size of a write within the `unsigned` that minizip takes.
constexpr size_t kMaxWriteSize = size_t{1} << 20;
constexpr uLong kUtf8NameFlag = 1 << 11;
// Readers take other systems' names for a DOS code page, whatever the flag says.
constexpr uLong kMadeOnUnix = 3 << 8 | 20;
// The upper 16 bits hold the Unix mode, here a regular file with permissions 0644.
constexpr uLong kPlainFileAttributes = uLong{0100644} << 16;
constexpr uLong kEarliestDosDate = (1 << 5 | 1) << 16;  // 1 January 1980.

}  // namespace

// An archive being written to a file or, without one, to memory. The first failure is final.
class ZipOutput final : public ZipStream {
 public:
  explicit ZipOutput(std::optional<file::AtomicWriter> file) : file_(std::move(file)) {
    // The callbacks hold `this`, so the object must not move once constructed; ZipWriter keeps it
    // behind a pointer.
    zlib_filefunc64_def callbacks = Callbacks();
    zip_ = zipOpen2_64("", APPEND_STATUS_CREATE, nullptr, &callbacks);
    if (zip_ == nullptr) Fail(Errorf("zip: unable to start an archive"));
  }

  ~ZipOutput() override {
    // Reached with an archive that was never finished. zipClose may still write through WriteAt,
    // which works because the members outlive this body. Nothing is committed.
    if (zip_ != nullptr) zipClose(zip_, nullptr);
  }

  Status BeginEntry(std::string_view name) {
    // A zero byte would cut the name short at c_str() below. A bad name is as final as a failed
    // write: the whole archive is given up.
    if (name.empty() || name.size() > kMaxNameSize || name.contains('\0')) {
      Fail(Errorf("zip: invalid entry name"));
    }
    RETURN_IF_ERROR(status_);
    const zip_fileinfo info = {.dosDate = kEarliestDosDate, .external_fa = kPlainFileAttributes};
    // A streamed entry's size is unknown here, so its header leaves room for more than 4 GB.
    const bool zip64 = file_.has_value();
    Check(zipOpenNewFileInZip4_64(zip_, std::string(name).c_str(), &info, nullptr, 0, nullptr, 0,
                                  nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION, /*raw=*/0, -MAX_WBITS,
                                  DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, /*password=*/nullptr, 0,
                                  kMadeOnUnix, kUtf8NameFlag, zip64 ? 1 : 0));
    return status_;
  }

  Status Write(std::string_view bytes) {
    while (status_ && !bytes.empty()) {
      // 2.5 MiB goes out as writes of 1, 1 and 0.5 MiB, stopping at the first that fails.
      const size_t size = std::min(bytes.size(), kMaxWriteSize);
      Check(zipWriteInFileInZip(zip_, bytes.data(), static_cast<unsigned>(size)));
      bytes.remove_prefix(size);
    }
    return status_;
  }

  Status Finish() {
    RETURN_IF_ERROR(status_);
    // Cleared before the result is known, so the destructor cannot close the archive a second time
    // even if this fails. zipClose also ends the open entry and writes the directory.
    Check(zipClose(std::exchange(zip_, nullptr), nullptr));
    RETURN_IF_ERROR(status_);
    // Set on success, too: `zip_` is null from here on, and this keeps later calls from passing it
    // to minizip.
    Fail(Errorf("zip: the archive is already finished"));
    return file_ ? file_->Commit() : Status();
  }

  std::string TakeBytes() { return std::move(memory_); }

 private:
  uint64_t Size() const override { return size_; }

  bool WriteAt(uint64_t offset, std::string_view bytes) override {
    if (!file_) {
      // minizip goes back to fill in sizes and checksums, so a write may overwrite, append or do
      // both. With 100 bytes held, 4 bytes at offset 98 replace two and add two, making 102.
      memory_.replace(offset, bytes.size(), bytes);
    } else if (const Status written = file_->WriteAt(offset, bytes); !written) {
      // Recorded before minizip sees the failure, so this error is kept rather than the bare code
      // that Check would report.
      Fail(written.error());
      return false;
    }
    size_ = std::max(size_, offset + bytes.size());
    return true;
  }

  void Check(int code) {
    if (code != ZIP_OK) Fail(Errorf("zip: writing failed with code %d", code));
  }

  void Fail(const Error& error) {
    if (status_) status_ = std::unexpected(error);
  }

  std::optional<file::AtomicWriter> file_;
  std::string memory_;
  uint64_t size_ = 0;
  zipFile zip_ = nullptr;
  Status status_;
};

Result<std::string> WriteZip(std::span<const ZipEntry> entries) {
  ZipOutput output(std::nullopt);
  for (const ZipEntry& entry : entries) {
    RETURN_IF_ERROR(output.BeginEntry(entry.name));
    RETURN_IF_ERROR(output.Write(entry.content));
  }
  RETURN_IF_ERROR(output.Finish());
  return output.TakeBytes();
}

Result<ZipWriter> ZipWriter::Create(std::string_view path) {
  ASSIGN_OR_RETURN(file::AtomicWriter file, file::AtomicWriter::Create(path));
  // A failure to start the archive does not show here; the first call on the writer returns it.
  return ZipWriter(std::make_unique<ZipOutput>(std::move(file)));
}

ZipWriter::ZipWriter(std::unique_ptr<ZipOutput> output) : output_(std::move(output)) {}
ZipWriter::ZipWriter(ZipWriter&&) noexcept = default;
ZipWriter::~ZipWriter() = default;

Status ZipWriter::BeginEntry(std::string_view name) { return output_->BeginEntry(name); }
Status ZipWriter::Write(std::string_view bytes) { return output_->Write(bytes); }
Status ZipWriter::Finish() { return output_->Finish(); }

}  // namespace ovra::archive
