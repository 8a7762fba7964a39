#include "planner/stand/stand.h"

#include <gmock/gmock.h>

#include <map>

#include "base/http/client.h"
#include "base/settings/settings.h"
#include "base/value/json.h"
#include "org/companies/registry.h"
#include "services/sr16volumes/client.h"
#include "testing/check/check.h"
#include "testing/forestplan/forest_plan_service.h"
#include "testing/stand_volumes/stand_volumes.h"

namespace ovra::planner::stand {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The lower left corner of the square that Hit draws. FakeHandler's point lies 50 further along
// both axes, so it is in the middle of that square.
constexpr double kX = 300'000, kY = 6'700'000;

// Makes a hit with the given attributes and a closed ring of 100 by 100 metres, which is where the
// expected area of 10'000 comes from. Without a geometry the same attributes make a hit that the
// lookup must not count.
agsidentify::AgsIdentifyResult Hit(ValueMap attributes, bool with_geometry = true) {
  agsidentify::AgsIdentifyResult hit{.Attributes = std::move(attributes)};
  if (with_geometry) {
    hit.Geometry = agsidentify::AgsIdentifyGeometry{
        .Rings =
            geometry::PointLists{
                {{kX, kY}, {kX, kY + 100}, {kX + 100, kY + 100}, {kX + 100, kY}, {kX, kY}}},
        .SpatialReference = agsidentify::AgsIdentifySpatialReference{.Wkid = 25833}};
  }
  return hit;
}

// Answers each layer as told; a layer it was told nothing of fails.
class FakeHandler final : public IdentifyHandler {
 public:
  Result<agsidentify::AgsIdentifyResponse> PerformFeatureDatabaseIdentify(
      std::string_view layer) const override {
    // The prefix keeps the two kinds of request apart, so an answer stored as "feature HWVTStand"
    // is not given when HWVTStand is asked for as a vector layer.
    return Answer("feature " + std::string(layer));
  }
  Result<agsidentify::AgsIdentifyResponse> PerformSingleOvraGisVectorLayerIdentify(
      std::string_view layer) const override {
    return Answer("vector " + std::string(layer));
  }
  const geometry::PointGeometry& Point() const override { return point_; }

  // Keyed by kind and layer, such as "vector SR16OQ". The map is read at each request, so a test
  // can add an answer between two runs.
  std::map<std::string, std::vector<agsidentify::AgsIdentifyResult>> answers;

 private:
  Result<agsidentify::AgsIdentifyResponse> Answer(const std::string& key) const {
    const auto found = answers.find(key);
    // A missing key is an error and not an empty answer, so each test that leaves a listed layer
    // out also exercises the handling of a failed layer.
    if (found == answers.end()) return Errorf("no answer for %v", key);
    return agsidentify::AgsIdentifyResponse{.Results = found->second};
  }

  const geometry::PointGeometry point_{.X = kX + 50, .Y = kY + 50, .SpatialReference = {25833}};
};

// Joins identifier and layer type, as in "SR16OQ:vector", so that one comparison covers both, and
// the order of the layers too.
std::vector<std::string> Identifiers(const std::vector<pb::ConfigMapIdentifyConfig>& layers) {
  std::vector<std::string> ids;
  for (const auto& layer : layers) ids.push_back(layer.identifier() + ":" + layer.layertype());
  return ids;
}

// An unknown number and an empty one get the same two general layers. The two named organisations
// have a layer of their own before these, and "sr16" gets the vector layer alone.
TEST(StandLayers, BuiltInListsFollowTheOrganisation) {
  const struct {
    std::string org_num;
    std::vector<std::string> layers;
  } cases[] = {
      {companies::Ulvmark().orgnum(),
       {"umbestand:vector", "Hogstklasser:hogstklasse", "SR16OQ:vector"}},
      {companies::Grevholt().orgnum(),
       {"HWVTStand:feature", "Hogstklasser:hogstklasse", "SR16OQ:vector"}},
      {"sr16", {"SR16OQ:vector"}},
      {"999999999", {"Hogstklasser:hogstklasse", "SR16OQ:vector"}},
      {"", {"Hogstklasser:hogstklasse", "SR16OQ:vector"}},
  };
  for (const auto& [org_num, layers] : cases) {
    EXPECT_EQ(Identifiers(getHardCodedConfigForOrgNum(org_num)), layers) << org_num;
  }
}

class StandTest : public ::testing::Test {
 protected:
  // An empty `configured` leaves the choice to the built-in list of the organisation. A lookup
  // that cannot be built gives an empty list as well, the same as one that found nothing.
  std::vector<StandResult> Run(const std::string& org_num, bool online,
                               std::vector<pb::ConfigMapIdentifyConfig> configured = {}) {
    auto identify = NewStandIdentify(org_num, client_, std::move(configured), handler_, volumes_);
    if (!identify) return {};
    return (*identify)->Do(online);
  }

