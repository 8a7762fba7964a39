/*
 * Checks the path from an order's volumes to posted messages and back. The fixture tests put an
 * order on a test trade server, fetch its totals, match them against the machine's, turn the match
 * into messages, post these and, in several tests, read the totals again to see that they became
 * the machine's. The tests without the fixture build SDVolumeStructs by hand and cover thresholds,
 * rejected volumes, time stamps, buyer names and lookups. Totals are stored while messages carry
 * changes, so many expected numbers are a difference between the machine's total and the order's.
 */
#include "rireroro/volumes/volumes.h"

#include <cmath>
#include <limits>

#include "base/error/kinds.h"
#include "base/oqtime/fake_clock.h"
#include "org/companies/registry.h"
#include "rireroro/production/production.h"
#include "rireroro/volumes/messages.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/trade_client/trade_client.h"

namespace ovra::rireroro {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;

// Line, location and the delta flag stay unset. The volume therefore counts as the machine's
// total, and a test that calls the message functions directly must set line and location itself.
pb::PBAssortmentVolume Machine(std::string ass_num, double volume) {
  pb::PBAssortmentVolume v;
  v.set_assnum(std::move(ass_num));
  v.set_assname("Sagtømmer");
  v.set_volume(volume);
  return v;
}

// Joins line id and volume as "a-line=70", so that one ElementsAre checks the lines, their volumes
// and their order together.
std::vector<std::string> LineIds(
    const google::protobuf::RepeatedPtrField<pb::PBAssortmentVolume>& volumes) {
  std::vector<std::string> ids;
  for (const auto& v : volumes) ids.push_back(Sprintf("%v=%v", v.line().id(), v.volume()));
  return ids;
}

// A produced total without order id or messages; tests that need messages add them afterwards.
SDTotalProducedMessage Produced(std::string line, int64_t ass, double total) {
  return {.TradeOrderLineID = std::move(line), .TotalVolume = total, .AssortmentNum = ass};
}

// The location id is only stored in the total here. Callers must also file it under the same id in
// ShippedTotal, which is keyed by location.
SDTotalShippedToRoadMessage Shipped(std::string geo, std::string line, int64_t ass, double total) {
  return {.GeoPositionID = std::move(geo),
          .TradeOrderLineID = std::move(line),
          .TotalVolume = total,
          .AssortmentNum = ass};
}

// Holds one order with two pickup locations. Assortment 1010 has two real lines and the empty
// line, and assortment 30 has one real line. Tests that need another layout add an order of their
// own under another id.
class VolumesTest : public ::testing::Test {
 protected:
  // b-line is added before a-line on purpose: a match that took the first line as listed, not the
  // first by id, would pick b-line and fail the harvester test. Only b-line has a buyer, and only
  // at gx.
  VolumesTest() {
    trade_.server().AddContractorOrder({
        .id = "co-1",
        .locations = {{"gx", "Stikkvei"}, {"gy", "Bruvei"}},
        .lines = {{.id = "b-line",
                   .assortment_num = 1010,
                   .assortment_name = "Sagtømmer",
                   .price_list_num = 7,
                   .next_buyers = {{"gx", "Sagbruk Nord"}}},
                  {.id = "a-line",
                   .assortment_num = 1010,
                   .assortment_name = "Sagtømmer",
                   .price_list_num = 8},
                  {.id = std::string(kEmptyLineID), .assortment_num = 1010},
                  {.id = "c-line", .assortment_num = 30, .assortment_name = "Massevirke"}},
    });
  }

  // The volume is added to the line's total, it does not replace it. ASSERT_OK leaves only this
  // helper when the post fails; the calling test runs on.
  void Produce(std::string_view line, double volume) {
    ASSERT_OK(PostProducedMessage(trade_.client(), {}, {"co-1", std::string(line), volume}));
  }
  // Shipped volumes are posted as whole numbers, unlike produced ones, hence the int64_t.
  void Ship(std::string_view geo, std::string_view line, int64_t volume) {
    ASSERT_OK(PostShippedToRoadMessage(trade_.client(), {},
                                       {.ContractorOrderID = "co-1",
                                        .TradeOrderLineID = std::string(line),
                                        .GeoPositionID = std::string(geo),
                                        .Volume = volume}));
  }
  // Tests call this again after posting and expect the new totals, so the read asks for
  // kWebNoCache. The function returns a value and so cannot use ASSERT_OK: a failed fetch is
  // recorded and an empty structure returned.
  SDVolumeStructs Fetch() {
    auto fetched =
        FetchAllVolumeStructs(trade_.client(), "co-1", ReqParms{.Mode = tradeclient::kWebNoCache});
    EXPECT_OK(fetched);
    return fetched ? *std::move(fetched) : SDVolumeStructs{};
  }
  // The organisation must be one that uses the trade system, or everything would match without a
  // look at the lines. The Fjellvang test overwrites it for that reason.
  pb::PBAssortmentMatch NewMatch(bool harvester) {
    pb::PBAssortmentMatch match;
    match.set_orgnum(std::string(fixture::TradeClient::kOrgNum));
    match.set_orderid("co-1");
    match.set_isharvester(harvester);
    return match;
  }

