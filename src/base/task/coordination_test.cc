/*
 * Tests the tools with which threads share runs, locks and slots, and those that limit or time
 * work. Where the outcome depends on the order of threads, a test waits until the others have
 * reached a known point, such as a number of callers or a try-lock that fails, before it goes on.
 * The RwLock tests under load compare two counters that writers change together. Throttle and
 * Timer run on a FakeClock, so their limits can be met exactly.
 */
#include <atomic>
#include <optional>
#include <stdexcept>
#include <thread>

#include "base/oqtime/fake_clock.h"
#include "base/task/future.h"
#include "base/task/rw_lock.h"
#include "base/task/semaphore.h"
#include "base/task/single_flight.h"
#include "base/task/throttle.h"
#include "base/task/timer.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::task {
namespace {

using ::testing::ElementsAre;

TEST(SingleFlight, CallersOfOneKeyShareARunAndLaterOnesStartAnother) {
  SingleFlight<int> flights;
  std::atomic<int> runs = 0;
  Group group;
  for (int i = 0; i < 4; ++i) {
    group.Spawn([&] {
      const auto run = [&] {
        // Holds the run open until all four callers have joined, so that none comes late and
        // starts a second one.
        flights.AwaitCallers("sync", 4);
        // A run may itself call Do with another key. This is the only increment of the shared run,
        // so all four get 1.
        return flights.Do("other", [&] { return ++runs; });
      };
      bool shared = false;
      EXPECT_EQ(flights.Do("sync", run, &shared), 1);
      // True for the caller that did the run as well as for those that waited.
      EXPECT_TRUE(shared);
    });
  }
  group.Wait();

  // Starts as true, so that the false below must come from Do.
  bool shared = true;
  EXPECT_EQ(flights.Do("sync", [&] { return ++runs; }, &shared), 2);
  EXPECT_FALSE(shared);
}

TEST(SingleFlight, AForgottenRunIsNotJoined) {
  SingleFlight<int> flights;
  const auto run = [&] {
    // Without this the inner call would join the run that it is part of. It starts its own
    // instead, and 1 + 10 gives 11.
    flights.Forget("k");
    return 1 + flights.Do("k", [] { return 10; });
  };
  EXPECT_EQ(flights.Do("k", run), 11);
}

TEST(SingleFlight, AWaiterTakesOverFromARunThatThrows) {
  SingleFlight<int> flights;
  Group group;
  const auto failing = [&]() -> int {
    // Spawned from inside the run, so that the second caller finds it in progress; the 2 awaited
    // below are this caller and the one that runs. The exception goes to the latter alone, and the
    // waiter runs its own function for the 7.
    group.Spawn([&] { EXPECT_EQ(flights.Do("k", [] { return 7; }), 7); });
    flights.AwaitCallers("k", 2);
    throw std::runtime_error("bug");
  };
  EXPECT_THROW(flights.Do("k", failing), std::runtime_error);
  group.Wait();
}

TEST(RwLock, AWaitingWriterHoldsBackNewReaders) {
  RwLock lock;
  int value = 0;
  std::shared_lock reading(lock);
  EXPECT_FALSE(lock.try_lock());
  Group group;
  group.Spawn([&] {
    const std::unique_lock writing(lock);
    value = 1;
  });
  while (std::shared_lock(lock, std::try_to_lock).owns_lock()) std::this_thread::yield();
  // The loop above ended because the waiting writer turned a new reader away. This one therefore
  // has to queue behind the writer and sees its 1.
  group.Spawn([&] {
    const std::shared_lock late(lock);
    EXPECT_EQ(value, 1);
  });
  // The writer cannot have got in while `reading` is held, which also makes this read free of a
  // race.
  EXPECT_EQ(value, 0);
  reading.unlock();
}

TEST(RwLock, KeepsWritersApartFromEveryoneUnderContention) {
  RwLock lock;
  int a = 0;
  int b = 0;
  Group group;
  for (int thread = 0; thread < 4; ++thread) {
    group.Spawn([&] {
      for (int i = 0; i < 250; ++i) {
        {
          const std::unique_lock writing(lock);
          ++a;
          // Now and then gives up the processor between the two increments, so that a thread let
          // in by mistake would see `a` and `b` differ.
          if (i % 25 == 0) std::this_thread::yield();
          ++b;
        }
        const std::shared_lock reading(lock);
        ASSERT_EQ(a, b);
      }
    });
  }
  group.Wait();
  // 4 threads of 250 writes each; a lost increment would leave fewer.
  EXPECT_EQ(a, 1000);
}

// Readers never stop until the writers are done, so a stream of them starving a writer, or a
// writer not woken by the last reader out, leaves the test hanging. Some on either side try first.
TEST(RwLock, ReadersSeeTheLastWriteAndLetWritersThroughWhileTheyStream) {
  constexpr int kReaders = 6;
  constexpr int kWriters = 3;
  constexpr int kWrites = 2000;
  RwLock lock;
  int a = 0;
  int b = 0;
  std::atomic<bool> written = false;
  Group readers;
  for (int reader = 0; reader < kReaders; ++reader) {
    readers.Spawn([&, trying = reader % 2 == 1] {
      int seen = 0;
      while (!written) {
        std::shared_lock reading(lock, std::defer_lock);
        // A reader that fails to get the lock at the first try must still be able to wait for it.
        if (!trying || !reading.try_lock()) reading.lock();
        ASSERT_EQ(a, b);
        // Going back to a smaller value would mean that this reader missed a write it had already
        // seen.
        ASSERT_GE(a, seen);
        seen = a;
      }
    });
  }
  {
    // The block ends with the group, so the readers are told to stop only after the last write.
    Group writers;
    for (int writer = 0; writer < kWriters; ++writer) {
      writers.Spawn([&, trying = writer == 0] {
        for (int i = 0; i < kWrites; ++i) {
          std::unique_lock writing(lock, std::defer_lock);
          if (!trying || !writing.try_lock()) writing.lock();
          ++a;
          if (i % 100 == 0) std::this_thread::yield();
          ++b;
        }
      });
    }
  }
  written = true;
  readers.Wait();
  const std::shared_lock reading(lock);
  EXPECT_EQ(a, kWriters * kWrites);
  EXPECT_EQ(b, a);
}

TEST(Semaphore, AWaiterGetsAReleasedSlotOrItsContextsError) {
  Semaphore semaphore(2);
  auto first = semaphore.Acquire();
  const auto second = semaphore.Acquire();
  EXPECT_EQ(semaphore.TryAcquire(), nullptr);

  const CancelContext ctx;
  // Answers only whether a slot was had; the slot itself is given back when the lambda returns.
  const auto cancelled = Async([&] { return semaphore.Acquire(ctx).has_value(); });
  const auto patient = Async([&] { return semaphore.Acquire(Context()).has_value(); });
  ctx.Cancel();
  // Awaited before a slot is freed, so that the cancelled waiter cannot be the one to get it.
  EXPECT_FALSE(cancelled.Get());
  first.reset();
  EXPECT_TRUE(patient.Get());
  // The patient task has returned its slot already, which leaves the one held by `second`.
  EXPECT_EQ(semaphore.InUse(), 1);
}

TEST(Throttle, RunsOncePerIntervalEvenIfTheWallClockIsSetBack) {
  FakeClock clock;
  Throttle throttle(clock);
  int runs = 0;
  const auto trigger = [&] { return throttle.TriggerIfMoreThanSince(1min, [&] { ++runs; }); };
  EXPECT_TRUE(trigger());
  clock.Advance(59s);
  EXPECT_FALSE(trigger());
  EXPECT_EQ(throttle.LastTrigger(), FakeClock::kDefaultStart);
  // By the wall clock the last run now lies a day ahead, yet with the next second the full minute
  // has passed, and exactly a minute is enough.
  clock.Set(clock.Now() - 24h);
  clock.Advance(1s);
  EXPECT_TRUE(trigger());
  throttle.Reset();
  EXPECT_TRUE(oqtime::IsZero(throttle.LastTrigger()));
  EXPECT_TRUE(trigger());
  EXPECT_EQ(runs, 3);
}

TEST(Timer, LogsAboveItsThresholdUnlessQuiet) {
  const fixture::LogCapture log;
  FakeClock clock;
  const Timer timer("Sync", /*quiet=*/false, clock);
  const Timer quiet("Quiet", /*quiet=*/true, clock);
  clock.Advance(90s);
  timer.Inform();
  // Exactly 90s is not more than 90s, so this logs nothing, while the 89s below are exceeded.
  timer.InformIfMoreThan(90s);
  timer.InformIfMoreThanMsgf(89s, "of %d jobs", 3);
  quiet.Informf("step %d", 1);
  EXPECT_THAT(log.Lines(), ElementsAre("DEBUG Sync took 1m30s", "DEBUG Sync of 3 jobs took 1m30s"));
}

// A copy may be handed to a task that outlives what the message was built from.
TEST(Timer, BuildsAMessageGivenAsAFunctionOnlyForALineOrACopy) {
  const fixture::LogCapture log;
  FakeClock clock;
  int built = 0;
  std::optional<Timer> copy;
  {
    const std::string target = "tile/16/1/2";
    const auto message = [&] {
      ++built;
      return "GET " + target;
    };
    const Timer timer(message, /*quiet=*/false, clock);
    timer.InformIfMoreThan(1s);
    EXPECT_EQ(built, 0);
    // `message` refers to `target`, which is gone when the copy logs, so the text has to be built
    // here.
    copy.emplace(timer);
  }
  clock.Advance(2s);
  copy->InformIfMoreThanMsg(1s, "from the web");
  // The copy logs the text it was given and does not call the function again.
  EXPECT_EQ(built, 1);
  EXPECT_THAT(log.Lines(), ElementsAre("DEBUG GET tile/16/1/2 from the web took 2s"));
}

}  // namespace
}  // namespace ovra::task
