/*
 * Writes messages to bytes and reads them back, under one set of limits for both directions. The
 * three writers let the runtime serialize first and then run CheckReadable over the result, which
 * descends into nested messages by their descriptors and reports bad text or too much depth.
 * Decoding relies on the runtime's parser, set to the same depth limit, so that what is written
 * can also be read.
 */
#include "schema/wire/wire.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

#include <cstdint>

#include "base/text/utf8.h"

namespace ovra::wire {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::internal::WireFormatLite;
using google::protobuf::io::CodedInputStream;
using google::protobuf::io::CodedOutputStream;

// Conditions and filter groups nest freely, and the runtime's default of 100 levels is less than
// a JSON document may bring.
constexpr int kMaxDepth = 512;

// The stream counts in int, so callers must keep `bytes` within kMaxEncodedBytes. It refers to the
// bytes without copying them, and they must outlive it.
CodedInputStream StreamOver(std::string_view bytes) {
  return CodedInputStream(reinterpret_cast<const uint8_t*>(bytes.data()),
                          static_cast<int>(bytes.size()));
}

// Finds what would make a reader refuse `bytes`, which the runtime has just written for a message
// of `type`. Walking them costs a fraction of walking the message by reflection.
Status CheckReadable(std::string_view bytes, const Descriptor& type, int depth) {
  // The outermost message has depth 0, so 512 levels below it pass and the 513th is refused.
  if (depth > kMaxDepth) return Errorf("%s is nested too deeply", type.full_name());

  CodedInputStream in = StreamOver(bytes);
  while (const uint32_t tag = in.ReadTag()) {
    // Numbers hold nothing to check. A group, which can come from unknown fields, is skipped whole
    // here, with its contents.
    if (WireFormatLite::GetTagWireType(tag) != WireFormatLite::WIRETYPE_LENGTH_DELIMITED) {
      WireFormatLite::SkipField(&in, tag);
      continue;
    }
    int size = 0;
    in.ReadVarintSizeAsInt(&size);
    // Taken after the length is read and before the skip, while the position is at the first byte
    // of the content.
    const std::string_view content =
        bytes.substr(static_cast<size_t>(in.CurrentPosition()), static_cast<size_t>(size));
    in.Skip(size);

    const FieldDescriptor* field = type.FindFieldByNumber(WireFormatLite::GetTagFieldNumber(tag));
    // An unknown field may hold anything, and is passed on unchecked.
    if (field == nullptr) continue;
    if (field->type() == FieldDescriptor::TYPE_MESSAGE) {
      RETURN_IF_ERROR(CheckReadable(content, *field->message_type(), depth + 1));
    } else if (field->type() == FieldDescriptor::TYPE_STRING && !text::IsValidUtf8(content)) {
      return Errorf("field %s contains invalid UTF-8", field->full_name());
    }
  }
  return {};
}

bool Parse(std::string_view bytes, Message& message) {
  // Must come before StreamOver, which narrows the size to int.
  if (bytes.size() > kMaxEncodedBytes) return false;
  CodedInputStream in = StreamOver(bytes);
  in.SetRecursionLimit(kMaxDepth);
  // Parsing can stop without an error at a zero tag or a stray end of group; the second condition
  // refuses bytes that ended that way.
  return message.ParseFromCodedStream(&in) && in.ConsumedEntireMessage();
}

}  // namespace

Result<std::string> Encode(const Message& message) {
  std::string bytes;
  if (!message.SerializeToString(&bytes)) {
    return Errorf("%s is too large to encode", message.GetTypeName());
  }
  RETURN_IF_ERROR(CheckReadable(bytes, *message.GetDescriptor(), 0));
  return bytes;
}

Status EncodeInto(const Message& message, const std::function<char*(size_t size)>& place) {
  // This also caches the sizes of nested messages, which the serializing call below uses. The
  // message must not change in between, not even from within `place`.
  const size_t size = message.ByteSizeLong();
  if (size > kMaxEncodedBytes || !message.IsInitialized()) {
    return Errorf("%s is too large to encode", message.GetTypeName());
  }
  char* const out = place(size);
  message.SerializeWithCachedSizesToArray(reinterpret_cast<uint8_t*>(out));
  // The check reads the finished bytes, so on failure the caller's memory has already been
  // written.
  return CheckReadable(std::string_view(out, size), *message.GetDescriptor(), 0);
}

Status AppendField(int number, const Message& message, std::string& out) {
  const size_t size = message.ByteSizeLong();
  if (size > kMaxEncodedBytes || !message.IsInitialized()) {
    return Errorf("%s is too large to encode", message.GetTypeName());
  }
  const uint32_t tag = WireFormatLite::MakeTag(number, WireFormatLite::WIRETYPE_LENGTH_DELIMITED);
  const auto length = static_cast<uint32_t>(size);
  const size_t start = out.size();
  // For field 1 and a message of 303 bytes the tag takes one byte and the length two, so `head` is
  // 3 and `out` grows by 306.
  const size_t head =
      CodedOutputStream::VarintSize32(tag) + CodedOutputStream::VarintSize32(length);
  // Keeps the first `start` bytes and spares filling the new ones before they are written over.
  out.resize_and_overwrite(start + head + size, [&](char* data, size_t) {
    auto* at = reinterpret_cast<uint8_t*>(data + start);
    at = CodedOutputStream::WriteVarint32ToArray(tag, at);
    at = CodedOutputStream::WriteVarint32ToArray(length, at);
    message.SerializeWithCachedSizesToArray(at);
    return start + head + size;
  });
  // One level down, as the field of the message that holds it.
  Status readable =
      CheckReadable(std::string_view(out).substr(start + head), *message.GetDescriptor(), 1);
  if (!readable) out.resize(start);
  return readable;
}

Status Decode(std::string_view bytes, Message& message) {
  if (Parse(bytes, message)) return {};
  // A failed parse may leave the fields it had read by then.
  message.Clear();
  return Errorf("not a valid encoding of %s", message.GetTypeName());
}

}  // namespace ovra::wire
