/*
 * Reports a fatal signal or an uncaught exception, then hands it to what the host had installed.
 * InstallCrashHandlers notes the library's code range, then puts OnFatalSignal before the signal
 * handlers and OnTerminate before the terminate handler. An uncaught exception can pass through
 * both: OnTerminate reports it, and an abort that follows raises SIGABRT, which OnFatalSignal
 * gets.
 */
#include "base/crashlog/crash_handlers.h"

#include <cxxabi.h>
#include <link.h>
#include <signal.h>
#include <unwind.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <span>
#include <string_view>

#include "base/crashlog/crash_report.h"

namespace ovra::crashlog::internal {
namespace {

struct FatalSignal {
  int number;
  std::string_view description;
  struct sigaction previous = {};
};

// Half-open. The default, 0 to 0, contains no address, so if no segment is found no signal counts
// as the library's.
struct CodeRange {
  bool Contains(uintptr_t address) const { return address >= begin && address < end; }

  uintptr_t begin = 0;
  uintptr_t end = 0;
};

// All three are written once, before the handler that reads them is installed.
constinit FatalSignal fatal_signals[] = {
    {SIGSEGV, "SIGSEGV: segmentation violation"},
    {SIGBUS, "SIGBUS: bus error"},
    {SIGFPE, "SIGFPE: arithmetic exception"},
    {SIGILL, "SIGILL: illegal instruction"},
    {SIGABRT, "SIGABRT: abort"},
};
constinit CodeRange library_code;
constinit std::terminate_handler previous_terminate = nullptr;

CodeRange FindLibraryCode() {
  CodeRange found;
  const auto examine = [](dl_phdr_info* module, size_t, void* out) {
    for (const auto& segment : std::span(module->dlpi_phdr, module->dlpi_phnum)) {
      const uintptr_t begin = module->dlpi_addr + segment.p_vaddr;
      const CodeRange range{begin, begin + segment.p_memsz};
      // This function's own address picks out the segment that holds the library's code.
      if (segment.p_type == PT_LOAD &&
          range.Contains(reinterpret_cast<uintptr_t>(&FindLibraryCode))) {
        *static_cast<CodeRange*>(out) = range;
      }
    }
    return 0;
  };
  dl_iterate_phdr(examine, &found);
  return found;
}

// Whether the code that the signal interrupted is the library's, or was called by it.
bool InterruptedTheLibrary() {
  struct Search {
    bool past_handler = false;
    bool found = false;
  } search;
  const auto examine = [](_Unwind_Context* frame, void* data) {
    auto& state = *static_cast<Search*>(data);
    int interrupted = 0;
    const uintptr_t address = _Unwind_GetIPInfo(frame, &interrupted);
    // The flag is set at the interrupted frame and stays set for its callers. The frames before it
    // include this handler's own, which are library code too and would match every time.
    state.past_handler |= interrupted != 0;
    state.found = state.past_handler && library_code.Contains(address);
    return state.found ? _URC_END_OF_STACK : _URC_NO_REASON;
  };
  _Unwind_Backtrace(examine, &search);
  return search.found;
}

void OnFatalSignal(int number, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  const FatalSignal& fatal = *std::ranges::find(fatal_signals, number, &FatalSignal::number);
  const struct sigaction& host = fatal.previous;
  const bool host_handles = host.sa_handler != SIG_DFL && host.sa_handler != SIG_IGN;

  // Managed runtimes raise and survive these signals as a matter of course.
  if (!host_handles || InterruptedTheLibrary()) {
    ReportCrash({fatal.description}, stacktrace::Names::kMangled);
  }

  // Reporting may change errno, and the interrupted code may go on if the host's handler returns.
  errno = saved_errno;
  if (!host_handles) {
    // The host's action goes back first; otherwise raise would lead here again.
    sigaction(number, &host, nullptr);
    raise(number);  // Delivered when this handler returns.
    return;
  }
  // Install leaves SA_RESETHAND out of the flags, so a one-shot host handler is reset by hand.
  if ((host.sa_flags & SA_RESETHAND) != 0) signal(number, SIG_DFL);
  if ((host.sa_flags & SA_SIGINFO) != 0) {
    host.sa_sigaction(number, info, context);
  } else {
    host.sa_handler(number);
  }
}

void ReportTermination() {
  constexpr auto kNames = stacktrace::Names::kReadable;
  const std::type_info* type = abi::__cxa_current_exception_type();
  if (type == nullptr) return ReportCrash({"terminate called without an exception"}, kNames);
  try {
    // Throwing it again gives access to what(). A thrown int has none and is reported as
    // "exception of type i".
    throw;
  } catch (const std::exception& exception) {
    ReportCrash({exception.what()}, kNames);
  } catch (...) {
    ReportCrash({"exception of type ", type->name()}, kNames);
  }
}

[[noreturn]] void OnTerminate() {
  ReportTermination();
  if (previous_terminate != nullptr) previous_terminate();
  std::abort();
}

void Install(FatalSignal& fatal) {
  sigaction(fatal.number, nullptr, &fatal.previous);
  // The host's handler runs inside this one, and gets the signal mask that it asked for.
  struct sigaction action = fatal.previous;
  action.sa_sigaction = OnFatalSignal;
  // SA_ONSTACK lets the handler run after a stack overflow, on a thread that has a signal stack.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | (fatal.previous.sa_flags & (SA_NODEFER | SA_RESTART));
  sigaction(fatal.number, &action, nullptr);
}

}  // namespace

void InstallCrashHandlers() {
  static std::once_flag once;
  // A second run would save OnFatalSignal as its own previous handler, and it would then call
  // itself without end.
  std::call_once(once, [] {
    library_code = FindLibraryCode();
    for (FatalSignal& fatal : fatal_signals) Install(fatal);
    previous_terminate = std::get_terminate();
    std::set_terminate(OnTerminate);
  });
}

}  // namespace ovra::crashlog::internal
