/*
 * Calls both adapters with lambdas in the host's place, which leave what they got in `received`
 * for comparison.
 */
#include "native_bridge/boundary/host_callbacks.h"

#include <gmock/gmock.h>

#include "native_bridge/boundary/c_text.h"

namespace ovra::native_bridge {
namespace {

// Outside the tests, as a lambda that becomes a plain function pointer can capture nothing.
std::string received;

TEST(HostCallbacks, ALogLineArrivesAsLevelAndMessage) {
  const std::pair<std::string_view, std::string_view> kCases[] = {
      {"DEBUG\ta\tb\n", "DEBUG|a\tb"},
      {"ERROR\tfirst\nsecond\r\n\n\r", "ERROR|first\nsecond"},
      {"warning\tlow disk\n", "WARN|low disk"},
      {"WARN\t\n", "WARN|"},
      {"FATAL\tgone\n", "INFO|FATAL\tgone"},
      {"\tindented\n", "INFO|\tindented"},
      {"ERROR", "INFO|ERROR"},
      {"", "INFO|"},
  };
  LogCallbackAdapter adapter(
      [](const char* level, const char* message) { received = Sprintf("%s|%s", level, message); });
  for (const auto& [line, expected] : kCases) {
    adapter.L(line);
    EXPECT_EQ(received, expected);
  }
  LogCallbackAdapter(nullptr).L("INFO\tdropped\n");
}

TEST(HostCallbacks, AnEventArrivesAsBase64) {
  EventCallbackAdapter adapter([](const char* event) { received = event; });
  // The explicit length keeps the NUL in the event: two bytes, so one padding sign.
  adapter.Message(std::string_view("\x62\0", 2));
  EXPECT_EQ(received, "YgA=");
  // An empty event is still handed over, as its text has a terminator to allocate.
  adapter.Message({});
  EXPECT_EQ(received, "");
  EventCallbackAdapter(nullptr).Message("dropped");
}

TEST(HostCallbacks, WithoutMemoryForItsTextNothingIsHandedOver) {
  const internal::Allocator previous =
      internal::SetAllocatorForTesting([](size_t) -> void* { return nullptr; });
  received = "before";
  LogCallbackAdapter([](const char*, const char*) { received = "called"; }).L("INFO\tline\n");
  EventCallbackAdapter([](const char*) { received = "called"; }).Message("event");
  // The allocator is shared by the whole process, so later tests would get no texts without this.
  internal::SetAllocatorForTesting(previous);
  EXPECT_EQ(received, "before");
}

}  // namespace
}  // namespace ovra::native_bridge
