#include "planner/planner/results.h"

#include "base/log/log.h"
#include "base/text/strings.h"

namespace ovra::planner {
namespace {

// An error without a text would otherwise pass for success.
std::string FailureText(const Error& error) {
  return error.text().empty() ? "unknown error" : error.text();
}

ByteResult FromCore(results::PBByteResult result) {
  return {.Bytes = std::move(result.Bytes), .Failure = std::move(result.Failure)};
}

}  // namespace

ByteResult NewByteResult(Result<std::string> bytes) {
  if (!bytes) return {.Failure = FailureText(bytes.error())};
  return {.Bytes = *std::move(bytes)};
}

// The application core's constructors, whose failures keep what could not be encoded out.
ByteResult NewByteResultProto(const wire::Message& message) {
  return FromCore(results::NewByteResultProto(message));
}

ByteResult NewByteResultJSON(ConstRef value) { return FromCore(results::NewByteResultJSON(value)); }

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
