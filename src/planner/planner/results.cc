#include "planner/planner/results.h"

#include "base/log/log.h"
#include "base/text/strings.h"
#include "base/value/json.h"

namespace ovra::planner {
namespace {

// An error without a text would otherwise pass for success.
std::string FailureText(const Error& error) {
  return error.text().empty() ? "unknown error" : error.text();
}

}  // namespace

ByteResult NewByteResult(Result<std::string> bytes) {
  if (!bytes) return {.Failure = FailureText(bytes.error())};
  return {.Bytes = *std::move(bytes)};
}

ByteResult NewByteResultProto(const wire::Message& message) {
  Result<std::string> bytes = wire::Encode(message);
  if (bytes) return {.Bytes = *std::move(bytes)};
  // The message may name the user; the error names the field that could not be written.
  return NewByteResultErr(bytes.error(), "Unable to serialize proto %v", "");
}

ByteResult NewByteResultJSON(ConstRef value) {
  Result<std::string> json = ToJson(value);
  if (json) return {.Bytes = *std::move(json)};
  // The value may name a seller, a customer or the user: its place in the text stays empty.
  return NewByteResultErr(json.error(), "Noe gikk feil ved konvertering til JSON av '%v'", "");
}

ByteResult NewByteResultJustErr(const Status& status) {
  if (status) return {};
  std::string failure = FailureText(status.error());
  log::Error(failure);
  return {.Failure = std::move(failure)};
}

ByteResult NewEmptyByteErrJSON() { return {.Bytes = "[]"}; }

BoolResult NewBoolResultJustErr(const Status& status) {
  if (status) return {.Success = true};
  std::string failure = FailureText(status.error());
  log::Error(failure);
  return {.Failure = std::move(failure)};
}

namespace internal {

ByteResult ByteFailure(std::string failure) {
  log::Warn(failure);
  return {.Failure = std::move(failure)};
}

ByteResult ByteFailure(const std::string& message, const Error& error) {
  return ByteFailure(message + ". " + error.text());
}

StringResult StringFailure(const std::string& message, const Error& error) {
  std::string failure = message + ". " + error.text();
  log::Warn(failure);
  return {.Failure = std::move(failure)};
}

BoolResult BoolFailure(const std::string& message, const Status& status) {
  std::string failure = message + ". " + status.error().text();
  log::Error(failure);
  return {.Failure = std::move(failure)};
}

}  // namespace internal
}  // namespace ovra::planner
