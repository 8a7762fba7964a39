/*
 * Builds one silviculture order from JSON, turns its measures into forest-fund records, and checks
 * the codes, heights, counts and costs that come out. A measure finds its reported work through a
 * shared global id, which is why the builders take both the measure and the whole order. Heights
 * come from a test elevation server that the fixture points the settings to, so the number of
 * requests can be checked too. Other tests cover the code lookups, the reasons for refusing an
 * order, and the validation of a form.
 */
#include "documents/skogfond/measures.h"

#include <gmock/gmock.h>

#include "base/oqtime/fake_clock.h"
#include "base/settings/settings.h"
#include "base/value/json.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/elevation/elevation_service.h"

namespace ovra::skogfond {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The species lookup ignores case, while the land, site class and method tables do not: "GRAN"
// gives "1", but "barskog" gives "". An unknown species gives nullopt, an unknown text in those
// tables an empty string, so callers meet two kinds of failure.
TEST(Codes, LookupsCompareAsTheTablesSay) {
  EXPECT_EQ(TreslagCodeFromString("Gran", ""), "1");
  EXPECT_EQ(TreslagCodeFromString("furu", ""), "2");
  EXPECT_EQ(TreslagCodeFromString("GRAN", ""), "1");
  EXPECT_EQ(TreslagCodeFromString("bjørk", ""), "6");
  // A second species turns the code into "7", mixed, but only when the first is given.
  EXPECT_EQ(TreslagCodeFromString("Gran", "Furu"), "7");
  EXPECT_EQ(TreslagCodeFromString("", "Furu"), std::nullopt);
  EXPECT_EQ(TreslagCodeFromString("Lerk", ""), std::nullopt);
  EXPECT_EQ(TreslagCodeFromString("Andre lauvtre", ""), std::nullopt);
  EXPECT_EQ(TreslagCodeFromString("Andfre lauvtre", ""), "9");
  EXPECT_EQ(MarkslagCodeFromString("Barskog"), "1");
  EXPECT_EQ(MarkslagCodeFromString("barskog"), "");
  EXPECT_EQ(MarkslagCodeFromString("Myr"), "8");
  EXPECT_EQ(BonitetCodeFromString("17"), "4");
  EXPECT_EQ(BonitetCodeFromString("26"), "1");
  EXPECT_EQ(BonitetCodeFromString("18"), "");
  EXPECT_EQ(MetodeMarkberedningCodeFromString("Kombinert"), "3");
  EXPECT_EQ(MetodeMarkberedningCodeFromString("Med såing"), "1");
  EXPECT_EQ(MetodeMarkberedningCodeFromString("Til naturlig foryngelse"), "1");
  EXPECT_EQ(MetodeMarkberedningCodeFromString("kombinert"), "");
  EXPECT_EQ(PlantingEtterMarkberedningCode("Ikke oppgitt"), "9");
  EXPECT_EQ(TiltakSkogskadeCode("Andre Tiltak"), "2");
  // The species groups used for counting are apart from the code table: "Lerk" has no code yet
  // counts as spruce, and lower-case "gran" is not in the group.
  EXPECT_TRUE(IsSpruce("Lerk"));
  EXPECT_FALSE(IsSpruce("gran"));
  EXPECT_TRUE(IsBroadleaf("Svartor"));
  EXPECT_TRUE(MayBeEmpty("festenr"));
  EXPECT_FALSE(MayBeEmpty("bruksnr"));
}

// An empty text means that the measure may be sent in; anything else is the message to show. A
// finished status is not enough: "KVPSproytingGeom" is refused even then.
TEST(UnavailableReason, StatusThenKindOfMeasure) {
  OQSkogkulturStructs order;
  order.JobStatus = "Oppdrag ferdig";
  EXPECT_EQ(UnavailableReason(order, "KVPSaaingGeom"), "");
  EXPECT_EQ(UnavailableReason(order, "KVPSproytingGeom"),
            "Skogfond støttes foreløpig ikke for denne oppdragstypen i ZedaVudav.");
  order.JobStatus = "Startet";
  const std::string expected =
      "Oppdragets status er 'Startet'. Kan ikke sende inn skogfond før oppdraget har en av "
      "følgende status: 'Fakturagrunnlag sendt', 'Arkivert', 'Oppdrag ferdig'";
  EXPECT_EQ(UnavailableReason(order, "KVPSaaingGeom"), expected);
  order.JobStatus = "";
  EXPECT_THAT(UnavailableReason(order, "KVPSaaingGeom"),
              ::testing::StartsWith("Oppdragets status er 'Ukjent'. "));
}

// A hectare less a hole of 10 by 10 metres, as it is stored.
geometry::Geometry Stand(double x = 500000, double y = 6650000) {
  // Each ring repeats its first point to close. The outer ring runs counter-clockwise and the hole
  // clockwise, which leaves 10 000 - 100 = 9 900 square metres.
  return geometry::MultiPolygon{{
      {{{{x, y}, {x + 100, y}, {x + 100, y + 100}, {x, y + 100}, {x, y}}}},
      {{{{x + 10, y + 10},
         {x + 10, y + 20},
         {x + 20, y + 20},
         {x + 20, y + 10},
         {x + 10, y + 10}}}},
  }};
}

// An order with one measure of each kind, each with its done work.
OQSkogkulturStructs Order() {
  // The one-letter global ids tie each entry in "doneWork" to its measure. The "_Decimal2" fields
  // are texts with a decimal comma. Keys left out keep the struct defaults, and the tests rely on
  // it: "m" has no date, and the planting no second work price.
  OQSkogkulturStructs order = ParseJson<OQSkogkulturStructs>(R"({
    "jobStatus": "Oppdrag ferdig",
    "planting": [{"_globalId": "p", "_title": "Planting", "teignavn": "Nordteigen", "teignr": 3,
      "bestand": 12, "bonitet": "17", "hoydelag": "4", "markslag": "Barskog",
      "tree_kind": "Gran", "tree_kind_2": "Furu", "price_model": "Per plante",
      "plant_price_Decimal2": "3,5", "plant_price_2_Decimal2": "4", "work_price_Decimal2": "5",
      "soil_preparation_Boolean": 1, "forestowner_covers_cost_for_300_m_Boolean": 1,
      "hour_price_to_carry_plants": 400}],
    "markberedning": [{"_globalId": "m", "_title": "Flekk", "bestand_str": "7b",
      "type_mb": "Til planting", "price_model": "Per dekar", "price": 90}],
    "forhandsrydding": [{"_globalId": "f", "_title": "Rydding", "price_model": "Timespris",
      "price": 600}],
    "ungskogpleie": [{"_globalId": "u", "_title": "Pleie", "price_model": "Per dekar",
      "price": 300}],
    "grofterensk": [{"_globalId": "g", "_title": "Grøft", "price_model": "Per meter",
      "price": 15}],
    "saaing": [{"_globalId": "s", "_title": "Såing", "bonitet": "14", "markslag": "Myr",
      "price_model": "Per dekar", "price": 150}],
    "skogskade": [{"_globalId": "k", "_title": "Skade", "bonitet": "11",
      "tiltak_skogskade": "Barkbillefeller", "price_model": "Timespris", "price": 500}],
    "doneWork": [
      {"_globalId": "p", "_created_Date": 1715947200, "num_planted": 600, "tree_kind": "Sitka",
       "num_planted_2": 400, "tree_kind_2": "Furu", "refnr_plants": "R1",
       "refnr_plants_2": "R2", "hours_carried_plants": 1.5},
      {"_globalId": "m", "area": 8},
      {"_globalId": "f", "hours": 3, "hours_Decimal2": "2,5"},
      {"_globalId": "u", "area": 5.5},
      {"_globalId": "g", "meters_grofterensk": 120, "area": 12.5,
       "grofterensk_type": "Grøfter"},
      {"_globalId": "s", "area": 4, "seeds_grams_total": 250, "seeds_ref_nr": "F-77",
       "tree_kind": "Furu", "tree_kind_2": "Bjørk", "num_planted": 200, "num_planted_2": 50},
      {"_globalId": "k", "hours": 2}]})")
                                  .value();
  // The JSON holds no geometry, so it is set afterwards; auto, because each list has its own
  // element type.
  const auto place = [](auto& measures, double x) {
    for (auto& measure : measures) measure.SetGeometry(Stand(x));
  };
  // Here the fixture's terrain is 500000 / 1700 = 294 m high, unlike the 353 m of the others. The
  // planting states its class itself, so no height is looked up for it.
  place(order.Planting, 500000);
  place(order.Markberedning, 600000);
  place(order.Forhandsrydding, 600000);
  place(order.Ungskogpleie, 600000);
  place(order.Grofterensk, 600000);
  place(order.Saaing, 600000);
  place(order.Skogskade, 600000);
  return order;
}

