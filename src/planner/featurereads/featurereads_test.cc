/*
 * Checks how the logging type is chosen, against a planner fixture with one extra collection. The
 * constructor registers and indexes that collection, Put stores square features under a head id,
 * and Type asks for the result. Each test uses its own head ids, so the orders do not mix.
 */
#include "planner/featurereads/featurereads.h"

#include <gmock/gmock.h>

#include "testing/check/check.h"
#include "testing/planner/planner.h"

namespace ovra::planner {
namespace {

constexpr char kLogging[] = "UMPTommerdrift";

class LoggingTypeTest : public ::testing::Test {
 protected:
  LoggingTypeTest() {
    app_.Update([](PlannerState& state) {
      // Edits a copy and then swaps the pointer, so other holders of the old config see no change.
      auto config = std::make_shared<pb::Config>(*state.orgConfig);
      auto* logging = config->mutable_sync()->add_collections();
      logging->set_name(kLogging);
      logging->set_appfeature("Tømmerdrift");
      state.orgConfig = config;
    });
    // The index has to exist because featuresForCollection looks rows up by the indexed "_headId".
    EXPECT_OK(app_.Open(kLogging)->db().CreateAttributeIndexForFieldName("_headId"));
  }

  void Put(std::string id, std::string head_id, double side, ValueMap more = {}) {
    more["_headId"] = std::move(head_id);
    std::optional<geometry::Geometry> geom;
    // A side of 0 stores the feature with no geometry at all.
    if (side > 0) geom = fixture::Rectangle(fixture::kStandCorner, side, side);
    app_.Put(kLogging, id, std::move(more), geom);
  }
  int64_t Type(std::string_view head_id) {
    return loggingTypeFromActions(app_.env(), app_.state(), head_id);
  }

  fixture::PlannerApp app_;
};

TEST_F(LoggingTypeTest, TheLargestFeatureDecides) {
  // The 10 by 10 square outweighs the 5 by 5 one, and its thinning value wins over its own
  // "Omdisponering".
  Put("a", "h-1", 10, {{"hogstform", "Tynning"}, {"foryngelsesmetode", "Omdisponering"}});
  Put("b", "h-1", 5, {{"foryngelsesmetode", "Omdisponering"}});
  EXPECT_EQ(Type("h-1"), 2);

  Put("c", "h-2", 10, {{"foryngelsesmetode", "Omdisponering"}});
  Put("d", "h-2", 10, {{"hogstform", "Tynning"}});  // As large: the first stays.
  EXPECT_EQ(Type("h-2"), 4);

  Put("e", "h-3", 0, {{"hogstform", "Tynning"}});  // Without an area it never counts.
  EXPECT_EQ(Type("h-3"), 1);
  // No rows gives 0, unlike h-3, whose one row without an area gives 1.
  EXPECT_EQ(Type("h-404"), 0);

  ASSERT_OK_AND_ASSIGN(const OrderFeatures order,
                       featuresForCollection(app_.env(), app_.state(), kLogging, "h-2"));
  EXPECT_EQ(order.Features.size(), 2u);
  EXPECT_EQ(order.Coll->Name, kLogging);
  EXPECT_FALSE(featuresForCollection(app_.env(), app_.state(), "UMNone", "h-2"));
}

// Features that belong to no order, as other writers store them with an empty id, are no order's.
TEST_F(LoggingTypeTest, AnEmptyHeadIdNamesNoOrder) {
  // If the empty id were looked up like others, this thinning feature would make the type 2.
  Put("a", "", 10, {{"hogstform", "Tynning"}});
  EXPECT_EQ(Type(""), 0);
  ASSERT_OK_AND_ASSIGN(const OrderFeatures order,
                       featuresForCollection(app_.env(), app_.state(), kLogging, ""));
  EXPECT_THAT(order.Features, ::testing::IsEmpty());
}

}  // namespace
}  // namespace ovra::planner
