/*
 * Turns destination details and actions into text and back. Building a text encodes the message to
 * bytes, then to base64url behind a fixed marker; parsing strips the marker and undoes the two
 * steps in reverse. Both kinds of text share the two payload helpers, which log a failure and hand
 * back an empty payload or nullopt.
 */
#include "schema/routes/routes.h"

#include "base/log/log.h"
#include "base/text/encoding.h"
#include "schema/json/message_json.h"
#include "schema/wire/log_text.h"
#include "schema/wire/wire.h"

namespace ovra::routes {
namespace {

constexpr std::string_view kRouteMarker = "proto";
constexpr std::string_view kActionPrefix = "proto/";

// A message without set fields also gives an empty payload, so a parser reads either as a default
// message.
std::string EncodePayload(const wire::Message& message) {
  const auto bytes = wire::Encode(message);
  if (!bytes) {
    log::Errorf("Unable to serialize %v: %v", wire::LogText(message), bytes.error());
    return "";
  }
  return text::Base64Encode(*bytes, text::Base64::kUrl);
}

template <class M>
std::optional<M> DecodePayload(std::string_view payload) {
  const auto bytes = text::Base64Decode(payload, text::Base64::kUrl);
  if (!bytes) {
    log::Errorf("Unable to decode base64 string: %v", bytes.error());
    return std::nullopt;
  }
  auto message = wire::Decode<M>(*bytes);
  if (!message) {
    log::Errorf("Unable to unmarshal proto: %v", message.error());
    return std::nullopt;
  }
  return *std::move(message);
}

}  // namespace

std::string CreateDestinationRoute(const vm::PBDestinationDetails& details) {
  return Sprintf("%s/%s%s", details.viewmodelname(), kRouteMarker, EncodePayload(details));
}

std::optional<vm::PBDestinationDetails> ParseDestinationRoute(std::string_view route) {
  if (route.empty()) return std::nullopt;
  // The first occurrence, because base64 can spell the marker too.
  const size_t marker = route.find(kRouteMarker);
  if (marker == std::string_view::npos) {
    log::Warnf("Route %v does not contain 'proto'", route);
    return std::nullopt;
  }
  // The search minds case: in "inventoryPlaceSelectorProto/protoChtp" it passes over "Proto" and
  // cuts after "/proto".
  return DecodePayload<vm::PBDestinationDetails>(route.substr(marker + kRouteMarker.size()));
}

std::string CreateActionArg(const vm::PBActionType& action) {
  // Logged ahead of encoding, so the action shows even when its payload comes out empty.
  JSONDump(action, "INV action type");
  return Sprintf("%s%s", kActionPrefix, EncodePayload(action));
}

std::optional<vm::PBActionType> ParseActionArg(std::string_view argument) {
  if (argument.empty()) return std::nullopt;
  if (argument.starts_with(kActionPrefix)) {
    argument.remove_prefix(kActionPrefix.size());
  } else {
    log::Warnf("Msg %v does not begin with proto/", argument);
  }
  return DecodePayload<vm::PBActionType>(argument);
}

}  // namespace ovra::routes
