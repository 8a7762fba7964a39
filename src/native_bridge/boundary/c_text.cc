#include "native_bridge/boundary/c_text.h"

#include <atomic>
#include <new>
#include <utility>

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

#include "base/task/task.h"
#include "base/text/encoding.h"
#include "schema/wire/wire.h"

namespace ovra::native_bridge {
namespace {

// Room for `size` characters, with the terminator in place.
CText Allocate(size_t size) {
  CText text(static_cast<char*>(std::malloc(size + 1)));
  if (!text) throw std::bad_alloc();
  text.get()[size] = '\0';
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
  task::Spawn([] {
    malloc_trim(0);
    returning = false;
  });
#endif
}

}  // namespace

CText ToCText(std::string_view text) {
  CText copy = Allocate(text.size());
  text.copy(copy.get(), text.size());
  return copy;
}

CText EncodeToCStringBase64(std::string_view bytes) {
  CText encoded = Allocate(text::Base64EncodedSize(bytes.size()));
  text::Base64EncodeTo(bytes, encoded.get());
  return encoded;
}

Result<CText> EncodeToCStringBase64(Reply reply, size_t& byte_count) {
  const google::protobuf::Message* message = reply.message();
  if (message == nullptr) {
    ASSIGN_OR_RETURN(const std::string bytes, reply.Bytes());
    byte_count = bytes.size();
    return EncodeToCStringBase64(bytes);
  }

  // The bytes go at the end of the text, and their digits overwrite them from the front.
  CText encoded;
  const auto place = [&](size_t size) {
    byte_count = size;
    const size_t digits = text::Base64EncodedSize(size);
    encoded = Allocate(digits);
    return encoded.get() + digits - size;
  };
  RETURN_IF_ERROR(wire::EncodeInto(*message, place));
  reply = Reply(std::string());
  if (byte_count >= kLargeReplyBytes) ReturnFreedMemory();
  const size_t digits = text::Base64EncodedSize(byte_count);
  text::Base64EncodeTo({encoded.get() + digits - byte_count, byte_count}, encoded.get());
  return encoded;
}

Result<std::string> DecodeCStringBase64(const char* text) {
  ASSIGN_OR_RETURN(std::string bytes, text::Base64Decode(FromCText(text)), "error decoding Base64");
  return bytes;
}

}  // namespace ovra::native_bridge
