// Texts as they cross the C interface: ended by NUL, and allocated with malloc.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "native_bridge/boundary/reply.h"

namespace ovra::native_bridge {

struct FreeCText {
  void operator()(char* text) const { std::free(text); }
};

// A text of the library's. Releasing it hands it over to the host.
using CText = std::unique_ptr<char, FreeCText>;

// A text of the host's; null counts as empty.
inline std::string_view FromCText(const char* text) { return text != nullptr ? text : ""; }

// These answer null, and throw nothing, when there is no memory for the text: the host would be
// ended by an exception.
CText ToCText(std::string_view text);

// No bytes give the empty text.
CText EncodeToCStringBase64(std::string_view bytes);
// The same for a reply, which it consumes. A message is encoded straight into the text, and let go
// of before the digits are written, so that a large one is not held beside the whole text; pieces
// are written chunk by chunk, each where it belongs, and each chunk's memory goes back to the
// system as soon as its digits are in. After a large reply the rest of the freed memory goes back
// too. Sets `byte_count` to the number of bytes encoded. Fails also when there is no memory for the
// text, with NoMemoryError.
Result<CText> EncodeToCStringBase64(Reply reply, size_t& byte_count);

// The failure to show when memory ran out: for a reply of `reply_bytes` bytes, or anywhere in a
// request (0).
Error NoMemoryError(size_t reply_bytes = 0);
Result<std::string> DecodeCStringBase64(const char* text);

namespace internal {
// Where the texts' memory comes from: malloc, unless a test makes it fail. Answers the one before.
// Any thread may call it.
using Allocator = void* (*)(size_t size);
Allocator SetAllocatorForTesting(Allocator allocator);
}  // namespace internal

}  // namespace ovra::native_bridge
