#include "planner/planner/results.h"

#include "base/error/kinds.h"
#include "base/log/log.h"
#include "base/text/strings.h"

namespace ovra::planner {
namespace {

// An error without a text would otherwise pass for success.
std::string FailureText(const Error& error) {
  return error.text().empty() ? "unknown error" : error.text();
}

// The same for the log line, which leaves out what the user typed.
std::string LoggedText(const Error& error) {
  return error.text().empty() ? "unknown error" : LogTextOf(error);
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
  log::Error(LoggedText(status.error()));
  return {.Failure = FailureText(status.error())};
}

ByteResult NewEmptyByteErrJSON() { return {.Bytes = "[]"}; }

BoolResult NewBoolResultJustErr(const Status& status) {
  if (status) return {.Success = true};
  log::Error(LoggedText(status.error()));
  return {.Failure = FailureText(status.error())};
}

namespace internal {

ByteResult ByteFailure(std::string failure) {
  log::Warn(failure);
  return {.Failure = std::move(failure)};
}

ByteResult ByteFailure(const std::string& message, const Error& error) {
  log::Warn(message + ". " + LogTextOf(error));
  return {.Failure = message + ". " + error.text()};
}

StringResult StringFailure(const std::string& message, const Error& error) {
  log::Warn(message + ". " + LogTextOf(error));
  return {.Failure = message + ". " + error.text()};
}

BoolResult BoolFailure(const std::string& message, const Status& status) {
  log::Error(message + ". " + LogTextOf(status.error()));
  return {.Failure = message + ". " + status.error().text()};
}

}  // namespace internal
}  // namespace ovra::planner