// googletest makes a new fixture for every test, so the request count starts at zero and a server
// set down in one test does not affect the next.
class MeasuresTest : public ::testing::Test {
 protected:
  // Heights rise with the easting: 600 000 lies at 353 m, class 4.
  MeasuresTest() {
    elevation.SetTerrain([](double x, double) { return std::optional(x / 1700); });
  }

  // Must stand before the settings, whose initializer asks it for its url; members are built in
  // this order and destroyed in the reverse one.
  standin::ElevationService elevation;
  const ScopedSettings settings{[&](Settings& s) { s.Maps.Elevation = elevation.url(); }};
  FakeClock clock;
  const OQSkogkulturStructs order = Order();
};

TEST_F(MeasuresTest, OneRecordOfEachKind) {
  ASSERT_OK_AND_ASSIGN(const OQSkogfondNyplanting planting,
                       NewSkogfondNyplanting("kari", "form", order.Planting[0], order, clock));
  EXPECT_EQ(planting.Head.P_GLOBALID, "p");
  EXPECT_EQ(planting.Head.P_PARENTGLOBALID, "form");
  EXPECT_EQ(planting.Head.P_CREATEDBY, "kari");
  EXPECT_EQ(planting.Head.P_MODIFIED_DATE, 1715947200);
  // The date of the measure is the creation date of its done work; the soil preparation below has
  // none there and gets 0.
  EXPECT_EQ(planting.Head.TILTAKSDATO_DATE, 1715947200);
  EXPECT_EQ(planting.Head.P_HOVEDKODE, "120");
  // Title, parcel name, parcel number and stand, joined by commas. Empty parts drop out, as in
  // "Flekk, 7b" below, but a stand of 0 is still written, as in "Rydding, 0".
  EXPECT_EQ(planting.Head.BESKRIVELSE, "Planting, Nordteigen, 3, 12");
  EXPECT_EQ(planting.HOH, "4");  // The planting's own class, unchanged.
  EXPECT_EQ(planting.BONITET, "4");
  EXPECT_EQ(planting.MARKSLAG, "1");
  // The planting's own kinds, "Gran" and "Furu", make it mixed; the counts below go by the kinds
  // in the done work, "Sitka" and "Furu".
  EXPECT_EQ(planting.TRESLAG, "7");
  EXPECT_EQ(planting.ANTALL, 1000);
  EXPECT_EQ(planting.ANTALL_GRAN, 600);  // Sitka counts as spruce.
  EXPECT_EQ(planting.ANTALL_FURU, 400);
  EXPECT_EQ(planting.ANTALL_LAUV, 0);
  EXPECT_EQ(planting.FROPARTI_ID, "R1, R2");
  EXPECT_EQ(planting.PLANTING_ETTER_MARKBEREDNING, "1");
  EXPECT_EQ(planting.ARBEIDSKRAFT, "2");
  // Carrying 600, plants 400 × 4 + 600 × 3.5, work 400 × 5 + 600 × 5.
  EXPECT_EQ(planting.KOSTNAD, 600 + 1600 + 2100 + 2000 + 3000);
  EXPECT_EQ(planting.TITLE, "Planting");
  EXPECT_NE(planting.GetGeometry(), nullptr);

  ASSERT_OK_AND_ASSIGN(const auto supplement, NewSkogfondSuppleringsplanting(
                                                  "kari", "form", order.Planting[0], order, clock));
  EXPECT_EQ(supplement.Head.P_HOVEDKODE, "130");
  EXPECT_EQ(supplement.TETTHET_ETTER_SUPPLERING, "1");

  ASSERT_OK_AND_ASSIGN(const auto soil, NewSkogfondMarkberedning(
                                            "kari", "form", order.Markberedning[0], order, clock));
  EXPECT_EQ(soil.Head.P_HOVEDKODE, "101");
  EXPECT_EQ(soil.Head.BESKRIVELSE, "Flekk, 7b");
  // Looked up from the geometry, since a soil preparation carries no class of its own.
  EXPECT_EQ(soil.HOH, "4");
  EXPECT_EQ(soil.BONITET, "");
  EXPECT_EQ(soil.METODE_MARKBEREDNING, "2");
  EXPECT_EQ(soil.KOSTNAD, 720);
  EXPECT_EQ(soil.Head.TILTAKSDATO_DATE, 0);

  ASSERT_OK_AND_ASSIGN(
      const auto clearing,
      NewSkogfondforhandsryddtynning("kari", "form", order.Forhandsrydding[0], order, clock));
  EXPECT_EQ(clearing.Head.P_HOVEDKODE, "143");
  // The decimal text "2,5" goes before the whole hours: 2.5 × 600 = 1500, where 3 hours would give
  // 1800.
  EXPECT_EQ(clearing.KOSTNAD, 1500);
  EXPECT_EQ(clearing.Head.BESKRIVELSE, "Rydding, 0");

  ASSERT_OK_AND_ASSIGN(
      const auto tending,
      NewSkogfondUngskogpleie("kari", "form", order.Ungskogpleie[0], order, clock));
  EXPECT_EQ(tending.Head.P_HOVEDKODE, "133");
  EXPECT_EQ(tending.KOSTNAD, 1650);

  ASSERT_OK_AND_ASSIGN(const auto ditch,
                       NewSkogfondGrofterensk("kari", "form", order.Grofterensk[0], order, clock));
  EXPECT_EQ(ditch.Head.P_HOVEDKODE, "003");
  EXPECT_EQ(ditch.ANTALL, 120);
  // The 12.5 decares are rounded to a whole number. The cost below leaves them out, being by the
  // metre: 120 × 15.
  EXPECT_EQ(ditch.AREAL, 13);
  EXPECT_EQ(ditch.GROFTETYPE, "Grøfter");
  EXPECT_EQ(ditch.TORVMARKSTYPE, "");
  EXPECT_EQ(ditch.KOSTNAD, 1800);

  ASSERT_OK_AND_ASSIGN(const auto sowing,
                       NewSkogfondSaaing("kari", "form", order.Saaing[0], order, clock));
  EXPECT_EQ(sowing.Head.P_HOVEDKODE, "122");
  EXPECT_EQ(sowing.ANTALL, 250);
  EXPECT_EQ(sowing.BONITET, "14");  // Unchanged, unlike planting.
  EXPECT_EQ(sowing.MARKSLAG, "8");
  // A sowing measure holds no species, so the code and the counts both come from the done work's
  // "Furu" and "Bjørk".
  EXPECT_EQ(sowing.TRESLAG, "7");
  EXPECT_EQ(sowing.FROPARTI_ID, "F-77");
  EXPECT_EQ(sowing.ANTALL_FURU, 200);
  EXPECT_EQ(sowing.ANTALL_LAUV, 50);
  EXPECT_EQ(sowing.KOSTNAD, 600);

  ASSERT_OK_AND_ASSIGN(const auto damage,
                       NewSkogfondSkogskade("kari", "form", order.Skogskade[0], order, clock));
  EXPECT_EQ(damage.Head.P_HOVEDKODE, "142");
  EXPECT_EQ(damage.BONITET, "11");
  EXPECT_EQ(damage.TILTAK_SKOGSKADE, "Barkbillefeller");
  EXPECT_EQ(damage.KOSTNAD, 1000);

  // Six lookups, one per measure but planting, and nothing for the plantings.
  EXPECT_EQ(elevation.server().RequestCount(), 6);
  EXPECT_THAT(ToJson(damage).value(),
              ::testing::HasSubstr(R"("hoh":"4","bonitet":"11","arbeidskraft":"2")"));
}

