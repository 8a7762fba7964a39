/*
 * Checks the match rules on messages built in place, mostly by comparing exact results, so the
 * Norwegian texts, the order of volumes and the rounding are all pinned here. Volume builds the
 * entries the tests put into matches, reports and lists of reported volumes. The first test reads
 * captured log text next to the results, and the last overrides a setting halfway to change a
 * heading.
 */
#include "rireroro/matches/matches.h"

#include "base/settings/settings.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::rireroro {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::SizeIs;

// Builds one volume. Without `line` no line message is created and `buyer` goes unused, which is
// how the tests get a volume that has no line to be matched by.
pb::PBAssortmentVolume Volume(std::string_view num, std::string_view name, double volume,
                              std::optional<std::string> line = std::nullopt,
                              std::string_view buyer = "", std::string_view location = "") {
  pb::PBAssortmentVolume v;
  v.set_assnum(std::string(num));
  v.set_assname(std::string(name));
  v.set_volume(volume);
  // mutable_line() creates the message on first use, so it may be called only when a line is
  // wanted.
  if (line) {
    v.mutable_line()->set_id(*line);
    v.mutable_line()->set_pricelistnum(310);
    v.mutable_line()->set_buyer(std::string(buyer));
  }
  if (!location.empty()) v.mutable_location()->set_name(std::string(location));
  return v;
}

TEST(Matches, KeysBoxNumbersAndFileKinds) {
  // The capture has to exist before the calls whose log lines are checked further down.
  const fixture::LogCapture log;
  pb::PBAssortmentMatch match;
  match.set_orgnum("123456789");
  match.set_orderid("42");
  match.set_isharvester(true);
  EXPECT_EQ(Key(match), "123456789_42_prod");
  match.set_isharvester(false);
  EXPECT_EQ(Key(match), "123456789_42_forw");

  // "BOX-7-4411" has two runs of digits, so the last is taken and the choice is logged. The run of
  // twenty digits is beyond int64_t and reads as INT64_MAX. An empty `logged` is contained in any
  // text, so the "DM12" row checks only the number.
  const struct {
    std::string_view ssid;
    int64_t box;
    std::string_view logged;
  } boxes[] = {{"BOX-7-4411", 4411, "Multiple box number matches in BOX-7-4411"},
               {"box", 0, "Unable to get box number from box"},
               {"DM99999999999999999999", INT64_MAX, "Unable to parse box number from match"},
               {"DM12", 12, ""}};
  for (const auto& c : boxes) {
    match.set_ssid(std::string(c.ssid));
    EXPECT_EQ(BoxNumberFromSsid(match), c.box) << c.ssid;
    EXPECT_THAT(log.Text(), HasSubstr(c.logged));
  }

  // "xhpr" passes without a dot, while "data.hpr.gz" fails because the ending must come last in
  // the name.
  for (const auto& [name, production] : std::initializer_list<std::pair<const char*, bool>>{
           {"PROD.HPR", true}, {"xhpr", true}, {"a.pri", true}, {"data.hpr.gz", false}}) {
    EXPECT_EQ(IsDmFile(name), production) << name;
  }
}

TEST(Matches, VolumesReadAndSortAsAssortments) {
  EXPECT_EQ(InfoStr(Volume("1", "a", 1, "l1", "Sagbruk", "Stikkvei")), "310 (Sagbruk), Stikkvei");
  EXPECT_EQ(InfoStr(Volume("1", "a", 1, "l1")), "310");
  // The separator belongs to the location, so it stays even when there is no line to put before
  // it.
  EXPECT_EQ(InfoStr(Volume("1", "a", 1, std::nullopt, "", "Stikkvei")), ", Stikkvei");

  google::protobuf::RepeatedPtrField<pb::PBAssortmentVolume> volumes;
  // The repeated 9 and the empty number drop out. 2, 9 and 10 sort by value, and x1 comes last
  // since it is compared as text, where digits precede letters.
  for (const char* num : {"10", "9", "2", "9", "", "x1"}) *volumes.Add() = Volume(num, "", 0);
  EXPECT_THAT(assortmentNumbers(volumes), ElementsAre("2", "9", "10", "x1"));
  // As texts "9" would come after "10"; by value it comes first.
  EXPECT_TRUE(CompAsInteger("9", "10"));
  EXPECT_FALSE(CompAsInteger("10", "9"));
  EXPECT_TRUE(CompAsInteger("10", "x"));
  // "10x" is no number, so the bytes decide, and '9' is greater than '1'.
  EXPECT_FALSE(CompAsInteger("9", "10x"));

  pb::PBVolumeReport report;
  *report.add_harvesttotals() = Volume("A1", "", 2);
  report.mutable_harvesttotals(0)->set_isharvester(true);
  *report.add_harvesttotals() = Volume("a1", "", 3);
  report.mutable_harvesttotals(1)->set_isharvester(true);
  *report.add_harvesttotals() = Volume("a1", "", 100);
  *report.add_shippedtotals() = Volume("a1", "", 7);
  // 2 + 3: "A1" and "a1" count as the same number, and the entry of 100 is left out because it is
  // not marked as a harvester's.
  EXPECT_EQ(TotalServerVolumeForAssNum(report, "a1", true), 5);
  // For a forwarder the shipped totals are read instead, so none of the harvest entries count.
  EXPECT_EQ(TotalServerVolumeForAssNum(report, "a1", false), 7);
  EXPECT_EQ(TotalServerVolumeForAssNum(report, "b", false), 0);

  pb::PBAssortmentMatch match;
  *match.add_beforeatserver() = Volume("1", "first", 1);
  *match.add_beforeatserver() = Volume("1", "second", 2);
  // Two entries share the number, and the first in list order is returned.
  EXPECT_EQ(BeforeMatchForAssNum(match, "1")->assname(), "first");
  EXPECT_EQ(BeforeMatchForAssNum(match, "2"), std::nullopt);
}

