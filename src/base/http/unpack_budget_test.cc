#include "base/http/unpack_budget.h"

#include <memory>

#include "base/http/errors.h"
#include "base/task/future.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::http {
namespace {

using Share = UnpackBudget::Share;

MATCHER_P(FailsAs, sentinel, "") {
  *result_listener << (arg ? "it succeeded" : arg.error().text());
  return !arg && arg.error().Is(*sentinel);
}

constexpr int64_t kLimit = 100;

TEST(UnpackBudget, AShareWaitsWhileAnotherGoesOnAndTheLastToBeginFailsWhenAllWait) {
  const fixture::LogCapture log;
  UnpackBudget budget;
  auto first = std::make_unique<Share>(budget);
  ASSERT_OK(first->Take({}, 60, kLimit));
  EXPECT_THAT(Share(budget).Take({}, kLimit + 1, kLimit), FailsAs(&kBodyTooLarge));

  // The second waits while the first goes on, and has its turn when the first ends.
  Share second(budget);
  ASSERT_OK(second.Take({}, 30, kLimit));
  auto waited = task::Async([&] { return second.Take({}, 20, kLimit); });
  log.Await({"Waiting to unpack 20 more bytes, as the answers being unpacked hold 90 of 100"});
  first.reset();
  EXPECT_OK(waited.Get());
  EXPECT_EQ(budget.held(), 50);

  // Once the second waits as well as the third, nobody would give anything back: the third,
  // which began last, fails.
  auto third = std::make_unique<Share>(budget);
  ASSERT_OK(third->Take({}, 40, kLimit));
  auto doomed = task::Async([&] { return third->Take({}, 20, kLimit); });
  log.Await({"Waiting to unpack 20 more bytes"}, 2);
  auto goes_on = task::Async([&] { return second.Take({}, 15, kLimit); });
  EXPECT_THAT(doomed.Get(), FailsAs(&kBodyTooLarge));
  third.reset();
  EXPECT_OK(goes_on.Get());
  EXPECT_EQ(budget.held(), 65);

  // A wait ends with its context.
  Share late(budget);
  const CancelContext ended;
  auto cancelled = task::Async([&] { return late.Take(ended, 40, kLimit); });
  log.Await({"Waiting to unpack 40 more bytes"});
  ended.Cancel();
  EXPECT_THAT(cancelled.Get(), FailsAs(&kCanceled));
  EXPECT_EQ(budget.held(), 65);
}

}  // namespace
}  // namespace ovra::http
