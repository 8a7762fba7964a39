#include "model/collection/message_queries.h"

#include <gmock/gmock.h>

namespace ovra::model {
namespace {

using ::testing::ElementsAre;

TEST(MessageQueries, OrganisationMatchesByNumberOrPartOfName) {
  pb::PBOrganization org;
  org.set_orgnum("123");
  org.set_name("Østre Skogdrift");
  EXPECT_TRUE(Matches(org, "", ""));
  EXPECT_TRUE(Matches(org, "123", "other"));
  EXPECT_TRUE(Matches(org, "999", "østre SKOG"));
  EXPECT_FALSE(Matches(org, "12", ""));
}

TEST(MessageQueries, MinScaleOverrideSparesBaseLayers) {
  pb::PBMapViewModel map;
  const auto* base = map.add_baselayers();
  const auto others = {map.add_vectorlayers(), map.add_featurelayers(), map.add_rasterlayers(),
                       map.add_imagelayers(), map.add_wmtslayers()};
  ApplyMinScaleOverride(map, 5000);
  EXPECT_EQ(base->minscale(), 0);
  for (const auto* layer : others) EXPECT_EQ(layer->minscale(), 5000);
}

TEST(MessageQueries, SingleSearchValueJoinsTheListOnce) {
  pb::ConfigCustomConfigObjectsCountOperation count;
  count.add_searchfieldvalues("a");
  EXPECT_THAT(GetAllSearchFieldValues(count), ElementsAre("a"));
  count.set_searchfieldvalue("b");
  EXPECT_THAT(GetAllSearchFieldValues(count), ElementsAre("a", "b"));
  count.add_searchfieldvalues("b");
  EXPECT_THAT(GetAllSearchFieldValues(count), ElementsAre("a", "b"));
}

}  // namespace
}  // namespace ovra::model
