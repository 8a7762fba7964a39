#include "native_bridge/boundary/c_text.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <numeric>
#include <span>
#include <utility>
#include <vector>

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

#include "base/error/kinds.h"
#include "base/task/for_each.h"
#include "base/task/task.h"
#include "base/text/encoding.h"
#include "schema/wire/wire.h"

namespace ovra::native_bridge {
namespace {

void* Malloc(size_t size) { return std::malloc(size); }

constinit std::atomic<internal::Allocator> text_allocator = &Malloc;

// Room for `size` characters, with the terminator in place; null if there is no memory for it.
CText Allocate(size_t size) {
  CText text(static_cast<char*>(text_allocator.load(std::memory_order_relaxed)(size + 1)));
  if (text) text.get()[size] = '\0';
  return text;
}

// A reply this large is a table that many threads have built, and each thread's allocator arena
// keeps what it freed. Unless that is given back, the process stays at the sum of the arenas'
// largest moments, and that grows whenever such a reply is built on other threads.
constexpr size_t kLargeReplyBytes = 1 << 20;

// Walking every arena takes tens of milliseconds after a large table, so it is done beside the
// request, by one task at a time.
void ReturnFreedMemory() {
#if defined(__GLIBC__)
  static constinit std::atomic<bool> returning = false;
  if (returning.exchange(true)) return;
  try {
    task::Spawn([] {
      malloc_trim(0);
      returning = false;
    });
  } catch (const std::exception&) {  // No thread or no memory for one: the next large reply.
    returning = false;
  }
#endif
}

// The groups of three bytes that the ends of pieces cut, whose bytes come from several pieces and
// so from several chunks. Each piece keeps its share of them here, and their digits are written
// once all are in.
class CutGroups {
 public:
  explicit CutGroups(std::span<const wire::Pieces::Placement> placements) {
    for (const wire::Pieces::Placement& placed : placements) {
      if (placed.at % 3 != 0) groups_.push_back(placed.at / 3);
      if ((placed.at + placed.size) % 3 != 0) groups_.push_back((placed.at + placed.size) / 3);
    }
    std::ranges::sort(groups_);
    groups_.erase(std::ranges::unique(groups_).begin(), groups_.end());
    bytes_.resize(groups_.size());
  }

  // Keeps bytes that begin at `at` among all and lie in one cut group. Threads may keep the bytes
  // of distinct pieces at once.
  void Keep(size_t at, std::string_view bytes) {
    const auto group = std::ranges::lower_bound(groups_, at / 3);
    bytes.copy(bytes_[static_cast<size_t>(group - groups_.begin())].data() + at % 3, bytes.size());
  }

  // The last group of `size` bytes may be short, and is padded.
  void EncodeTo(size_t size, char* out) const {
    for (size_t i = 0; i < groups_.size(); ++i) {
      const size_t from = groups_[i] * 3;
      text::Base64EncodeTo({bytes_[i].data(), std::min<size_t>(3, size - from)},
                           out + from / 3 * 4);
    }
  }