  std::vector<std::string> Layers(const std::vector<StandResult>& found) {
    std::vector<std::string> names;
    for (const StandResult& stand : found) names.push_back(stand.LayerName);
    return names;
  }

  // Members are initialised in the order of declaration, so the two servers must stand before
  // `settings_` and `volumes_`, which take their URLs. Destruction runs the other way and keeps
  // the servers alive until their users are gone.
  standin::ForestPlanService plans_;
  standin::StandVolumes volume_service_;
  const ScopedSettings settings_{[this](Settings& s) { s.Maps.ForestPlanWms = plans_.url(); }};
  FakeHandler handler_;
  std::shared_ptr<http::InternetClient> client_ = std::make_shared<http::Client>();
  std::shared_ptr<sr16volumes::Client> volumes_ =
      std::make_shared<sr16volumes::Client>(volume_service_.url());
};

TEST_F(StandTest, OfflineOnlyTheLocalCollectionIsAsked) {
  const std::string org = companies::Grevholt().orgnum();
  // Numbers arrive as text here, and the expectations below show them converted: "65" becomes 65
  // and "412.5" becomes 412.5.
  handler_.answers["feature HWVTStand"] = {Hit({{"presentasj", "12"},
                                                {"bontresl", "G"},
                                                {"bon", "14"},
                                                {"teig", "3"},
                                                {"hkl", "4"},
                                                {"alder", "65"},
                                                {"volpros_g", "70"},
                                                {"volpros_f", "20"},
                                                {"volpros_l", "10"},
                                                {"voltot", "412.5"}})};
  // SR16OQ is on this organisation's list and has an answer ready, so its absence from the offline
  // result shows that the layer was left out and did not merely fail.
  handler_.answers["vector SR16OQ"] = {Hit({{"trslgtxt", "furudominert"}})};

  const std::vector<StandResult> offline = Run(org, /*online=*/false);
  ASSERT_THAT(Layers(offline), ElementsAre("HWVTStand"));
  const StandResult& stand = offline[0];
  // Put together from three attributes: "12" from presentasj, then "G" from bontresl directly
  // followed by "14" from bon.
  EXPECT_EQ(stand.Title, "12 G14");
  EXPECT_EQ(stand.Bonitet, "14");
  EXPECT_EQ(stand.TeigNum, "3");
  EXPECT_EQ(stand.StandNum, "12");
  EXPECT_EQ(stand.Hogstklasse, 4);
  EXPECT_EQ(stand.Alder, 65);
  EXPECT_EQ(stand.PercGran, 70);
  EXPECT_EQ(stand.TotalVolume, 412.5);
  EXPECT_EQ(stand.TotalVolumeType, "customerdb");
  // The hit has no attribute for the area, so this is measured from its ring: 100 times 100.
  EXPECT_EQ(stand.Area, 10'000);

  // An ordinary organisation has no local stands; online the vector layer answers.
  EXPECT_THAT(Run("999999999", false), IsEmpty());
  // Must be checked before the online run below, since that one may ask the forest plan server.
  EXPECT_EQ(plans_.server().RequestCount(), 0U);
  const std::vector<StandResult> online = Run("999999999", true);
  ASSERT_THAT(Layers(online), ElementsAre("SR16OQ"));
  // The text "furudominert" alone gives both the full share and the title; the hit carries no
  // percentages.
  EXPECT_EQ(online[0].PercFuru, 100);
  EXPECT_EQ(online[0].Title, "furudominert");
  // A hit without a hogstklasse must leave the key out of the JSON altogether.
  EXPECT_EQ(ToJson(online[0]).value().find("\"hogstklasse\""), std::string::npos);
}

TEST_F(StandTest, TheForestPlanStandGetsItsVolumesFromTheService) {
  // A square of 300 by 300 around the handler's point, which gives the 90'000 expected below.
  plans_.AddStand({.area = {kX - 100, kY - 100, kX + 200, kY + 200},
                   .info = {{"bonitet_beskrivelse", "Bonitet 17"},
                            {"teig_best_nr", "3-41"},
                            {"hogstkl_verdi", "5"},
                            {"alder_korr", "95"},
                            {"arealm2", "90000"}}});
  // Rates per 10'000 square metres. They add up to 200, so the shares are 150/200 = 75 percent and
  // 50/200 = 25 percent, and 90'000 square metres hold about 1800 in total.
  volume_service_.SetRates({{"grandominert", 150}, {"furudominert", 50}, {"lauvdominert", 0}});
  const std::vector<StandResult> found = Run("999999999", true);
  // The handler has no answer for SR16OQ yet, so that layer fails and the forest plan stand is
  // returned alone.
  ASSERT_THAT(Layers(found), ElementsAre("Hogstklasser"));
  const StandResult& stand = found[0];
  EXPECT_EQ(stand.Bonitet, "17");
  // "3-41" is split at the hyphen into the teig number and the stand number.
  EXPECT_EQ(stand.TeigNum, "3");
  EXPECT_EQ(stand.StandNum, "41");
  EXPECT_EQ(stand.Hogstklasse, 5);
  EXPECT_EQ(stand.Alder, 95);
  // The outline runs along the stand's edge, so its area is the stand's to within a percent.
  EXPECT_NEAR(stand.Area, 90'000, 900);
  // Worked out from the measured area and not from 90'000, because the outline may be off by up to
  // a percent while the volume must fit the area reported with it.
  EXPECT_NEAR(stand.TotalVolume, 200 * stand.Area / 10'000, 1e-6);
  EXPECT_NEAR(stand.PercGran, 75, 1e-9);
  EXPECT_NEAR(stand.PercFuru, 25, 1e-9);
  EXPECT_EQ(stand.PercLauv, 0);
  EXPECT_EQ(volume_service_.server().RequestCount(), 1U);

  // A failing service leaves the volumes out, and a failing layer only itself.
  volume_service_.server().Inject(standin::Fault::WithStatus(500));
  handler_.answers["vector SR16OQ"] = {Hit({{"trslgtxt", "grandominert"}})};
  EXPECT_THAT(Layers(Run("999999999", true)), ElementsAre("Hogstklasser", "SR16OQ"));
}

TEST_F(StandTest, OnlyAFirstHitWithAGeometryCountsAndEmptyVolumesKeepTheShares) {
  // The second hit has a geometry but is not used in place of the first, so the layer yields
  // nothing.
  handler_.answers["vector SR16OQ"] = {Hit({{"trslgtxt", "x"}}, /*with_geometry=*/false),
                                       Hit({{"trslgtxt", "y"}})};
  EXPECT_THAT(Run("sr16", true), IsEmpty());

  // The first layer of the general list is Hogstklasser. Its source fields are pointed at short
  // attribute names to show that the configuration decides where a value is read.
  pb::ConfigMapIdentifyConfig cut = getHardCodedConfigForOrgNum("")[0];
  cut.set_percgransourcefield("g");
  cut.set_aldersourcefield("a");
  // With no layers to ask, what Do returns can come only from addNewResult.
  Identify identify({}, handler_, client_, nullptr);
  // "mange" is not a number, so the age becomes 0. The volume of 0.0 gives a total of 0, from
  // which no shares can be worked out, so the 40 read from "g" stands.
  identify.addNewResult(cut, Hit({{"g", "40"}, {"a", "mange"}, {"grandominert", 0.0}}));
  const std::vector<StandResult> added = identify.Do(true);
  ASSERT_EQ(added.size(), 1U);
  EXPECT_EQ(added[0].TotalVolume, 0);
  EXPECT_EQ(added[0].PercGran, 40);
  EXPECT_EQ(added[0].Alder, 0);

  // A configured Hogstklasser layer is not answered offline either. Taking value() here makes a
  // failed construction stop the test, where Run would return an empty list.
  EXPECT_THAT(NewStandIdentify("", client_, {cut}, handler_, nullptr).value()->Do(false),
              IsEmpty());
}

TEST_F(StandTest, ANumberThatIsNoneCountsAsZeroAndTheOtherStandsAreAnswered) {
  // Exports of stand data write "NaN" or "inf" where a number is missing.
  const std::string org = companies::Grevholt().orgnum();
  // Common number parsers accept these spellings, so they do not fail as "mange" does and have to
  // be caught after parsing.
  handler_.answers["feature HWVTStand"] = {Hit({{"presentasj", "12"},
                                                {"volpros_g", "NaN"},
                                                {"volpros_f", "inf"},
                                                {"volpros_l", "-inf"},
                                                {"voltot", "nan"}})};
  const std::vector<StandResult> found = Run(org, /*online=*/false);
  ASSERT_EQ(found.size(), 1U);
  EXPECT_EQ(found[0].PercGran, 0);
  EXPECT_EQ(found[0].PercFuru, 0);
  EXPECT_EQ(found[0].PercLauv, 0);
  EXPECT_EQ(found[0].TotalVolume, 0);
  // JSON has no way to write NaN or infinity, so a value that slipped through would show up here.
  ASSERT_OK(ToJson(found));

  pb::ConfigMapIdentifyConfig cut = getHardCodedConfigForOrgNum("")[0];
  Identify identify({}, handler_, client_, nullptr);
  // The "inf" counts as 0, so the total is 0 + 10 = 10 and furu has 10/10, or 100 percent. Left as
  // infinity it would have swallowed the total and the other share.
  identify.addNewResult(cut, Hit({{"grandominert", "inf"}, {"furudominert", "10"}}));
  const std::vector<StandResult> added = identify.Do(false);
  ASSERT_EQ(added.size(), 1U);
  EXPECT_EQ(added[0].TotalVolume, 10);
  EXPECT_EQ(added[0].PercFuru, 100);
  ASSERT_OK(ToJson(added));
}

}  // namespace
}  // namespace ovra::planner::stand
