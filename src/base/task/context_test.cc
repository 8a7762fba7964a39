/*
 * Tests contexts, Sleep and the cancellation registry. Limits in time are checked on a FakeClock,
 * which the test moves by hand to just before a limit or right onto it. The context tests follow
 * an end from parent to child and check which reason is kept. The registry tests often use a
 * request as a temporary, so that it has finished, and its entry is gone, by the end of the
 * statement.
 */
#include "base/task/context.h"

#include "base/oqtime/fake_clock.h"
#include "base/task/cancellation_registry.h"
#include "base/task/future.h"
#include "base/task/sleep.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::task {
namespace {

using ::testing::ElementsAre;

TEST(Context, EndsItsDescendantsButNotItsParent) {
  const CancelContext root;
  const CancelContext child = root.WithCancel();
  const CancelContext grandchild = child.WithCancel();
  int calls = 0;
  const auto subscription = grandchild.OnDone([&] { ++calls; });
  // The discarded subscription is destroyed at once, so this callback is withdrawn before the
  // cancel below could run it.
  static_cast<void>(grandchild.OnDone([] { ADD_FAILURE() << "withdrawn"; }));

  child.Cancel();
  child.Cancel();
  EXPECT_OK(root.Err());
  EXPECT_TRUE(grandchild.Err().error().Is(kCanceled));
  EXPECT_EQ(calls, 1);

  // The context has ended, so this runs before OnDone returns and takes the count from 1 to 2.
  const auto late = grandchild.OnDone([&] { ++calls; });
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(child.WithCancel().Done());
}

TEST(Context, EndsWithItsOwnerWhereverThatHasMoved) {
  std::optional<CancelContext> owner;
  Context copy;
  {
    CancelContext first;
    copy = first;
    owner = std::move(first);
  }
  // `first` is destroyed by now, but the move left it without a state, so that did not end the
  // copy.
  EXPECT_FALSE(copy.Done());
  owner = CancelContext();
  EXPECT_THAT(copy.Err(), FailsWith("context canceled"));
}

TEST(Context, TheEarliestDeadlineHoldsAndTheFirstReasonStays) {
  FakeClock clock;
  const CancelContext outer = Context().WithDeadline(clock.Now() + 5s, clock);
  // The minute is cut to the 5s of the outer context, whose alarm ends both.
  const CancelContext inner = outer.WithTimeout(1min, clock);
  EXPECT_EQ(inner.Deadline(), clock.Now() + 5s);
  clock.Advance(5s - 1ns);
  EXPECT_FALSE(inner.Done());
  clock.Advance(1ns);
  // Comes after the expiry and so cannot change the reason.
  inner.Cancel();
  EXPECT_TRUE(inner.Err().error().Is(kDeadlineExceeded));
  EXPECT_THAT(Context().WithTimeout(0s, clock).Err(), FailsWith("context deadline exceeded"));
}

TEST(Context, CancellingRacesSafelyWithWaitersThatComeAndGo) {
  for (int round = 0; round < 200; ++round) {
    const CancelContext root;
    Group group;
    for (int i = 0; i < 3; ++i) {
      // Each task makes its own child of the root, so subscribing and withdrawing race with the
      // cancel, whether that comes before, during or after them.
      group.Spawn([&] { EXPECT_FALSE(Sleep(root.WithTimeout(1h), 1h)); });
    }
    group.Spawn([&] { root.Cancel(); });
  }
}

TEST(Sleep, EndsWhenItsTimeHasPassedOrItsContextEnds) {
  FakeClock clock;
  const CancelContext ctx;
  EXPECT_OK(Sleep(ctx, -1s, clock));
  const auto nap = Async([&] { return Sleep(ctx, 10s, clock); });
  const auto night = Async([&] { return Sleep(ctx, 8h, clock); });
  // Both must be asleep before the clock moves, or a late one would count its time from the new
  // hour.
  clock.AwaitSleepers(2);
  clock.Advance(10s);
  EXPECT_OK(nap.Get());
  EXPECT_FALSE(night.Ready());

  ctx.Cancel();
  EXPECT_THAT(night.Get(), FailsWith("context canceled"));
  EXPECT_THAT(Sleep(ctx, 0s, clock), FailsWith("context canceled"));
  // The night's sleep, cut short after 10s of its 8h, must not leave its alarm behind.
  EXPECT_EQ(clock.PendingAlarms(), 0u);
}

TEST(Sleep, SkippedSleepsStillRunIntoDeadlines) {
  FakeClock clock;
  clock.SkipSleeps();
  const CancelContext ctx = Context().WithTimeout(5s, clock);
  EXPECT_OK(Sleep(ctx, 4s, clock));
  // 4s of the 5s are spent, so 2s more would run past the deadline. The record below still shows
  // the 2s that were asked for.
  EXPECT_THAT(Sleep(ctx, 2s, clock), FailsWith("deadline exceeded"));
  EXPECT_THAT(clock.Sleeps(), ElementsAre(4s, 2s));
}

TEST(CancellationRegistry, CancelsARunningRequestOnce) {
  const fixture::LogCapture log;
  CancellationRegistry registry;
  {
    const auto anonymous = registry.Begin("");
    const auto request = registry.Begin("a");
    EXPECT_FALSE(registry.Cancel(""));
    EXPECT_TRUE(registry.Cancel("a"));
    // The first cancel erased the entry, so this one finds nothing running and is kept as a
    // waiting cancel.
    EXPECT_FALSE(registry.Cancel("a"));
    EXPECT_TRUE(request.context().Done());
    EXPECT_FALSE(anonymous.context().Done());
  }
  // Neither the request with an empty id nor the attempt to cancel one leaves a line.
  EXPECT_THAT(log.Lines(), ElementsAre("DEBUG native bridge request begin id=a",
                                       "DEBUG native bridge request cancel id=a found=true",
                                       "DEBUG native bridge request cancel id=a found=false",
                                       "DEBUG native bridge request finish id=a"));
}

TEST(CancellationRegistry, RemembersACancelThatOvertookItsRequestForAMinute) {
  FakeClock clock;
  CancellationRegistry registry(clock);
  registry.Cancel("renewed");
  registry.Cancel("expired");
  clock.Advance(1s);
  registry.Cancel("renewed");
  clock.Advance(59s);
  // At 60s the window of "expired" is over to the instant, while "renewed" was cancelled again at
  // 1s and waits until 61s.
  EXPECT_FALSE(registry.Begin("expired").context().Done());
  EXPECT_TRUE(registry.Begin("renewed").context().Done());
  // The request before this one used the cancel up, and took the entry with it when it finished.
  EXPECT_FALSE(registry.Begin("renewed").context().Done());
}

TEST(CancellationRegistry, FindsEachOfManyWaitingCancelsAndForgetsThemInTime) {
  FakeClock clock;
  CancellationRegistry registry(clock);
  // So many that walking over all waiting cancels on each call would take some 20 billion steps in
  // the loop below.
  constexpr int kCancels = 200'000;
  for (int i = 0; i < kCancels; ++i) registry.Cancel(std::to_string(i));
  clock.Advance(30s);
  registry.Cancel("late");
  EXPECT_TRUE(registry.Begin("0").context().Done());
  EXPECT_TRUE(registry.Begin(std::to_string(kCancels - 1)).context().Done());
  EXPECT_FALSE(registry.Begin("0").context().Done());

  clock.Advance(30s);
  // The cancels made at 0s end now, at 60s; "late" was made at 30s and waits until 90s.
  EXPECT_FALSE(registry.Begin("1").context().Done());
  EXPECT_TRUE(registry.Begin("late").context().Done());
  clock.Advance(30s);
  EXPECT_FALSE(registry.Begin("late").context().Done());
}

// Reads a FakeClock as late as a thread would that read it some time ago and was held up since.
class LateClock final : public Clock {
 public:
  explicit LateClock(const FakeClock& clock) : clock_(clock) {}

