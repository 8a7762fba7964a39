#include "devadav/results/results.h"

#include "base/error/kinds.h"
#include "base/log/log.h"
#include "base/text/strings.h"
#include "base/value/json.h"

namespace ovra::results {
namespace {

// An empty failure would pass for success.
std::string NeverEmpty(const std::string& message) {
  return message.empty() ? "unknown error" : message;
}

std::string InCurrentLanguage(const Error& error) {
  const LocalizedError* localized = OwnLocalizedError(error);
  return localized ? localized->ErrorInLan(language::Current()) : error.text();
}

// The shown text, or the log text of a failure that names what the user typed.
std::string ForLog(const Error& error, const std::string& shown) {
  return error.As<LogText>() ? LogTextOf(error) : shown;
}

BoolResult FailedBool(std::string failure, const std::string& logged) {
  log::Error(logged);
  return {.Failure = std::move(failure)};
}

PBByteResult WarnedBytes(std::string failure, const std::string& logged) {
  log::Warn(logged);
  return {.Failure = std::move(failure)};
}

}  // namespace

std::string Strings::String() const { return text::Join(Values, ","); }

std::string localizedMsgFromErr(const Error& error) {
  const LocalizedError* localized = OwnLocalizedError(error);
  if (localized == nullptr) return error.text();
  return language::IsEnglish() ? localized->English : localized->Norwegian;
}

PBByteResult NewByteResult(Result<std::string> bytes) {
  if (!bytes) return {.Failure = NeverEmpty(localizedMsgFromErr(bytes.error()))};
  return {.Bytes = *std::move(bytes)};
}

PBByteResult NewByteResultJSON(ConstRef value) {
  auto json = ToJson(value);
  if (json) return {.Bytes = *std::move(json)};
  // The value may name a seller, a customer or the user: its place in the text stays empty.
  return NewByteResultErr(json.error(), "Noe gikk feil ved konvertering til JSON av '%v'", "");
}

PBByteResult NewByteResultProto(const wire::Message& message) {
  auto bytes = wire::Encode(message);
  if (bytes) return {.Bytes = *std::move(bytes)};
  // The message may name the user; the error names the field that could not be written.
  return NewByteResultErr(bytes.error(), "Unable to serialize proto %v", "");
}

PBByteResult NewByteResultJustErr(const Error& error) {
  const std::string failure = NeverEmpty(InCurrentLanguage(error));
  return WarnedBytes(failure, ForLog(error, failure));
}

BoolResult NewBoolResultJustErr(const Status& status) {
  if (status) return {.Success = true};
  const std::string failure = NeverEmpty(localizedMsgFromErr(status.error()));
  return FailedBool(failure, ForLog(status.error(), failure));
}

namespace internal {

PBByteResult ByteFailure(std::string failure) {
  log::Warn(failure);
  return {.Failure = std::move(failure)};
}

PBByteResult ByteFailure(std::string_view context, const Error& error) {
  const std::string shown = InCurrentLanguage(error);
  return WarnedBytes(Sprintf("%s. %s", context, shown),
                     Sprintf("%s. %s", context, ForLog(error, shown)));
}

BoolResult BoolFailure(std::string_view context, const Error& error) {
  const std::string shown = localizedMsgFromErr(error);
  return FailedBool(Sprintf("%s. %s", context, shown),
                    Sprintf("%s. %s", context, ForLog(error, shown)));
}

StringResult StringFailure(std::string_view context, const Error& error) {
  log::Warn(Sprintf("%s. %s", context, LogTextOf(error)));
  return {.Failure = Sprintf("%s. %v", context, error)};
}

}  // namespace internal
}  // namespace ovra::results
