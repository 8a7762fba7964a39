/*
 * Builds errors as trees. Each error holds an immutable Rep behind a shared pointer, so copies
 * share it, and its causes are the branches. Is and FindPayload search depth first, the error
 * itself before its causes. Errorf ends in FromFormat, which picks the causes out of the
 * arguments, while JoinErrors puts several errors under one.
 */
#include "base/error/error.h"

#include <algorithm>

namespace ovra {

struct Error::Rep {
  const Sentinel* sentinel;
  std::any payload;
  std::string text;
  std::vector<Error> causes;
};

Error::Error(const Sentinel* sentinel, std::any payload, std::string text,
             std::vector<Error> causes)
    : rep_(std::make_shared<const Rep>(
          Rep{sentinel, std::move(payload), std::move(text), std::move(causes)})) {}

Error::Error(std::string text, std::vector<Error> causes)
    : Error(nullptr, {}, std::move(text), std::move(causes)) {}

Error::Error(const Sentinel& sentinel) : Error(sentinel, std::string(sentinel.text)) {}

Error::Error(const Sentinel& sentinel, std::string text, std::vector<Error> causes)
    : Error(&sentinel, {}, std::move(text), std::move(causes)) {}

const std::string& Error::text() const { return rep_->text; }

std::span<const Error> Error::causes() const { return rep_->causes; }

bool Error::Is(const Sentinel& sentinel) const {
  // Sentinels match by address, so another one with the same text does not count.
  return rep_->sentinel == &sentinel ||
         std::ranges::any_of(rep_->causes, [&](const Error& cause) { return cause.Is(sentinel); });
}

const std::any* Error::FindPayload(const std::type_info& type) const {
  // An error without a payload has an empty any, whose type is void, so the search goes on to its
  // causes.
  if (rep_->payload.type() == type) return &rep_->payload;
  for (const Error& cause : rep_->causes) {
    if (const std::any* payload = cause.FindPayload(type)) return payload;
  }
  return nullptr;
}

Error Error::Wrap(std::string_view context) const { return Errorf("%s: %w", context, *this); }

Status JoinErrors(std::vector<Error> errors) {
  if (errors.empty()) return {};
  // The text is put together before the vector is moved into the new error.
  std::string text = errors.front().text();
  for (const Error& error : std::span(errors).subspan(1)) text += '\n' + error.text();
  return Error(std::move(text), std::move(errors));
}

Error error_internal::FromFormat(std::string_view format,
                                 std::span<const format_internal::Arg> args) {
  std::vector<Error> causes;
  size_t index = 0;
  for (size_t at = format.find('%'); at != format.npos && index < args.size();
       at = format.find('%', at + 1)) {
    at = format_internal::VerbPosition(format, at);
    if (at == format.npos) break;
    // A %% uses up no argument, but every other verb does. In "100%% of %d: %w" the %d takes
    // argument 0 and the %w argument 1, which becomes the cause.
    if (format[at] == '%') continue;
    const format_internal::Arg& arg = args[index++];
    if (format[at] == 'w' && arg.kind == format_internal::Kind::kError) {
      causes.push_back(*static_cast<const Error*>(arg.object));
    }
  }
  return Error(format_internal::Format(format, args), std::move(causes));
}

}  // namespace ovra
