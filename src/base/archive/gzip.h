// Gzip in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/error/error.h"

namespace ovra::archive {

// A few kilobytes can unpack to gigabytes, so unpacking always has a limit.
inline constexpr size_t kDefaultUnpackLimit = size_t{1} << 30;

Result<std::string> Gzip(std::string_view bytes);

// Unpacks one or more gzip members. Fails for anything else, for truncated or damaged data, and
// when the result would be longer than `limit`.
Result<std::string> Gunzip(std::string_view packed, size_t limit = kDefaultUnpackLimit);

// Whether the bytes begin as gzip data does.
bool IsGzip(std::string_view bytes);

// Unpacks data that arrives in pieces, such as an HTTP body, and hands on what it unpacks as it
// goes, so that the caller can stop before it has taken too much. One thread at a time.
class Inflater {
 public:
  enum class Format {
    kGzip,     // One or more gzip members.
    kDeflate,  // Zlib or gzip data, or bare deflate data as some servers send it.
  };

  explicit Inflater(Format format);
  ~Inflater();
  Inflater(Inflater&&) noexcept;
  Inflater& operator=(Inflater&&) noexcept;

  // Unpacks `packed` and hands the bytes to `take`, at most 64 KiB at a time. An error of `take`
  // ends it and is returned; so does damaged data.
  Status Write(std::string_view packed, const std::function<Status(std::string_view)>& take);

  // Fails when the data has not come to its end.
  Status Finish() const;

  // The packed bytes that have been unpacked so far.
  int64_t packed_bytes() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace ovra::archive
