/*
 * Pins down the map of no job: its layers are filtered to an empty parent id, only children with
 * an open database are drawn, and a state without a usable configuration fails with a named error.
 * The fixture assembles each planner state by hand over the databases of one login, so a test
 * chooses only the collections.
 */
#include "planner/mapmodels/skogkultur_map.h"

#include <gmock/gmock.h>

#include "planner/mapmodels/order_map.h"

#include "org/orgconfig/sync_collections.h"
#include "testing/check/check.h"
#include "testing/jobs_app/jobs_app.h"

namespace ovra::planner {
namespace {

using ::testing::IsEmpty;

class SkogkulturMapTest : public ::testing::Test {
 protected:
  // State({}) therefore gives a configuration that is present but names no collection, a different
  // failure from a state without any configuration.
  PlannerStatePtr State(const orgconfig::ConfigSyncCollections& collections) {
    auto config = std::make_shared<pb::Config>();
    *config->mutable_sync()->mutable_collections() = collections;
    auto state = std::make_shared<PlannerState>();
    state->orgConfig = std::move(config);
    state->syncDbs = app_.env().login()->SyncDbs;
    state->cacheServer = app_.snapshot().CacheServer();
    return state;
  }

  fixture::JobsApp app_;
  PlannerEnv env_{nullptr};
};

TEST_F(SkogkulturMapTest, TheMapOfAllJobsShowsEachChildCollectionForNoJob) {
  const orgconfig::ConfigSyncCollections& synced = app_.env().login()->SyncConfig;
  ASSERT_OK_AND_ASSIGN(const pb::PBMapViewModel map, SkogkulturMapViewModel(env_, State(synced)));
  EXPECT_EQ(map.newfeaturedefaults().at("_parentGlobalId"), "");
  EXPECT_THAT(map.graphics(), IsEmpty());

  // Only the children that are open here have a renderer to draw by.
  std::vector<std::string> names;
  for (const pb::PBMapViewModelLayer& layer : map.featurelayers()) {
    names.push_back(layer.name());
    // The empty id is still compared, so the filter matches features without a parent instead of
    // being left out.
    EXPECT_EQ(layer.definitionexpression(), "_parentGlobalId=''") << layer.name();
  }
  EXPECT_THAT(names, ::testing::Contains(fixture::kStands));
  EXPECT_THAT(names, ::testing::Contains(fixture::kClearings));
  for (const auto& child : orgconfig::Children(synced, fixture::kJobs)) {
    const bool open = app_.dbs().GetSyncDbMaybe(child.collectionname()).value() != nullptr;
    // The exact count also catches a layer added twice.
    EXPECT_EQ(std::ranges::count(names, child.collectionname()), open ? 1 : 0)
        << child.collectionname();
  }
}

TEST_F(SkogkulturMapTest, NeedsAConfigurationWithJobs) {
  auto state = std::make_shared<PlannerState>();
  EXPECT_THAT(SkogkulturMapViewModel(env_, state), FailsWith("missing org config"));
  // The order map answers with the same error, even when a property is given.
  EXPECT_THAT(MapViewModel(env_, state, "h-1", "301", 12, 5), FailsWith("missing org config"));
  EXPECT_THAT(SkogkulturMapViewModel(env_, State({})), FailsWith("skogkultur missing in config"));
}

}  // namespace
}  // namespace ovra::planner
