// An operation's answer on its way to the host: a message that is not yet encoded, its bytes, or
// its bytes in pieces (see schema/wire/pieces.h).
//
// A message or pieces are encoded straight into the text that the host gets, so that a large reply
// is not held as a message, as bytes and as text at once. A reply is a value; threads may share it
// as long as nobody changes the message.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "base/error/error.h"
#include "schema/wire/pieces.h"

namespace google::protobuf {
class Message;
}

namespace ovra::native_bridge {

class Reply {
 public:
  // Bytes that are already encoded.
  Reply(std::string bytes)  // NOLINT(google-explicit-constructor): bytes are a reply.
      : content_(std::move(bytes)) {}
  // Never null.
  explicit Reply(std::shared_ptr<const google::protobuf::Message> message)
      : content_(std::move(message)) {}
  explicit Reply(wire::Pieces pieces) : content_(std::move(pieces)) {}

  // The bytes, or null for the other forms.
  const std::string* bytes() const { return std::get_if<std::string>(&content_); }
  // The message, or null for bytes.
  const google::protobuf::Message* message() const;
  // The pieces, or null for the other forms.
  const wire::Pieces* pieces() const { return std::get_if<wire::Pieces>(&content_); }
  wire::Pieces* pieces() { return std::get_if<wire::Pieces>(&content_); }

  // Fails only when the message cannot be encoded.
  Result<std::string> Bytes() const;

 private:
  std::variant<std::string, std::shared_ptr<const google::protobuf::Message>, wire::Pieces>
      content_;
};

}  // namespace ovra::native_bridge
