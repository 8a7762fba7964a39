/*
 * Lets guards run out of scope over a stream whose Close() fails, and checks the count of calls
 * and the log.
 */
#include "base/log/closer.h"

#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::log {
namespace {

struct Stream {
  Status Close() {
    ++closes;
    return ovra::Errorf("already closed");
  }
  int closes = 0;
};

TEST(Closer, ClosesAndLogsAllButTheIgnoredFailure) {
  const fixture::LogCapture log;
  Stream stream;
  {
    // A null pointer must be passed over without a call.
    const Closer absent(static_cast<Stream*>(nullptr));
    const Closer quiet(&stream, "already closed");
    EXPECT_EQ(stream.closes, 0);
  }
  EXPECT_EQ(stream.closes, 1);
  EXPECT_EQ(log.Text(), "");

  {
    const Closer loud(&stream, "another text");
  }
  // The place logged is where the guard was made, not its destructor.
  EXPECT_THAT(log.Text(), testing::AllOf(testing::HasSubstr("Unable to close statement"),
                                         testing::HasSubstr("File: closer_test.cc")));
}

}  // namespace
}  // namespace ovra::log
