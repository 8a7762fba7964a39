// Hooks uncaught exceptions and fatal signals, as a guest: the host's own handlers still run.
#pragma once

namespace ovra::crashlog::internal {

// Only the first call does anything.
void InstallCrashHandlers();

}  // namespace ovra::crashlog::internal
