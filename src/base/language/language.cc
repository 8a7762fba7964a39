#include "base/language/language.h"

#include <mutex>

namespace ovra::language {
namespace {

struct State {
  std::mutex mutex;
  std::string code;
};

// Never destroyed: background threads still build messages while the process exits.
State& TheState() {
  static auto* const state = new State;
  return *state;
}

}  // namespace

std::string Current() {
  const std::lock_guard lock(TheState().mutex);
  return TheState().code;
}

void SetCurrent(std::string_view code) {
  const std::lock_guard lock(TheState().mutex);
  TheState().code = code;
}

bool IsNorwegian() { return Current().starts_with('n'); }

bool IsEnglish() { return Current().starts_with('e'); }

}  // namespace ovra::language
