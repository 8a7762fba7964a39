#include "planner/offline/offline.h"

#include <gmock/gmock.h>

#include "base/cache/values.h"
#include "testing/check/check.h"
#include "testing/planner/planner.h"

namespace ovra::planner {
namespace {

TEST(DeleteAllCachedMapData, DropsTheTilesAndTheListOfAreas) {
  fixture::PlannerApp app;
  proxy::CacheServer& store = *app.state()->cacheServer;
  ASSERT_OK(cache::BytesToCache(store, "/tiles/1/2/3", "tile", "mapcache"));
  ASSERT_OK(cache::BytesToCache(store, kOfflineAreasKey, "areas"));
  ASSERT_OK(cache::BytesToCache(store, "language", "nb_NO"));

  const BoolResult deleted = DeleteAllCachedMapData(app.env(), app.state());
  EXPECT_TRUE(deleted.Success) << deleted.Failure;
  EXPECT_EQ(cache::BytesFromCache(store, "/tiles/1/2/3", "mapcache").value(), std::nullopt);
  EXPECT_EQ(cache::BytesFromCache(store, kOfflineAreasKey).value(), std::nullopt);
  EXPECT_EQ(cache::BytesFromCache(store, "language").value(), "nb_NO");

  app.Update([](PlannerState& state) { state.cacheServer = nullptr; });
  EXPECT_EQ(DeleteAllCachedMapData(app.env(), app.state()).Failure,
            "sletting feilet. no cache server");
}

}  // namespace
}  // namespace ovra::planner