TEST_F(MeasuresTest, WithoutElevationTheClassIsZero) {
  // An unreachable elevation service is no error for the builder; the record is made all the same.
  elevation.server().SetDown(true);
  ASSERT_OK_AND_ASSIGN(const auto soil, NewSkogfondMarkberedning(
                                            "kari", "form", order.Markberedning[0], order, clock));
  EXPECT_EQ(soil.HOH, "0");
}

TEST_F(MeasuresTest, PlantingSpeciesGeometryAndCost) {
  OQSkogkulturStructs mixed = order;
  // Only the measure changes; its done work still reports two kinds. The total stays 600 + 400,
  // but the counts by species are filled in for mixed records only, so they sum to 0.
  mixed.Planting[0].TREE_KIND_2 = "";
  ASSERT_OK_AND_ASSIGN(const auto spruce,
                       NewSkogfondNyplanting("kari", "form", mixed.Planting[0], mixed, clock));
  EXPECT_EQ(spruce.TRESLAG, "1");
  EXPECT_EQ(spruce.ANTALL, 1000);
  EXPECT_EQ(spruce.ANTALL_GRAN + spruce.ANTALL_FURU + spruce.ANTALL_LAUV, 0);

  OQSkogkulturStructs lone;
  // This order has no done work, so the measure is only planned: date, count and cost become 0. A
  // measure without geometry is refused, though.
  lone.Planting = {order.Planting[0]};
  lone.Planting[0].P_GLOBALID = "alone";
  lone.Planting[0].SetGeometry(std::nullopt);
  EXPECT_THAT(NewSkogfondNyplanting("kari", "form", lone.Planting[0], lone, clock),
              FailsWith("noen av tiltakene mangler geometri"));
  lone.Planting[0].SetGeometry(Stand());
  ASSERT_OK_AND_ASSIGN(const auto planned,
                       NewSkogfondNyplanting("kari", "form", lone.Planting[0], lone, clock));
  EXPECT_EQ(planned.Head.TILTAKSDATO_DATE, 0);
  EXPECT_EQ(planned.ANTALL, 0);
  EXPECT_EQ(planned.KOSTNAD, 0);

  // By the hour, a decimal text of 0 gives way to the whole hours; the billing rule does not.
  OQPPlantingGeom hourly;
  hourly.PRICE_MODEL = "Timespris";
  hourly.WORK_PRICE_DECIMAL2 = "400";
  OQDoneWork done;
  done.HOURS = 3;
  done.HOURS_DECIMAL2 = "0";
  EXPECT_EQ(getPlantingCost(hourly, &done), 1200);
  EXPECT_EQ(getPlantingCost(hourly, nullptr), 0);
}

