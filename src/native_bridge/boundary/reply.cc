/*
 * Turns whichever form a reply holds into one string of bytes.
 */
#include "native_bridge/boundary/reply.h"

#include "schema/wire/wire.h"

namespace ovra::native_bridge {

const google::protobuf::Message* Reply::message() const {
  const auto* message = std::get_if<std::shared_ptr<const google::protobuf::Message>>(&content_);
  return message != nullptr ? message->get() : nullptr;
}

Result<std::string> Reply::Bytes() const {
  if (const auto* bytes = std::get_if<std::string>(&content_)) return *bytes;
  if (const wire::Pieces* all = pieces()) return all->Join();
  // The other two forms have returned, so message() finds one, non-null by the constructor's rule.
  return wire::Encode(*message());
}

}  // namespace ovra::native_bridge
