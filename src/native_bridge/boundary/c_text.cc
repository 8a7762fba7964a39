#include "native_bridge/boundary/c_text.h"

#include <new>

#include "base/text/encoding.h"

namespace ovra::native_bridge {
namespace {

// Room for `size` characters, with the terminator in place.
CText Allocate(size_t size) {
  CText text(static_cast<char*>(std::malloc(size + 1)));
  if (!text) throw std::bad_alloc();
  text.get()[size] = '\0';
  return text;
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

Result<std::string> DecodeCStringBase64(const char* text) {
  ASSIGN_OR_RETURN(std::string bytes, text::Base64Decode(FromCText(text)), "error decoding Base64");
  return bytes;
}

}  // namespace ovra::native_bridge