// Counts are stored numbers of any size. A sum beyond 64 bits counts 0, which the application's
// check then refuses, and a mixed record whose species counts overflow never passes.
TEST_F(MeasuresTest, PlantCountsThatOverflowCountZeroAndNeverValidate) {
  const fixture::LogCapture log;
  OQSkogkulturStructs huge = order;
  huge.DoneWork[0].NUM_PLANTED = INT64_MAX;
  // Both plant lines are now pine, so INT64_MAX + 400 overflows in the pine count as well as in
  // the total.
  huge.DoneWork[0].TREE_KIND = "Furu";
  ASSERT_OK_AND_ASSIGN(const auto planting,
                       NewSkogfondNyplanting("kari", "form", huge.Planting[0], huge, clock));
  EXPECT_EQ(planting.ANTALL, 0);
  EXPECT_EQ(planting.ANTALL_FURU, 0);
  EXPECT_THAT(log.Text(), ::testing::HasSubstr("A plant count sum overflows 64 bits, using 0"));

  OQSkogfondStructs form;
  OQSkogfondNyplanting& mixed = form.Nyplanting.emplace_back();
  mixed.TRESLAG = "7";
  mixed.ANTALL = 2;
  // Twice INT64_MAX is 2^64 - 2, and 4 more makes 2^64 + 2. In 64 bits that is 2, equal to ANTALL,
  // so a plain sum would let this record through.
  mixed.ANTALL_GRAN = INT64_MAX;
  mixed.ANTALL_FURU = INT64_MAX;
  mixed.ANTALL_LAUV = 4;  // The three wrap round to 2.
  EXPECT_THAT(Validate(form), FailsWith("er ikke lik summen for antall gran"));
}

