/*
 * Checks that a stand whose global id cannot be read gets 0 counts, and that the log line names
 * its fields without giving away what was typed into them.
 */
#include "devadav/controlcounts/registered.h"

#include <gmock/gmock.h>

#include "testing/check/log_capture.h"
#include "testing/collection/collection.h"

namespace ovra::controlcounts {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(RegisteredCountsTest, AStandWithoutAGlobalIdHasNoneAndIsLoggedByItsKeysAlone) {
  const fixture::LogCapture log;
  const auto stands = fixture::CollectionWith({{"comment"}, {"owner"}});
  const pb::PBValues stand =
      fixture::ValuesOf(*stands, {{"comment", "Ring Kari på 91234567"}, {"owner", "Ola Nordmann"}});
  const syncfeatures::CollectionResult counts{.Coll = stands};

  EXPECT_EQ(getNumRegisteredCounts(*stands, stand, counts), 0);
  // There are three values because the fixture adds _globalId to the two given; its key is logged
  // even though no id could be got from it.
  EXPECT_THAT(log.Text(), HasSubstr("getNumRegisteredCounts was unable to get globalID from 3 "
                                    "values with keys comment, owner, _globalId"));
  for (const char* personal : {"Kari", "91234567", "Nordmann"}) {
    EXPECT_THAT(log.Text(), Not(HasSubstr(personal)));
  }
}

}  // namespace
}  // namespace ovra::controlcounts
