#include "testing/app/app.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "base/task/task.h"

namespace ovra::fixture {
namespace {

// A task that a test leaves running may hold the core, and through it the proxy that works on the
// fixture's clock: the fixture outlives it.
TEST(AppFixture, OutlivesATaskThatStillHoldsTheCore) {
  std::atomic<bool> ended = false;
  {
    const App app;
    task::Spawn([auth = app.env().Auth, &ended] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      ended = true;
    });
  }
  EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace ovra::fixture
