/*
 * Checks the grid keys against a fake database that returns whatever keys, or error, a test gives
 * it. Small extents are compared with a plain walk over the cells; large ones must pick from the
 * stored keys, or fall back to the walk when there are none. Captured logs show whether a list was
 * cut off.
 */
#include "org/gridkeys/cache_keys.h"

#include <gmock/gmock.h>

#include <limits>
#include <random>

#include "testing/check/log_capture.h"

namespace ovra::gridkeys {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Keys = std::vector<std::string>;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct StoredKeys : CacheKeySource {
  Result<Keys> keys;

  Result<Keys> GetCacheKeys() const override { return keys; }
  Result<model::CollectionPtr> GetTheCollection() const override { return nullptr; }
};

Keys KeysFor(double xmin, double ymin, double xmax, double ymax, Result<Keys> stored = {}) {
  StoredKeys db;
  db.keys = std::move(stored);
  const geometry::Extent extent{.Xmax = xmax, .Xmin = xmin, .Ymax = ymax, .Ymin = ymin};
  return CacheKeysForExtent(&extent, &db);
}

TEST(CacheKeys, CellsAreNumberedDownwards) {
  EXPECT_EQ(CacheKeysForXY(999.9, 1000), "0_1");
  EXPECT_EQ(CacheKeysForXY(-0.5, 10), "-1_0");
}

TEST(CacheKeys, AnExtentGivesWhatSteppingFromItsCornerMeets) {
  std::mt19937 random(1);
  // Multiples of 250 are exact as doubles, so the walk below gathers no rounding errors.
  auto quarters = [&](int from, int to) {
    return 250.0 * std::uniform_int_distribution(from, to)(random);
  };
  for (int i = 0; i < 500; ++i) {
    // The width runs from -2000 to 5000 metres, so inverted extents are covered as well.
    const double xmin = quarters(-20, 20), xmax = xmin + quarters(-8, 20);
    const double ymin = quarters(-20, 20), ymax = ymin + quarters(-8, 20);
    Keys want;
    for (double x = xmin; x < xmax + 1000; x += 1000) {
      for (double y = ymin; y < ymax + 1000; y += 1000) want.push_back(CacheKeysForXY(x, y));
    }
    // The one stored key would show up as the answer if so small an extent consulted the database.
    ASSERT_EQ(KeysFor(xmin, ymin, xmax, ymax, Keys{"0_0"}), want);
  }
}

TEST(CacheKeys, AHugeExtentGivesTheStoredKeysInWalkingOrder) {
  // The area is 1200 km², and its columns run from 0 to 40, so "41_0" is outside. "02_1" is not
  // how a key is written, "junk" is no key, and the second "2_9" must not be repeated. Order is by
  // number, so 2 comes before 10.
  const Keys stored = {"10_2", "2_10", "41_0", "2_9", "-1_0", "02_1", "junk", "2_9"};
  EXPECT_THAT(KeysFor(0, 0, 40000, 30000, stored), ElementsAre("2_9", "2_10", "10_2"));
  for (const double far : {1e13, 1e300, kInfinity}) {
    EXPECT_THAT(KeysFor(-far, -far, far, far, stored),
                ElementsAre("-1_0", "2_9", "2_10", "10_2", "41_0"));
  }
}

// Under 1000 km² the walk may still meet more cells than a list holds: 33 columns by 33 rows here.
// The stored keys answer then, so that a stored cell inside the extent is not cut off.
TEST(CacheKeys, AnExtentOfMoreCellsThanAListHoldsGivesTheStoredKeys) {
  const fixture::LogCapture log;
  // The sides are 31.6 cells, an area of 998 when truncated, so it is the 33 × 33 = 1089 cells
  // that send this to the stored keys.
  EXPECT_THAT(KeysFor(900, 900, 32'500, 32'500, Keys{"0_0", "31_20", "32_32", "40_0"}),
              ElementsAre("0_0", "31_20", "32_32"));
  EXPECT_FALSE(log.Text().contains("Cache keys max limit reached"));
}

TEST(CacheKeys, TheListIsCutOff) {
  Keys stored;
  // Stored in descending order, so the right result shows that keys are sorted before the cut.
  for (int row = 2000; row >= 0; --row) stored.push_back(Sprintf("0_%d", row));
  // Stored keys, a failed read and no keys must end in the same list, as the last two fall back to
  // the walk.
  for (const auto& answer : {Result<Keys>(stored), Result<Keys>(Errorf("closed")), {}}) {
    const fixture::LogCapture log;
    const Keys keys = KeysFor(0, 0, 1e12, 1e12, answer);
    // One more than kMaxKeys: the extra key is what marks the list as cut off.
    ASSERT_EQ(keys.size(), 1001);
    EXPECT_EQ(keys.back(), "0_1000");
    EXPECT_TRUE(log.Text().contains("Cache keys max limit reached"));
    EXPECT_EQ(log.Text().contains("Unable to get cache keys: closed"), !answer.has_value());
  }
}

TEST(CacheKeys, NonsenseGivesNoKeys) {
  StoredKeys db;
  const geometry::Extent extent;
  EXPECT_THAT(CacheKeysForExtent(&extent, nullptr), IsEmpty());
  EXPECT_THAT(CacheKeysForExtent(nullptr, &db), IsEmpty());
  // Rows run from 5 down to 0 and are thus empty; the walk must notice this before it starts on
  // the vast number of columns.
  EXPECT_THAT(KeysFor(0, 5000, 1e18, 0), IsEmpty());
  EXPECT_THAT(KeysFor(std::numeric_limits<double>::quiet_NaN(), 0, 1, 1), IsEmpty());
}

}  // namespace
}  // namespace ovra::gridkeys