 private:
  std::vector<size_t> groups_;  // Ascending.
  std::vector<std::array<char, 3>> bytes_;
};

// Writes the digits of the whole groups inside a piece whose bytes begin at `at` among all, and
// keeps those of the cut ones at its ends.
void EncodePieceTo(std::string_view piece, size_t at, CutGroups& cut, char* out) {
  const size_t end = at + piece.size();
  const size_t whole_from = std::min(end, (at + 2) / 3 * 3);
  const size_t whole_to = std::max(whole_from, end / 3 * 3);
  if (at < whole_from) cut.Keep(at, piece.substr(0, whole_from - at));
  text::Base64EncodeTo(piece.substr(whole_from - at, whole_to - whole_from),
                       out + whole_from / 3 * 4);
  if (whole_to < end) cut.Keep(whole_to, piece.substr(whole_to - at));
}

// A reply of more bytes is written by several tasks, a chunk each, as the host waits for it.
constexpr size_t kMostBytesAlone = size_t{3} << 20;

// Each chunk's memory goes as soon as its digits are written, so that the bytes and the text are
// never both whole: the text grows as the chunks go. Consumes the pieces.
void Base64EncodeTo(wire::Pieces& pieces, char* out) {
  const std::vector<wire::Pieces::Placement> placements = pieces.ByChunk();
  CutGroups cut(placements);
  // Where each chunk's placements begin, and the end.
  std::vector<size_t> starts(pieces.chunk_count() + 1, 0);
  for (const wire::Pieces::Placement& placed : placements) ++starts[placed.chunk + 1];
  std::partial_sum(starts.begin(), starts.end(), starts.begin());
  std::vector<char> written(pieces.chunk_count(), false);  // Each by the task of its chunk.
  const auto write = [&](const Context&, size_t chunk) -> Status {
    for (size_t i = starts[chunk]; i < starts[chunk + 1]; ++i) {
      const wire::Pieces::Placement& placed = placements[i];
      EncodePieceTo(pieces.chunk(chunk).substr(placed.offset, placed.size), placed.at, cut, out);
    }
    pieces.Release(chunk);
    written[chunk] = true;
    return {};
  };
  const auto write_left = [&] {
    for (size_t chunk = 0; chunk < pieces.chunk_count(); ++chunk) {
      if (!written[chunk]) (void)write({}, chunk);
    }
  };
  if (pieces.size() <= kMostBytesAlone) {
    write_left();
  } else {
    try {
      // No part fails, and nothing cancels them.
      (void)task::ForEachIndex({}, pieces.chunk_count(), write);
    } catch (const std::exception&) {
      // A helper could not be started, and the tasks that did start have ended: the chunks that
      // they left are written here.
      write_left();
    }
  }
  cut.EncodeTo(pieces.size(), out);
}

// The reply's memory goes before the caller gets the text.
void LetGo(Reply& reply, size_t byte_count) {
  reply = Reply(std::string());
  if (byte_count >= kLargeReplyBytes) ReturnFreedMemory();
}

}  // namespace

CText ToCText(std::string_view text) {
  CText copy = Allocate(text.size());
  if (copy) text.copy(copy.get(), text.size());
  return copy;
}

CText EncodeToCStringBase64(std::string_view bytes) {
  CText encoded = Allocate(text::Base64EncodedSize(bytes.size()));
  if (encoded) text::Base64EncodeTo(bytes, encoded.get());
  return encoded;
}

Error NoMemoryError(size_t reply_bytes) {
  if (reply_bytes == 0) {
    return NewLocalizedErrf("Det var ikke nok minne til å fullføre forespørselen",
                            "There was not enough memory to complete the request");
  }
  return NewLocalizedErrf("Det var ikke nok minne til et svar på %v byte",
                          "There was not enough memory for a reply of %v bytes", reply_bytes);
}

Result<CText> EncodeToCStringBase64(Reply reply, size_t& byte_count) {
  if (wire::Pieces* pieces = reply.pieces()) {
    byte_count = pieces->size();
    // The same limit as for a message: a reader takes no more bytes as one.
    if (byte_count > wire::kMaxEncodedBytes) {
      return Errorf("A reply of %v bytes is too large to encode", byte_count);
    }
    CText encoded = Allocate(text::Base64EncodedSize(byte_count));
    if (!encoded) return NoMemoryError(byte_count);
    Base64EncodeTo(*pieces, encoded.get());
    LetGo(reply, byte_count);
    return encoded;
  }
  if (const std::string* bytes = reply.bytes()) {
    byte_count = bytes->size();
    CText encoded = EncodeToCStringBase64(*bytes);
    if (!encoded) return NoMemoryError(byte_count);
    LetGo(reply, byte_count);
    return encoded;
  }
  const google::protobuf::Message* message = reply.message();

  // The bytes go at the end of the text, and their digits overwrite them from the front.
  struct NoRoom {};
  CText encoded;
  const auto place = [&](size_t size) {
    byte_count = size;
    const size_t digits = text::Base64EncodedSize(size);
    encoded = Allocate(digits);
    // Leaves the encoding before anything is written; nothing else lies between.
    if (!encoded) throw NoRoom();
    return encoded.get() + digits - size;
  };
  try {
    RETURN_IF_ERROR(wire::EncodeInto(*message, place));
  } catch (const NoRoom&) {
    return NoMemoryError(byte_count);
  }
  LetGo(reply, byte_count);
  const size_t digits = text::Base64EncodedSize(byte_count);
  text::Base64EncodeTo({encoded.get() + digits - byte_count, byte_count}, encoded.get());
  return encoded;
}

Result<std::string> DecodeCStringBase64(const char* text) {
  ASSIGN_OR_RETURN(std::string bytes, text::Base64Decode(FromCText(text)), "error decoding Base64");
  return bytes;
}

internal::Allocator internal::SetAllocatorForTesting(Allocator replacement) {
  return text_allocator.exchange(replacement);
}

}  // namespace ovra::native_bridge