  Time Now() const override { return clock_.Now(); }
  Duration Monotonic() const override { return clock_.Monotonic() - lag_; }
  void SetLag(Duration lag) { lag_ = lag; }

 private:
  // The registry sets no alarms, so an empty one will do.
  oqtime::Alarm Schedule(Duration, std::function<void()>, oqtime::AlarmKind) const override {
    return {};
  }

  const FakeClock& clock_;
  Duration lag_{};
};

// Each cancel reads the time before it takes the lock, so two of them may come in the other order.
TEST(CancellationRegistry, AWaitingCancelEndsWithItsOwnMinuteWhateverTheOrderOfCancels) {
  FakeClock clock;
  LateClock late(clock);
  CancellationRegistry registry(late);
  clock.Advance(1s);
  registry.Cancel("later");
  late.SetLag(1s);
  registry.Cancel("earlier");
  late.SetLag({});
  // "later" waits until 61s and stands in the queue before "earlier", which waits until 60s. At
  // 60.999s pruning stops at the first, so Begin itself has to see that the second is over.
  clock.Advance(60s - 1ms);
  EXPECT_FALSE(registry.Begin("earlier").context().Done());
  EXPECT_TRUE(registry.Begin("later").context().Done());
}

TEST(CancellationRegistry, ANewerRequestTakesOverTheId) {
  CancellationRegistry registry;
  std::optional older(registry.Begin("a"));
  const auto newer = registry.Begin("a");
  EXPECT_TRUE(older->context().Done());
  // Finishing the older request must leave the newer one's entry, or the cancel below would find
  // nothing.
  older.reset();
  EXPECT_FALSE(newer.context().Done());
  EXPECT_TRUE(registry.Cancel("a"));
  EXPECT_TRUE(newer.context().Done());
}

}  // namespace
}  // namespace ovra::task
