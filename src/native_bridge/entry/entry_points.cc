// The functions of zedavudav.h. Memory that runs out is answered as a failure where there is an
// answer; the crash guard keeps any other exception from reaching the host, and ends the process.
#include <algorithm>
#include <functional>
#include <limits>
#include <new>

#include "base/crashlog/crash_log.h"
#include "base/task/for_each.h"
#include "native_bridge/boundary/c_text.h"
#include "native_bridge/boundary/request_bridge.h"
#include "native_bridge/entry/library.h"
#include "zedavudav.h"

namespace ovra::native_bridge {
namespace {

// Runs `call` behind the crash guard. The first call makes the library before that: if memory runs
// out there, `without_library` is answered.
template <class Call, class Answer>
auto Guarded(const Call& call, const Answer& without_library) {
  Library* library = nullptr;
  try {
    library = &Library::Get();
  } catch (const std::bad_alloc&) {
    return without_library();
  }
  return crashlog::Recover(library->crash_log(), [&] { return call(*library); });
}

char* NoMemoryReply() { return AnswerNoMemory().release(); }
void NoAnswer() {}

}  // namespace

// GCC does not carry the header's visibility over to a definition inside a namespace.
extern "C" ZEDAVUDAV_API char* InitAndStart(const char* data_folder, bool is_test_build,
                                            bool is_android, const char* app_version,
                                            ZedavudavLogCallback log_callback,
                                            ZedavudavEventCallback event_callback,
                                            const char* config_server) {
  return Guarded(
      [&](Library& library) {
        const StartArguments arguments{
            .data_folder_base64 = data_folder,
            .is_test_build = is_test_build,
            .is_android = is_android,
            .app_version = FromCText(app_version),
            .log_callback = log_callback,
            .event_callback = event_callback,
            .config_server = FromCText(config_server),
        };
        // Two references are held without allocating, where memory may already have run out.
        return HandleStart([&library, &arguments] { return library.Start(arguments); }).release();
      },
      NoMemoryReply);
}

extern "C" ZEDAVUDAV_API char* DoNative(const char* method, const char* request, int /*ignored*/,
                                        const char* request_id) {
  return Guarded(
      [&](Library& library) {
        // One reference is held without allocating, where memory may already have run out.
        const Dispatch dispatch = [&library](const Context& ctx, std::string_view name,
                                             std::string_view bytes) {
          return library.Do(ctx, name, bytes);
        };
        return HandleDoNative(method, request, FromCText(request_id), library.requests(), dispatch)
            .release();
      },
      NoMemoryReply);
}

extern "C" ZEDAVUDAV_API void CancelNative(const char* request_id) {
  Guarded(
      [&](Library& library) {
        try {
          library.requests().Cancel(FromCText(request_id));
        } catch (const std::bad_alloc&) {
          // There is no answer to give: the request runs on, as one that was not found would.
        }
      },
      NoAnswer);
}

extern "C" ZEDAVUDAV_API void SetGOMAXPROCS(int64_t n) {
  const auto workers = std::clamp<int64_t>(n, 0, std::numeric_limits<int>::max());
  task::SetDefaultMaxWorkers(static_cast<int>(workers));
}

}  // namespace ovra::native_bridge