TEST_F(MeasuresTest, ValidateMixedCountsAndFindByGlobalId) {
  OQSkogfondStructs form;
  ASSERT_OK_AND_ASSIGN(form.Nyplanting.emplace_back(),
                       NewSkogfondNyplanting("kari", "form", order.Planting[0], order, clock));
  ASSERT_OK_AND_ASSIGN(form.Saaing.emplace_back(),
                       NewSkogfondSaaing("kari", "form", order.Saaing[0], order, clock));
  form.Saaing[0].ANTALL = 250;  // Grams, against 250 plants counted: it passes.
  form.Saaing[0].ANTALL_FURU = 250;
  form.Saaing[0].ANTALL_LAUV = 0;
  EXPECT_OK(Validate(form));
  EXPECT_EQ(GetMixedTreeKind(form).size(), 2);
  EXPECT_EQ(GetMixedTreeKind(form)[1]->GetActionType(), "såing");

  form.Nyplanting[0].ANTALL_FURU = 300;
  EXPECT_THAT(Validate(form),
              FailsWith("tiltak nyplanting med treslag 'blandet' og totalt antall planter '1000' "
                        "er ikke lik summen for antall gran '600', antall furu '300' og antall "
                        "lauv '0'"));
  // The sum is compared for code "7" only; with another species the same counts pass.
  form.Nyplanting[0].TRESLAG = "1";
  EXPECT_OK(Validate(form));

  // "s" is the id of the sowing record. Neither the parent id nor the id of the invoice record is
  // matched.
  EXPECT_TRUE(HasGlobalID(form, "s"));
  EXPECT_FALSE(HasGlobalID(form, "form"));
  form.Invoice.P_GLOBALID = "invoice";
  EXPECT_FALSE(HasGlobalID(form, "invoice"));
}

}  // namespace
}  // namespace ovra::skogfond
