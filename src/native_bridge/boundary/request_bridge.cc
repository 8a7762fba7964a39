#include "native_bridge/boundary/request_bridge.h"

#include "base/error/kinds.h"
#include "base/language/language.h"
#include "base/log/log.h"
#include "base/text/utf8.h"
#include "schema/messages/messages.h"
#include "schema/wire/wire.h"

namespace ovra::native_bridge {
namespace {

// What the user is shown: see OwnLocalizedError.
std::string errorMessage(const Error& error) {
  const LocalizedError* localized = OwnLocalizedError(error);
  return localized != nullptr ? localized->ErrorInLan(language::Current()) : error.text();
}

}  // namespace

CText HandleDoNative(const char* method, const char* request, std::string_view request_id,
                     task::CancellationRegistry& registry, const Dispatch& dispatch) {
  const std::string_view name = FromCText(method);
  const Result<std::string> request_bytes = DecodeCStringBase64(request);
  if (!request_bytes) {
    const std::string message = Sprintf("Failed to decode Base64 input: %v", request_bytes.error());
    log::Error(message);
    log::Debugf("DoNative methodname %v, Error decode: %v", name, request_bytes.error());
    return MarshalErrorResponse(message);
  }

  const auto running = registry.Begin(request_id);
  auto reply = dispatch(running.context(), name, *request_bytes);
  if (!reply) {
    const std::string message = errorMessage(reply.error());
    log::Debugf("DoNative methodname %v, Error: %v", name, message);
    return MarshalErrorResponse(message);
  }

  if (!*reply) {
    log::Debugf("DoNative methodname %v, return: %v", name, 0);
    return nullptr;
  }
  size_t byte_count = 0;
  Result<CText> text = EncodeToCStringBase64(*std::move(*reply), byte_count);
  if (!text) {
    const std::string message = errorMessage(text.error());
    log::Debugf("DoNative methodname %v, Error: %v", name, message);
    return MarshalErrorResponse(message);
  }
  log::Debugf("DoNative methodname %v, return: %v", name, byte_count);
  return *std::move(text);
}

CText MarshalErrorResponse(std::string_view message) {
  pb::PBErrorResponse response;
  response.set_iserror(true);
  response.set_errormessage(text::ToValidUtf8(message));
  const Result<std::string> bytes = wire::Encode(response);
  if (bytes) return EncodeToCStringBase64(*bytes);

  // Only a message of gigabytes gets here; the reason for that is short enough to encode.
  const std::string failure = Sprintf("Failed to marshal error response: %v", bytes.error());
  log::Error(failure);
  return MarshalErrorResponse(failure);
}

}  // namespace ovra::native_bridge
