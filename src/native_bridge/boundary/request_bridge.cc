#include "native_bridge/boundary/request_bridge.h"

#include <atomic>
#include <new>
#include <tuple>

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

// The error reply that memory ran out, kept for when there is none to make it. The host is answered
// null otherwise, which it takes for success. One is kept at a time, and given to one request.
constinit std::atomic<char*> spare_reply = nullptr;

CText EncodeErrorResponse(std::string_view message);

void KeepSpareReply() noexcept {
  if (spare_reply.load(std::memory_order_relaxed) != nullptr) return;
  try {
    CText made = EncodeErrorResponse(errorMessage(NoMemoryError()));
    char* none = nullptr;
    if (made && spare_reply.compare_exchange_strong(none, made.get())) std::ignore = made.release();
  } catch (const std::bad_alloc&) {  // Not now; the next request tries again.
  }
}

CText Handle(const char* method, const char* request, std::string_view request_id,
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

// Null if there is no memory for the text.
CText EncodeErrorResponse(std::string_view message) {
  pb::PBErrorResponse response;
  response.set_iserror(true);
  response.set_errormessage(text::ToValidUtf8(message));
  const Result<std::string> bytes = wire::Encode(response);
  if (bytes) return EncodeToCStringBase64(*bytes);

  // Only a message of gigabytes gets here; the reason for that is short enough to encode.
  const std::string failure = Sprintf("Failed to marshal error response: %v", bytes.error());
  log::Error(failure);
  return EncodeErrorResponse(failure);
}

}  // namespace

CText HandleDoNative(const char* method, const char* request, std::string_view request_id,
                     task::CancellationRegistry& registry, const Dispatch& dispatch) {
  KeepSpareReply();
  try {
    return Handle(method, request, request_id, registry, dispatch);
  } catch (const std::bad_alloc&) {
    return AnswerNoMemory();
  }
}

CText HandleStart(const std::function<Status()>& start) {
  KeepSpareReply();
  try {
    const Status started = start();
    if (!started) return MarshalErrorResponse(started.error().text());
    if (CText done = ToCText("")) return done;
  } catch (const std::bad_alloc&) {
  }
  // A start that succeeded is answered as failed rather than as null, which the host is promised
  // it never gets.
  return AnswerNoMemory();
}

CText MarshalErrorResponse(std::string_view message) {
  try {
    if (CText text = EncodeErrorResponse(message)) return text;
  } catch (const std::bad_alloc&) {
  }
  return CText(spare_reply.exchange(nullptr));
}

CText AnswerNoMemory() noexcept {
  try {
    return MarshalErrorResponse(errorMessage(NoMemoryError()));
  } catch (const std::bad_alloc&) {
    return CText(spare_reply.exchange(nullptr));
  }
}

}  // namespace ovra::native_bridge
