/*
 * Checks the bundle's answers on small bundles written out in place. Time comes from a FakeClock
 * or is passed in, so the limits of 24 hours and 15 minutes can be hit exactly.
 */
#include "model/records/order_num_bundle.h"

#include "base/oqtime/fake_clock.h"
#include "base/value/json.h"
#include "testing/check/check.h"

namespace ovra::model {
namespace {

// The contractor order is "4711" and the forwarding team "L" throughout. A blank harvesting team
// leaves harvesting work with no team, but lets combined work fall back on "L".
TEST(OrderNumBundle, TellsTheWorkAndTheTeamOfAContractorOrder) {
  const struct {
    const char *forwarder, *harvesting_team, *asked, *work;
    std::optional<std::string> team;
  } cases[] = {
      {"4712", "H", "4711", "harvesting", "H"},
      {"4712", " ", "4711", "harvesting", std::nullopt},
      {"4712", "H", "4712", "forwarding", "L"},
      {"4712", "H", "4713", "unknown", std::nullopt},
      {"4711", "H", "4711", "forwarding and harvesting", "H"},
      {"4711", "", "4711", "forwarding and harvesting", "L"},
      {"  ", "H", "4711", "forwarding and harvesting", "H"},
      {"", "H", "", "unknown", std::nullopt},
  };
  for (const auto& c : cases) {
    const OrderNumBundle bundle{.ContractorOrderID = "4711",
                                .ForwarderOrderID = c.forwarder,
                                .WorkTeamOrgNumHOGST = c.harvesting_team,
                                .WorkTeamOrgNumLASS = "L"};
    EXPECT_EQ(bundle.JobTypeForContractorOrderId(c.asked), c.work) << bundle.String();
    EXPECT_EQ(bundle.WorkTeamOrgNumForContractorOrderId(c.asked), c.team) << bundle.String();
  }
}

TEST(OrderNumBundle, GivesOnlyWhatIsSetAsAttributes) {
  EXPECT_EQ(OrderNumBundle().String(), "{}");
  const OrderNumBundle bundle{.Summary = ordermetadata::Summary{.ForestOwnerName = "Kari"},
                              .ServiceOrderID = " ",
                              .PurchaseOrderHeadId = " 7",
                              .PurchaseOrderNum = "100",
                              .ModifiedDate = 1.5,
                              .RefreshAttemptCount = 2};
  // " 7" is set and keeps its space, while the blank service order is left out. The order number
  // stands under two keys, and the summary's owner name under none.
  EXPECT_EQ(bundle.String(), R"({"_headId":" 7","_modified_Date":1.5,"_orderNum":"100",)"
                             R"("_refreshAttemptCount":2,"orderNum":"100"})");
  // A blank service order differs from an absent one, whereas below an empty forwarder order
  // equals an absent one.
  EXPECT_TRUE(bundle.BundleChangedForContractors({}));
  EXPECT_FALSE(bundle.BundleChangedForContractors({.ForwarderOrderID = "", .ServiceOrderID = " "}));
}

TEST(OrderNumBundle, HasItsSummarysKeysAmongItsOwnInJson) {
  OrderNumBundle bundle{.ContractorOrderID = "4711"};
  // Equality also shows that the bundle's own keys don't bring a Summary into being.
  EXPECT_EQ(ParseJson<OrderNumBundle>(*ToJson(bundle)), bundle);

  bundle.Summary = {.HarvestingAssignment = {{"4711", "123"}}};
  EXPECT_EQ(ParseJson<OrderNumBundle>(*ToJson(bundle)), bundle);
  EXPECT_EQ(ParseJson(*ToJson(bundle))->Get("_orderMetadataHOGST").Get("orgNum"), "123");
}

TEST(OrderNumBundle, ACombinedOrderMayBeStaleForADay) {
  FakeClock clock;
  OrderNumBundle bundle{.ContractorOrderID = "1", .ForwarderOrderID = "2"};
  EXPECT_FALSE(bundle.MaybeStaleCombinedOrder(clock));
  bundle.ForwarderOrderID = "1";
  // ModifiedDate is still 0 here, which stands for an unknown time.
  EXPECT_TRUE(bundle.MaybeStaleCombinedOrder(clock));

  bundle.ModifiedDate = oqtime::EpochD(clock);
  clock.Advance(23h);
  EXPECT_TRUE(bundle.MaybeStaleCombinedOrder(clock));
  // Now exactly 24 hours have passed, and the limit itself is outside the window.
  clock.Advance(1h);
  EXPECT_FALSE(bundle.MaybeStaleCombinedOrder(clock));
}

TEST(OrderNumBundle, BacksOffAfterFailedRefreshes) {
  const Time start = FakeClock::kDefaultStart;
  OrderNumBundle bundle;
  EXPECT_TRUE(bundle.RefreshDue(start));
  bundle.MarkRefreshAttempt(start);
  // The wait ends on the quarter hour itself, not a millisecond sooner.
  EXPECT_FALSE(bundle.RefreshDue(start + 15min - 1ms));
  EXPECT_TRUE(bundle.RefreshDue(start + 15min));
  bundle.ResetRefreshAttempts();
  EXPECT_TRUE(bundle.RefreshDue(start));

  // 15 minutes doubled 15 times is 8192 hours, the last wait below the cap. INT64_MAX would not
  // finish if the loop ran on past the cap.
  const std::pair<int64_t, Duration> waits[] = {
      {-1, 0min}, {2, 30min}, {16, 8192h}, {17, 8760h}, {INT64_MAX, 8760h}};
  for (const auto& [count, wait] : waits) {
    EXPECT_EQ(OrderNumBundle{.RefreshAttemptCount = count}.RefreshBackoffDuration(), wait) << count;
  }
}

}  // namespace
}  // namespace ovra::model
