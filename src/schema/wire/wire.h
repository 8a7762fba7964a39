// The binary form of messages. All encoding and decoding goes through here.
//
// The runtime's own Serialize functions write a text that is not UTF-8 and report success, though
// no reader will accept the bytes: stored, they would be lost data. Encode() refuses instead.
#pragma once

#include <google/protobuf/message.h>

#include <concepts>
#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

#include "base/error/error.h"

namespace ovra::wire {

using Message = google::protobuf::Message;

// The most bytes that a reader takes as one message.
inline constexpr size_t kMaxEncodedBytes = std::numeric_limits<int>::max();

// Bytes that Decode() will accept. Fails, naming the field but not its content, when a text at any
// depth is not valid UTF-8.
Result<std::string> Encode(const Message& message);

// The same into memory that the caller provides, so that a large message is not copied out of a
// string: `place` is given the number of bytes and answers where they go.
Status EncodeInto(const Message& message, const std::function<char*(size_t size)>& place);

// Appends the message as one entry of the length-delimited field `number` of a top-level message:
// its tag, its length and its bytes, exactly as Encode() writes them there. Checks it as Encode()
// does, and leaves `out` as it was when it fails.
Status AppendField(int number, const Message& message, std::string& out);

// Replaces what `message` holds, and leaves it empty on failure. No bytes are the empty message.
// Fields that the schema lacks are kept, and encoded again.
Status Decode(std::string_view bytes, Message& message);

//   ASSIGN_OR_RETURN(auto values, wire::Decode<pb::PBValues>(row.attributes));
template <std::derived_from<Message> M>
Result<M> Decode(std::string_view bytes) {
  M message;
  RETURN_IF_ERROR(Decode(bytes, message));
  return message;
}

}  // namespace ovra::wire
