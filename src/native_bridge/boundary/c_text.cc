#include "native_bridge/boundary/c_text.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <utility>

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

// Writes the digits of the pieces' bytes from `from`, a multiple of 3, up to `to`, as those of the
// bytes in one string: a group of three bytes may begin in one piece and end in another.
void Base64EncodeTo(const wire::Pieces& pieces, size_t from, size_t to, char* out) {
  char group[3];
  size_t grouped = 0;
  pieces.ForEachIn(from, to, [&](std::string_view piece) {
    if (grouped > 0) {
      const size_t taken = std::min(3 - grouped, piece.size());
      piece.copy(group + grouped, taken);
      grouped += taken;
      piece.remove_prefix(taken);
      if (grouped < 3) return;
      text::Base64EncodeTo({group, 3}, out);
      out += 4;
      grouped = 0;
    }
    const size_t whole = piece.size() - piece.size() % 3;
    text::Base64EncodeTo(piece.substr(0, whole), out);
    out += whole / 3 * 4;
    grouped = piece.copy(group, 3, whole);
  });
  text::Base64EncodeTo({group, grouped}, out);
}

// A large reply is written as digits by several tasks, each a part of whole groups of three bytes,
// as the host waits for the whole of it.
constexpr size_t kBytesPerTask = size_t{3} << 20;

void Base64EncodeTo(const wire::Pieces& pieces, char* out) {
  const size_t size = pieces.size();
  const auto part = [&](const Context&, size_t task) -> Status {
    const size_t from = task * kBytesPerTask;
    Base64EncodeTo(pieces, from, std::min(size, from + kBytesPerTask), out + from / 3 * 4);
    return {};
  };
  if (size <= kBytesPerTask) return Base64EncodeTo(pieces, 0, size, out);
  try {
    // No part fails, and nothing cancels them.
    (void)task::ForEachIndex({}, (size + kBytesPerTask - 1) / kBytesPerTask, part);
  } catch (const std::exception&) {
    // A helper could not be started, and the tasks that did start have ended: whatever they
    // left unwritten is written here.
    Base64EncodeTo(pieces, 0, size, out);
  }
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
  if (const wire::Pieces* pieces = reply.pieces()) {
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
  const google::protobuf::Message* message = reply.message();
  if (message == nullptr) {
    ASSIGN_OR_RETURN(const std::string bytes, reply.Bytes());
    byte_count = bytes.size();
    CText encoded = EncodeToCStringBase64(bytes);
    if (!encoded) return NoMemoryError(byte_count);
    return encoded;
  }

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
