// Map keys and identifiers in MessagePack form. The one file that compiles the MessagePack
// library's functions: its header holds their bodies, emitted where MP_SOURCE is defined.
#include <charconv>
#include <cstring>
#include <limits>

#include "base/diff/internal.h"

// Has to stand before the include: the header looks at it when it is read.
#define MP_SOURCE 1
#include <msgpuck.h>

namespace ovra::diff::internal {
namespace {

// `size` must be no less than what `encode` writes, since nothing checks the buffer while it is
// filled. The encoder returns the place just past its last byte, and the text is cut to that.
template <class Size, class Encode>
std::string Encoded(Size size, Encode encode) {
  std::string out(size, '\0');
  char* end = encode(out.data());
  out.resize(static_cast<size_t>(end - out.data()));
  return out;
}

// The library's signed encoder takes negative numbers only, so zero and above go through the
// unsigned one: 5 becomes the single byte 0x05, -1 the single byte 0xff.
std::string EncodeInt(int64_t number) {
  if (number >= 0) {
    const auto positive = static_cast<uint64_t>(number);
    return Encoded(mp_sizeof_uint(positive),
                   [&](char* at) { return mp_encode_uint(at, positive); });
  }
  return Encoded(mp_sizeof_int(number), [&](char* at) { return mp_encode_int(at, number); });
}

std::string EncodeText(std::string_view text) {
  const auto size = static_cast<uint32_t>(text.size());
  return Encoded(mp_sizeof_str(size),
                 [&](char* at) { return mp_encode_str(at, text.data(), size); });
}

}  // namespace

Result<std::string> EncodeMsgpack(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::kNull:
      return Encoded(mp_sizeof_nil(), [](char* at) { return mp_encode_nil(at); });
    case Value::Kind::kBool: {
      const bool flag = value.AsBool();
      return Encoded(mp_sizeof_bool(flag), [&](char* at) { return mp_encode_bool(at, flag); });
    }
    case Value::Kind::kInt:
      return EncodeInt(*value.IfInt());
    // A double stays a double even when it is whole: 1.0 takes nine bytes and so differs from the
    // integer 1, which takes one.
    case Value::Kind::kDouble: {
      const double number = *value.IfDouble();
      return Encoded(mp_sizeof_double(number),
                     [&](char* at) { return mp_encode_double(at, number); });
    }
    case Value::Kind::kText:
      // MessagePack lengths have at most 32 bits. A longer text leaves the switch for the error at
      // the end, before EncodeText would cut its size.
      if (value.AsText().size() > std::numeric_limits<uint32_t>::max()) break;
      return EncodeText(value.AsText());
    case Value::Kind::kBytes: {
      const std::string& data = value.IfBytes()->data;
      if (data.size() > std::numeric_limits<uint32_t>::max()) break;
      const auto size = static_cast<uint32_t>(data.size());
      return Encoded(mp_sizeof_bin(size),
                     [&](char* at) { return mp_encode_bin(at, data.data(), size); });
    }
    default:
      break;
  }
  return Errorf("cannot write a %s as a MessagePack key", value.TypeName());
}

// An integer key must parse to its last character and fit int64_t, else it is written as text:
// "12" gives the byte 0x0c, "12a" a four-byte string.
std::string EncodeMsgpackKey(std::string_view key, bool integer) {
  if (integer) {
    int64_t number = 0;
    const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), number);
    if (error == std::errc() && end == key.data() + key.size()) return EncodeInt(number);
  }
  return EncodeText(key);
}

Result<std::string> DecodeMsgpackKey(std::string_view element, bool integer) {
  // The whole element is checked before any of it is decoded: it comes from a stored log.
  const char* at = element.data();
  const char* const end = element.data() + element.size();
  // mp_check moves `at` past one value, so bytes left over show as `at != end`: 0x05 0x06 is
  // refused though each byte is valid alone.
  if (element.empty() || mp_check(&at, end) != 0 || at != end) {
    return Errorf("the path element is not one MessagePack value");
  }
  // Back to the start, as the check has moved it.
  at = element.data();
  switch (mp_typeof(*at)) {
    case MP_STR:
      if (!integer) {
        uint32_t size = 0;
        const char* text = mp_decode_str(&at, &size);
        // `text` points into `element`, so it is copied out, by length because it may hold zero
        // bytes.
        return std::string(text, size);
      }
      break;
    case MP_UINT:
      if (integer) return std::to_string(mp_decode_uint(&at));
      break;
    case MP_INT:
      if (integer) return std::to_string(mp_decode_int(&at));
      break;
    default:
      break;
  }
  // Reached by a valid value of the wrong kind, such as a string for an integer map; RenderMap
  // then ignores the change and records this as the cause.
  return Errorf("the path element holds no %s key", integer ? "integer" : "text");
}

}  // namespace ovra::diff::internal
