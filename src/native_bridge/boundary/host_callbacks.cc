#include "native_bridge/boundary/host_callbacks.h"

#include <utility>

#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "native_bridge/boundary/c_text.h"

namespace ovra::native_bridge {
namespace {

struct HostLine {
  std::string_view level;
  std::string_view message;
};

HostLine SplitLine(std::string_view line) {
  // The word in the line, and the level that the host is given for it.
  static constexpr std::pair<std::string_view, std::string_view> kLevels[] = {
      {"DEBUG", "DEBUG"},  {"INFO", "INFO"},   {"WARN", "WARN"},
      {"WARNING", "WARN"}, {"ERROR", "ERROR"},
  };
  const text::CutResult cut = text::Cut(line, "\t");
  for (const auto& [word, level] : kLevels) {
    if (cut.found && text::EqualFoldAscii(cut.before, word)) return {level, cut.after};
  }
  return {"INFO", line};
}

}  // namespace

void EventCallbackAdapter::Message(std::string_view event) {
  if (callback_ == nullptr) return;
  // Without memory for the text the event is lost, as it would be with the process.
  if (const CText text = EncodeToCStringBase64(event)) callback_(text.get());
}

void LogCallbackAdapter::L(std::string_view line) {
  if (callback_ == nullptr) return;
  const auto [level, message] = SplitLine(line);
  const CText host_level = ToCText(level);
  const CText host_message = ToCText(text::TrimRight(message, "\r\n"));
  // Without memory for the texts the line is lost.
  if (host_level && host_message) callback_(host_level.get(), host_message.get());
}

}  // namespace ovra::native_bridge
