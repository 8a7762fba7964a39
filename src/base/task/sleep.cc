/*
 * Waits for an event that an alarm of `clock` sets, so that the context can cut it short.
 */
#include "base/task/sleep.h"

#include "base/task/event.h"

namespace ovra::task {

Status Sleep(const Context& ctx, Duration d, const Clock& clock) {
  RETURN_IF_ERROR(ctx.Err());
  if (d <= Duration::zero()) return {};
  Event elapsed;
  const oqtime::Alarm alarm = clock.AfterFunc(d, [&] { elapsed.Set(); }, oqtime::AlarmKind::kSleep);
  RETURN_IF_ERROR(elapsed.Wait(ctx));
  // An event that is set can hide an ended context from the wait, so the context is asked again.
  return ctx.Err();
}

void Sleep(Duration d, const Clock& clock) { static_cast<void>(Sleep(Context(), d, clock)); }

}  // namespace ovra::task