TEST(Matches, ReportedVolumesMoveByTheirLine) {
  pb::PBAssortmentMatch match;
  *match.add_volumestoreport() = Volume("1", "a", 1, "l1");
  *match.add_volumestoreport() = Volume("2", "b", 2, "l1");
  *match.add_volumestoreport() = Volume("3", "c", 3);
  *match.add_volumestoreport() = Volume("4", "d", 4, "l2");
  // One reported l1 moves both volumes on that line. The reported volume without a line does not
  // draw out volume 3, which has none either, and l9 matches nothing and adds nothing.
  RemoveFromVolumesToReportAndMoveToDeltasReported(
      match, {Volume("", "", 0, "l1"), Volume("", "", 0), Volume("", "", 0, "l9")});
  ASSERT_THAT(match.volumestoreport(), SizeIs(2));
  EXPECT_EQ(match.volumestoreport(0).assnum(), "3");
  EXPECT_EQ(match.volumestoreport(1).assnum(), "4");
  ASSERT_THAT(match.deltasreported(), SizeIs(2));
  // Moved volumes keep the order they had, so 1 is followed by 2.
  EXPECT_EQ(match.deltasreported(1).assnum(), "2");
}

TEST(Matches, TheSummarySaysWhatMatched) {
  pb::PBAssortmentMatch match;
  match.set_orgnum("100000077");
  *match.add_beforeatserver() = Volume("20", "Massevirke", 0);
  *match.add_mismatch() = Volume("30", "Ved", 0);
  // With nothing to report, the text names the expected number 20 and the found number 30. The
  // mismatch has volume 0, so it is not listed under the last heading, though the heading itself
  // is still written.
  UpdateSummaryMessage(match);
  EXPECT_EQ(match.summarymessage(),
            "Ingen sortiment i fila matcher med oppdraget i VSYS.\n"
            "Vi forventer sortiment 20 på oppdraget i VSYS, men fant 30 i fila.\n"
            "\nFølgende sortiment matcher ikke med oppdraget i VSYS:\n");

  *match.add_mismatch() = Volume("31", "Energi", 2.25);
  *match.add_volumestoreport() = Volume("10", "Sagtømmer", 12.34, "l1", "Sagbruk", "Stikkvei");
  *match.add_volumestoreport() = Volume("10", "Sagtømmer", 12.34, "l2", "", "Bruvei");
  *match.add_volumestoreport() = Volume("9", "Spesial", 1.05, "l3");
  // One volume marked SUB is enough here for the closing line about volume under bark.
  match.mutable_volumestoreport(0)->set_volumetype(pb::PBAssortmentVolume::SUB);
  UpdateSummaryMessage(match);
  // 9 comes before 10 although it was added later. The two volumes numbered 10 share one heading
  // that shows 12.3, not their sum, with a row for each line. To one decimal 1.05 becomes 1.1, but
  // 2.25 is an exact tie and becomes 2.2.
  EXPECT_EQ(match.summarymessage(),
            "\nSortiment som matcher med ordren:\n"
            "9 - Spesial 310: 1.1\n"
            "10 - Sagtømmer: 12.3 kan fordeles på\n"
            "- 310 (Sagbruk), Stikkvei\n"
            "- 310, Bruvei\n"
            "\nFølgende sortiment matcher ikke med oppdraget i VSYS:\n"
            "31 - Energi: 2.2\n"
            "\nVolumet er beregnet under bark");

  // The setting now names the match's own organisation number, which swaps the first heading; the
  // volumes are unchanged.
  const ScopedSettings settings([](Settings& s) { s.TimberTrade.NewVolumeOrgNum = "100000077"; });
  UpdateSummaryMessage(match);
  EXPECT_THAT(match.summarymessage(), testing::StartsWith("\nNytt volum for ordren:\n9 - "));
}

}  // namespace
}  // namespace ovra::rireroro