  // The order of these members matters: trade_ is built with clock_ and so must come after it, and
  // log_ comes first so that it exists before the others and outlives them.
  const fixture::LogCapture log_;
  FakeClock clock_;
  fixture::TradeClient trade_{clock_};
};

// The three lines of 1010 hold 40 + 50 + 10 = 100, with the empty line counted. The machine says
// 120, so a change of 20 has to be reported.
TEST_F(VolumesTest, HarvesterTotalsBecomeTheMachinesAfterPostingTheMessages) {
  Produce("b-line", 40);
  Produce("a-line", 50);
  Produce(kEmptyLineID, 10);
  SDVolumeStructs v = Fetch();
  EXPECT_THAT(v.PickupLocations, SizeIs(2));
  EXPECT_LT(v.UpdatedFromServer, 1e300);
  EXPECT_EQ(TotalHarvestedVolumeForAssNum(v, "1010"), 100);

  pb::PBAssortmentMatch match = NewMatch(true);
  // a-line goes from 50 to 50 + 20 = 70. Assortments 20 and 99 are on no line of the order and end
  // up as mismatches, in the order the machine gave them.
  MatchHarvestedByAssortment(v, {Machine("1010", 120), Machine("20", 5), Machine("99", 1)}, match);
  // The first line by id takes the whole change; the other stays at its total.
  EXPECT_THAT(LineIds(match.volumestoreport()), ElementsAre("a-line=70", "b-line=40"));
  ASSERT_THAT(match.mismatch(), SizeIs(2));
  EXPECT_EQ(match.mismatch(0).assnum(), "20");
  // As many entries as the order has lines: the empty line and c-line, on which nothing was
  // produced, are there too.
  EXPECT_THAT(match.beforeatserver(), SizeIs(4));

  ASSERT_OK_AND_ASSIGN(auto pairs, CreateHarvestedMessages(v, match));
  ASSERT_THAT(pairs, SizeIs(1));  // b-line's change is 0.
  // A pair points into the match instead of copying the volume, so the match must outlive the
  // pairs and its list must not be changed while they are in use.
  EXPECT_EQ(pairs[0].VolumeToReport, &match.volumestoreport(0));
  // The message carries the change, 70 - 50, and not the new total.
  EXPECT_EQ(pairs[0].PostMessage.Volume, 20);
  ASSERT_OK(PostProducedMessage(trade_.client(), {}, pairs[0].PostMessage));
  EXPECT_EQ(TotalHarvestedVolumeForAssNum(Fetch(), "1010"), 120);
}

TEST_F(VolumesTest, ForwarderTotalsBecomeTheMachinesAtItsLocation) {
  Ship("gx", "b-line", 30);
  Ship("gy", "b-line", 20);
  Produce("b-line", 1);
  SDVolumeStructs v = Fetch();
  EXPECT_EQ(TotalShippedVolumeForAssNum(v, "1010"), 50);
  // Without a location the totals of gx and gy are added, 30 + 20; with one, only that location
  // counts.
  EXPECT_EQ(TotalShippedVolumeForAssNum(v, "1010", "gy"), 20);
  EXPECT_THAT(GeoLocationNames(v), SizeIs(2));

  pb::PBAssortmentMatch match = NewMatch(false);
  // The machine's total is compared with what was shipped from all locations, not from gx alone.
  // The change is 65 - 50 = 15; measured against the 30 at gx it would be 35, and the 20 from gy
  // would be reported twice.
  MatchShippedByAssortment(v, {Machine("1010", 65), Machine("77", 3)}, match, "gx");
  ASSERT_THAT(match.volumestoreport(), SizeIs(1));
  EXPECT_EQ(match.volumestoreport(0).volume(), 45);  // 30 + (65 - 50).
  EXPECT_EQ(match.volumestoreport(0).location().name(), "Stikkvei");
  EXPECT_EQ(match.volumestoreport(0).line().buyer(), "Sagbruk Nord");
  EXPECT_THAT(match.mismatch(), SizeIs(1));

  ASSERT_OK_AND_ASSIGN(auto pairs, CreateShippedToRoadMessages(v, match));
  ASSERT_THAT(pairs, SizeIs(1));
  EXPECT_EQ(pairs[0].PostMessage.Volume, 15);
  ASSERT_OK(PostShippedToRoadMessage(trade_.client(), {}, pairs[0].PostMessage));
  SDVolumeStructs after = Fetch();
  EXPECT_EQ(TotalShippedVolumeForAssNum(after, "1010"), 65);
  // The two messages posted at the start and the one made from the match.
  EXPECT_THAT(ShippedMessages(after), SizeIs(3));

  // A location that the order lacks leaves the match as it was.
  MatchShippedByAssortment(v, {Machine("1010", 1)}, match, "nowhere");
  EXPECT_EQ(match.volumestoreport(0).volume(), 45);
  // The call returns nothing, so the log is where an unknown location shows.
  EXPECT_TRUE(log_.Text().find("No location found for nowhere") != std::string::npos);
}

TEST_F(VolumesTest, AFailedReadFailsTheFetchAndFjellvangIsNeverRead) {
  // Only the read of shipped messages fails, which shows that the other parts are not handed out
  // without it.
  trade_.server().http().Inject(
      standin::Fault::WithStatus(503).On("GET /api/v1.1/rest/ShippedToRoadMessage/{a}/{b}/{c}"));
  EXPECT_FALSE(
      FetchAllVolumeStructs(trade_.client(), "co-1", ReqParms{.Mode = tradeclient::kWebNoCache}));
  // Without this the next fetch could fail because of the 503 and would say nothing about the
  // unknown order.
  trade_.server().http().ClearFaults();
  EXPECT_FALSE(FetchAllVolumeStructs(trade_.client(), "co-unknown"));

  tradeendpoints::Endpoint endpoint = trade_.endpoint();
  endpoint.OrgNum = companies::Fjellvang().orgnum();
  // Same environment and endpoint as the ordinary client, with only the organisation number
  // changed, so a request made by mistake would reach the same server and raise the count below.
  const Client fjellvang(trade_.env(), endpoint, nullptr);
  const size_t before = trade_.server().http().Requests().size();
  ASSERT_OK_AND_ASSIGN(const SDVolumeStructs v, FetchAllVolumeStructs(fjellvang, "co-9"));
  EXPECT_EQ(trade_.server().http().Requests().size(), before);
  // The answer is made up locally: a single total that carries the order id, and an update time of
  // 0 since no server was asked.
  ASSERT_THAT(v.HarvestedTotal, SizeIs(1));
  EXPECT_EQ(v.HarvestedTotal[0].ContractorOrderID, "co-9");
  EXPECT_EQ(v.UpdatedFromServer, 0);

  pb::PBAssortmentMatch match = NewMatch(true);
  match.set_orgnum(companies::Fjellvang().orgnum());
  // No line has assortment 1010 here, yet it is reported and is no mismatch. The volume before is
  // set to 0 and the assortment number serves as line id, so the whole 12 is to be reported.
  MatchHarvestedByAssortment(v, {Machine("1010", 12)}, match);
  ASSERT_THAT(match.beforeatserver(), SizeIs(1));
  EXPECT_EQ(match.beforeatserver(0).volume(), 0);
  EXPECT_EQ(match.beforeatserver(0).location().id(), "Fjellvang");
  EXPECT_EQ(match.volumestoreport(0).volume(), 12);
  EXPECT_EQ(match.volumestoreport(0).line().id(), "1010");
}

// The trade system may list the empty line's shipped total before the real line's.
TEST_F(VolumesTest, ForwarderVolumesAreNeverReportedOnTheEmptyLine) {
  // The empty line is listed first, so code that took the first total of the assortment would
  // choose it.
  trade_.server().AddContractorOrder({
      .id = "co-2",
      .locations = {{"gx", "Stikkvei"}},
      .lines = {{.id = std::string(kEmptyLineID), .assortment_num = 1010},
                {.id = "a-line", .assortment_num = 1010, .price_list_num = 8}},
  });
  ASSERT_OK(PostProducedMessage(trade_.client(), {}, {"co-2", "a-line", 5}));
  ASSERT_OK_AND_ASSIGN(
      SDVolumeStructs v,
      FetchAllVolumeStructs(trade_.client(), "co-2", ReqParms{.Mode = tradeclient::kWebNoCache}));
  EXPECT_EQ(ForwarderLineForAssNum(v, "1010", "gx")->id(), "a-line");

  pb::PBAssortmentMatch match = NewMatch(false);
  match.set_orderid("co-2");
  MatchShippedByAssortment(v, {Machine("1010", 12)}, match, "gx");
  ASSERT_OK_AND_ASSIGN(auto pairs, CreateShippedToRoadMessages(v, match));
  ASSERT_THAT(pairs, SizeIs(1));
  ASSERT_OK(PostShippedToRoadMessage(trade_.client(), {}, pairs[0].PostMessage));
  // Asks the server itself, not a new fetch, so the check does not lean on the questions under
  // test. All of 12 - 0 must be on a-line.
  EXPECT_EQ(trade_.server().ShippedTotal("co-2", "a-line"), 12);
  EXPECT_EQ(trade_.server().ShippedTotal("co-2", kEmptyLineID), 0);
}

// A line may go to another buyer at each pickup location.
TEST_F(VolumesTest, AForwardersLineNamesTheBuyerAtItsLocation) {
  trade_.server().AddContractorOrder({
      .id = "co-3",
      .locations = {{"gx", "Stikkvei"}, {"gy", "Bruvei"}},
      .lines = {{.id = "a-line",
                 .assortment_num = 1010,
                 .next_buyers = {{"gx", "Sagbruk Nord"}, {"gy", "Sagbruk Sør"}}}},
  });
  ASSERT_OK(PostProducedMessage(trade_.client(), {}, {"co-3", "a-line", 5}));
  ASSERT_OK_AND_ASSIGN(
      SDVolumeStructs v,
      FetchAllVolumeStructs(trade_.client(), "co-3", ReqParms{.Mode = tradeclient::kWebNoCache}));
  // Both rounds use the structures fetched before the loop, so the post in the first round does
  // not affect the match in the second.
  for (const auto& [location, buyer] :
       {std::pair<std::string_view, std::string_view>{"gx", "Sagbruk Nord"},
        {"gy", "Sagbruk Sør"}}) {
    EXPECT_EQ(ForwarderLineForAssNum(v, "1010", location)->buyer(), buyer);
    pb::PBAssortmentMatch match = NewMatch(false);
    match.set_orderid("co-3");
    MatchShippedByAssortment(v, {Machine("1010", 3)}, match, location);
    ASSERT_THAT(match.volumestoreport(), SizeIs(1));
    EXPECT_EQ(match.volumestoreport(0).line().buyer(), buyer);
    // Leaves one message at each location for the check of ShippedMessages after the loop.
    ASSERT_OK(PostShippedToRoadMessage(trade_.client(), {},
                                       {.ContractorOrderID = "co-3",
                                        .TradeOrderLineID = "a-line",
                                        .GeoPositionID = std::string(location),
                                        .Volume = 1}));
  }
  ASSERT_OK_AND_ASSIGN(v, FetchAllVolumeStructs(trade_.client(), "co-3",
                                                ReqParms{.Mode = tradeclient::kWebNoCache}));
  // Both messages are on a-line, so the buyer has to be looked up by the message's own location
  // and not by the line alone.
  for (const pb::PBAssortmentVolume& message : ShippedMessages(v)) {
    EXPECT_EQ(message.line().buyer(),
              message.location().id() == "gx" ? "Sagbruk Nord" : "Sagbruk Sør");
  }
  // Also makes sure that the loop above had something to check.
  EXPECT_THAT(ShippedMessages(v), SizeIs(2));
}

// Two buyers' lines of one assortment, and a total on the empty line, at the forwarder's location:
// the line reported on changes by the machine's change alone, over one location and over two.
TEST_F(VolumesTest, ForwarderTotalsBecomeTheMachinesWhereTheAssortmentHasSeveralLines) {
  struct Case {
    std::vector<standin::TradePickupLocation> locations;
    double machine;
  };
  // At gx 30 + 10 + 4 = 44 is shipped, and in the second case 20 more at gy, which makes 64. The
  // machine's 50 and 70 thus both mean a change of 6.
  for (const Case& c :
       {Case{{{"gx", "Stikkvei"}}, 50}, Case{{{"gx", "Stikkvei"}, {"gy", "Bruvei"}}, 70}}) {
    SCOPED_TRACE(c.locations.size());
    // Gives co-11 and co-12, so that the second case starts on an order without volumes from the
    // first.
    const std::string order = Sprintf("co-%v", c.locations.size() + 10);
    trade_.server().AddContractorOrder({
        .id = order,
        .locations = c.locations,
        .lines = {{.id = "b-line", .assortment_num = 1010, .price_list_num = 7},
                  {.id = "a-line", .assortment_num = 1010, .price_list_num = 8},
                  {.id = std::string(kEmptyLineID), .assortment_num = 1010}},
    });
    ASSERT_OK(PostProducedMessage(trade_.client(), {}, {order, "a-line", 5}));
    for (const auto& [line, volume] :
         {std::pair<std::string_view, int64_t>{"b-line", 30}, {"a-line", 10}, {kEmptyLineID, 4}}) {
      ASSERT_OK(PostShippedToRoadMessage(trade_.client(), {},
                                         {.ContractorOrderID = order,
                                          .TradeOrderLineID = std::string(line),
                                          .GeoPositionID = "gx",
                                          .Volume = volume}));
    }
    if (c.locations.size() > 1) {
      ASSERT_OK(PostShippedToRoadMessage(trade_.client(), {},
                                         {.ContractorOrderID = order,
                                          .TradeOrderLineID = "b-line",
                                          .GeoPositionID = "gy",
                                          .Volume = 20}));
    }
    ASSERT_OK_AND_ASSIGN(
        SDVolumeStructs v,
        FetchAllVolumeStructs(trade_.client(), order, ReqParms{.Mode = tradeclient::kWebNoCache}));
    const double before = TotalShippedVolumeForAssNum(v, "1010");

    pb::PBAssortmentMatch match = NewMatch(false);
    match.set_orderid(order);
    MatchShippedByAssortment(v, {Machine("1010", c.machine)}, match, "gx");
    ASSERT_OK_AND_ASSIGN(auto pairs, CreateShippedToRoadMessages(v, match));
    ASSERT_THAT(pairs, SizeIs(1));
    // 50 - 44 and 70 - 64. If the 4 on the empty line were left out of the comparison, the change
    // would come out as 10.
    EXPECT_EQ(pairs[0].PostMessage.Volume, c.machine - before);
    ASSERT_OK(PostShippedToRoadMessage(trade_.client(), {}, pairs[0].PostMessage));
    ASSERT_OK_AND_ASSIGN(
        SDVolumeStructs after,
        FetchAllVolumeStructs(trade_.client(), order, ReqParms{.Mode = tradeclient::kWebNoCache}));
    EXPECT_EQ(TotalShippedVolumeForAssNum(after, "1010"), c.machine);
  }
}

// Volumes come in decimals, which binary numbers hold only nearly: 120.1 - 120 is a hair below
// 0.1, and 32.3 - 31.8 a hair below 0.5.
TEST(VolumeMessages, ChangesBelowTheThresholdsAreNotReported) {
  // Each row gives the volume, whether it is a change, the expected produced and shipped changes,
  // and the total already in the trade system. Produced changes count from 0.1 and keep their
  // decimals. Shipped ones count from 0.5 and are rounded away from zero, so 0.5 gives 1 and -0.5
  // gives -1. No value means that nothing is to be posted.
  const struct {
    double volume;
    bool delta;
    std::optional<double> produced;
    std::optional<int64_t> shipped;
    double total = 0;
  } cases[] = {
      {0.09, false, std::nullopt, std::nullopt},
      {0.1, false, 0.1, std::nullopt},
      {-0.1, false, -0.1, std::nullopt},
      {0.5, false, 0.5, 1},
      {-0.5, false, -0.5, -1},
      {0.49, false, 0.49, std::nullopt},
      {3, true, 3, 3},
      {120.1, false, 0.1, std::nullopt, 120},
      {50.3, false, 0.1, std::nullopt, 50.2},
      {120.09, false, std::nullopt, std::nullopt, 120},
      {32.3, false, 0.5, 1, 31.8},
      {31.8, false, -0.5, -1, 32.3},
  };
  for (const auto& c : cases) {
    SDVolumeStructs v;
    // The same total is set as produced and as shipped, so one volume can be tried on both
    // functions.
    v.HarvestedTotal = {Produced("l1", 10, c.total)};
    v.PickupLocations = {{"g1", "A"}};
    v.ShippedTotal["g1"] = {Shipped("g1", "l1", 10, c.total)};
    pb::PBAssortmentVolume volume = Machine("10", c.volume);
    volume.set_volumeisdelta(c.delta);
    volume.mutable_line()->set_id("l1");
    volume.mutable_location()->set_id("g1");
    // A change that is too small is no error: the call succeeds with an empty optional, which is
    // why success and has_value are checked apart.
    ASSERT_OK_AND_ASSIGN(auto produced, CreateProducedMessage(v, &volume, "co"));
    ASSERT_EQ(produced.has_value(), c.produced.has_value()) << c.volume;
    // The difference of two decimals is seldom exact, so the produced change is compared with a
    // tolerance. The shipped one is a whole number and must be equal.
    if (produced) EXPECT_NEAR(produced->Volume, *c.produced, 1e-9) << c.volume;
    ASSERT_OK_AND_ASSIGN(auto shipped, CreateShippedToRoadMessage(v, volume));
    ASSERT_EQ(shipped.has_value(), c.shipped.has_value()) << c.volume;
    if (shipped) EXPECT_EQ(shipped->Volume, *c.shipped) << c.volume;
  }
}

// A volume that is no number, or none that a message can carry, is never posted.
TEST(VolumeMessages, VolumesThatAreNoNumberFail) {
  SDVolumeStructs v;
  v.HarvestedTotal = {Produced("l1", 10, 1)};
  v.ShippedTotal["g1"] = {Shipped("g1", "l1", 10, 1)};
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // A NaN makes each ordered comparison false, so the threshold alone cannot be relied on to stop
  // it. It is tried both as a total and as a change because the two are worked out differently.
  for (const double number : {std::nan(""), kInf, -kInf}) {
    for (const bool delta : {false, true}) {
      pb::PBAssortmentVolume volume = Machine("10", number);
      volume.set_volumeisdelta(delta);
      volume.mutable_line()->set_id("l1");
      volume.mutable_location()->set_id("g1");
      EXPECT_THAT(CreateProducedMessage(v, &volume, "co"), FailsWith("invalid volume")) << number;
      EXPECT_THAT(CreateShippedToRoadMessage(v, volume), FailsWith("invalid volume")) << number;
    }
  }
  // A finite number, but above the largest int64_t, about 9.2e18, so it cannot become a shipped
  // volume.
  pb::PBAssortmentVolume huge = Machine("10", 1e19);
  huge.mutable_line()->set_id("l1");
  huge.mutable_location()->set_id("g1");
  EXPECT_THAT(CreateShippedToRoadMessage(v, huge), FailsWith("invalid volume"));
  const Result<std::optional<SDPostShippedToRoadMessage>> failed =
      CreateShippedToRoadMessage(v, huge);
  ASSERT_FALSE(failed);
  const LocalizedError* texts = OwnLocalizedError(failed.error());
  ASSERT_NE(texts, nullptr);
  // The text for users names the volume and the assortment, so that the bad entry can be found.
  EXPECT_THAT(texts->Norwegian, HasSubstr("ugyldig volum 1e+19 for sortiment 10"));
}

TEST(VolumeMessages, BadVolumesFailTheWholeList) {
  SDVolumeStructs v;
  v.HarvestedTotal = {Produced("l1", 10, 1)};
  v.ShippedTotal["g1"] = {Shipped("g1", "l1", 10, 1)};
  // The others are copies of this valid volume with one thing changed, so each failure below has a
  // single cause.
  pb::PBAssortmentVolume good = Machine("10", 5);
  good.mutable_line()->set_id("l1");
  good.mutable_location()->set_id("g1");
  pb::PBAssortmentVolume empty_line = good;
  empty_line.mutable_line()->set_id(std::string(kEmptyLineID));
  pb::PBAssortmentVolume unknown = good;
  unknown.mutable_line()->set_id("l9");
  pb::PBAssortmentVolume no_location = good;
  no_location.clear_location();
  pb::PBAssortmentVolume other_trade_order = good;
  other_trade_order.mutable_line()->set_connectedtradeorderid("t2");

  EXPECT_THAT(CreateProducedMessage(v, nullptr, "co"), FailsWith("without totals"));
  // An order id of blanks counts as missing.
  EXPECT_THAT(CreateProducedMessage(v, &good, "  "), FailsWith("without order id"));
  EXPECT_THAT(CreateProducedMessage(v, &empty_line, "co"), FailsWith("invalid line in report"));
  EXPECT_THAT(CreateProducedMessage(v, &unknown, "co"), FailsWith("unknown line l9"));
  EXPECT_THAT(CreateShippedToRoadMessage(v, no_location), FailsWith("invalid report message {"));
  // l1 has a shipped total at g1, but not for trade order t2: the line id alone is not enough to
  // find the existing volume.
  EXPECT_THAT(CreateShippedToRoadMessage(v, other_trade_order),
              FailsWith("unable to find existing shipped volume for"));

  // The match holds one good and one bad volume, and a reported delta left from before.
  pb::PBAssortmentMatch match;
  match.set_orderid("co");
  *match.add_volumestoreport() = good;
  *match.add_volumestoreport() = no_location;
  *match.add_deltasreported() = good;
  EXPECT_THAT(CreateShippedToRoadMessages(v, match), FailsWith("invalid report message"));
  // The old delta is gone and none was added for the good volume, so a failed match does not look
  // partly reported.
  EXPECT_THAT(match.deltasreported(), IsEmpty());
  *match.mutable_volumestoreport(1) = unknown;
  // The location is back, so the unknown line is what fails here.
  EXPECT_THAT(CreateHarvestedMessages(v, match), FailsWith("unknown line l9"));
}

// These errors become the upload's status text and its log lines: the volume they show names
// neither the buyer of its line nor whoever registered it, who may be persons.
TEST(VolumeMessages, TheErrorsOfABadVolumeNameNoPerson) {
  SDVolumeStructs v;
  v.ShippedTotal["g1"] = {Shipped("g1", "l1", 10, 1)};
  pb::PBAssortmentVolume volume = Machine("10", 5);
  volume.mutable_line()->set_id(std::string(kEmptyLineID));
  volume.mutable_line()->set_buyer("Ola Kjøper");
  volume.set_createdby("Kari Maskinfører");
  // Copied after the names are set, so all three volumes carry both of them.
  pb::PBAssortmentVolume no_location = volume, unknown = volume;
  unknown.mutable_line()->set_id("l9");
  unknown.mutable_location()->set_id("g1");
  // Gives an empty text when no error came, and the check for AssNum then fails instead of the
  // test reading an error that is not there.
  const auto error_of = [](const auto& created) {
    return created.has_value() ? std::string() : created.error().text();
  };
  for (const std::string& text : {error_of(CreateProducedMessage(v, &volume, "co")),
                                  error_of(CreateShippedToRoadMessage(v, no_location)),
                                  error_of(CreateShippedToRoadMessage(v, unknown))}) {
    // Shows that the volume really was printed; without this the two checks for names would pass
    // on any text that leaves it out.
    EXPECT_THAT(text, HasSubstr("AssNum"));
    EXPECT_THAT(text, Not(HasSubstr("Ola Kjøper")));
    EXPECT_THAT(text, Not(HasSubstr("Kari Maskinfører")));
  }
}

TEST(VolumeMessages, StampsSayWhenTheTradeSystemHasTakenInAFile) {
  SDTotalProducedMessages totals = {Produced("l1", 10, 0), Produced("l2", 20, 0),
                                    Produced("l3", 30, 0)};
  // The stamp that cannot be read is skipped and does not fail the call. Of the two others on l1,
  // 10:00:00.5 is the later.
  totals[0].ProducedMessages = {{.Created = "2026-03-01T10:00:00.5"},
                                {.Created = "not a time"},
                                {.Created = "2026-03-01T09:00:00+01:00", .CreatedBy = "KARI"}};
  // Later than all of l1's stamps, so it would show up as the latest if the zero volume of
  // assortment 20 were not left out.
  totals[1].ProducedMessages = {{.Created = "2026-03-02T08:00:00"}};
  const std::vector<pb::PBAssortmentVolume> news = {Machine("10", 1), Machine("20", 0)};

  // A zero volume needs no message: it is left out of the latest stamp and of the comparison.
  EXPECT_EQ(LatestProducedMessageStamp(totals, news), "2026-03-01T10:00:00.5");
  EXPECT_EQ(AreAllNewTotalsAfter(totals, news, "2026-03-01T09:00:00").value(), true);
  // Assortment 30 has no message at all, which does not matter as long as its volume is zero.
  const std::vector<pb::PBAssortmentVolume> with_unproduced = {Machine("10", 1), Machine("30", 0)};
  EXPECT_EQ(LatestProducedMessageStamp(totals, with_unproduced), "2026-03-01T10:00:00.5");
  EXPECT_EQ(AreAllNewTotalsAfter(totals, with_unproduced, "2026-03-01T09:00:00").value(), true);
  // With only zero volumes there is nothing to wait for, so the answer is true.
  EXPECT_EQ(AreAllNewTotalsAfter(totals, {Machine("30", 0)}, "").value(), true);
  // A message must be strictly later than the given stamp; the same moment is not enough.
  EXPECT_EQ(AreAllNewTotalsAfter(totals, news, "2026-03-01T10:00:00.5").value(), false);
  // An empty stamp sets no lower limit: it is enough that the assortment has a message.
  EXPECT_EQ(AreAllNewTotalsAfter(totals, news, "").value(), true);
  // A volume above zero whose line has no message is still awaited, even without a limit.
  EXPECT_EQ(AreAllNewTotalsAfter(totals, {Machine("30", 1)}, "").value(), false);
  // This tests for an error and not for the answer false, which is why the other calls go through
  // value().
  EXPECT_FALSE(AreAllNewTotalsAfter(totals, news, "yesterday"));
  // The names are compared without regard to case: the message has KARI.
  EXPECT_TRUE(HasMessageFromAny(totals, {"kari"}));
  EXPECT_FALSE(HasMessageFromAny(totals, {"ola"}));
}

TEST(VolumeQuestions, BuyerNames) {
  // A blank name and the number 0 both count as missing.
  EXPECT_EQ(BuyerDisplayName("  ", 0), "");
  EXPECT_EQ(BuyerDisplayName("Sagbruk Nord", 12), "Sagbruk Nord (12)");
  EXPECT_EQ(BuyerDisplayName("", 12), "12");
  // The two names differ only in case and spacing and so count as the same buyer. The name is
  // shown once, with its own double space kept.
  SDTotalShippedToRoadMessage total{.NextBuyerName = "Sagbruk  Nord",
                                    .NextBuyerVsysName = "sagbruk nord"};
  EXPECT_EQ(BuyerColumnDisplayName(&total), "Sagbruk  Nord");
  total.NextBuyerVsysName = "Treforedling";
  total.NextBuyerVsysNum = 4;
  // Names that really differ are joined, and the number belongs to the second one.
  EXPECT_EQ(BuyerColumnDisplayName(&total), "Sagbruk  Nord / Treforedling (4)");
  EXPECT_EQ(BuyerNumberDisplayName(&total), "Treforedling (4)");
  total.NextBuyerName = "";
  EXPECT_EQ(BuyerColumnDisplayName(&total), "Treforedling (4)");
  EXPECT_EQ(BuyerColumnDisplayName(nullptr), "");
}

TEST(VolumeQuestions, ViewsAndLookups) {
  SDVolumeStructs v;
  // Listed out of order, with the lines of assortment 10 apart, so that the sorted view below
  // cannot come out right by chance.
  v.HarvestedTotal = {Produced("z", 10, 1), Produced("y", 2, 1), Produced("a", 10, 1),
                      Produced(std::string(kEmptyLineID), 5, 3)};
  v.PickupLocations = {{"g1", "Øst"}, {"g2", "Aust,vei"}};
  v.ShippedTotal["g1"] = {Shipped("g1", "z", 10, 4)};
  v.ShippedTotal["g2"] = {Shipped("g2", "z", 10, 5)};

  std::vector<std::string> order;
  for (const auto& t : HarvestTotals(v, false)) order.push_back(t.assnum() + t.line().id());
  // Assortments are ordered as numbers: as text, "10" would come before "2".
  EXPECT_THAT(order, ElementsAre("2y", "10a", "10z"));
  EXPECT_EQ(TotalHarvestedVolumeForAssNum(v, "5"), 3);
  EXPECT_THAT(HarvestTotals(v, true), SizeIs(4));
  // z has a total at each of the two locations, and these stay separate entries.
  EXPECT_THAT(ShippedTotals(v, false), SizeIs(2));
  EXPECT_FALSE(HasAssortment(v, "02"));
  EXPECT_TRUE(HasAssortment(v, "2"));
  EXPECT_FALSE(HasAssortment(v, "5"));  // Only the empty line: a mismatch.
  // First as listed in PickupLocations, not first by name, which would be g2.
  EXPECT_EQ(GeoLocation(v, "")->id(), "g1");
  EXPECT_FALSE(GeoLocation(v, "g9"));
  EXPECT_EQ(GeoLocations(v)[0].id(), "g2");  // By name.
  // The comma is dropped from "Aust,vei" in the names, while the location itself is still found by
  // its id.
  EXPECT_THAT(GeoLocationNames(v), ::testing::UnorderedElementsAre("Øst", "Austvei"));
  EXPECT_EQ(ForwarderLineForAssNum(v, "10", "g2")->id(), "z");
  // Assortment 2 is produced on y but has no shipped total at g2, so there is no line for the
  // forwarder.
  EXPECT_FALSE(ForwarderLineForAssNum(v, "2", "g2"));
  EXPECT_EQ(PriceListForLine(v, "y")->id(), "y");
  EXPECT_FALSE(PriceListForLine(v, "q"));
  EXPECT_THAT(ShippedTotalForPickupLocation(v, "g2"), SizeIs(1));
  EXPECT_EQ(Volume(v.ShippedTotal["g1"]), 4);
  EXPECT_FALSE(GeoLocation(SDVolumeStructs{}, "g1"));
}

}  // namespace
}  // namespace ovra::rireroro
