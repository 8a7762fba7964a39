/*
 * Checks the control-count averages at two levels. The plain tests pass hand-built records
 * straight to the averaging, stand-finding and extraction functions. The fixture tests store
 * counts in an in-test app, run the whole path from reading the collection to adding the report
 * section, and read the finished table back as text. Counts must be stored before the table is
 * added, and a fixture test keeps one report builder throughout, so each call that finds counts
 * appends another table to it. Expected rows follow the order in which the counts first name their
 * stands.
 */
#include "zedavudav/reports/averages.h"

#include <gmock/gmock.h>

#include "base/format/format.h"
#include "geo/geometry/encoding.h"
#include "geo/geometry/wkb.h"
#include "testing/app/app.h"
#include "testing/check/log_capture.h"
#include "testing/collection/collection.h"

namespace ovra::reports {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Plain strings copied out of the report, so that a test can compare a whole table with literal
// rows in one expectation.
struct Table {
  std::vector<std::string> headers;
  Rows rows;
};

// The averages tables of the report, in order.
std::vector<Table> AverageTables(const ReportBuilder& builder) {
  std::vector<Table> tables;
  for (const auto& section : builder.report().Sections) {
    // The title is the only thing that tells an averages table from other sections. If the
    // report's title changes, nothing matches here and the tests fail on their table counts rather
    // than on cell values.
    if (!section->Table || section->Table->Title != "Gjennomsnitt av tellinger per bestand") {
      continue;
    }
    Table& table = tables.emplace_back();
    for (const auto& header : section->Table->Headers) table.headers.push_back(header.Title);
    // A table without rows is still returned, with its headers and an empty row list.
    if (!section->Table->Rows) continue;
    for (const auto& row : *section->Table->Rows) table.rows.push_back(row.Cells);
  }
  return tables;
}

// The factor is applied to each value before averaging, not to the average: 10 by "3-99" and 10 by
// no method give (200 + 100) / 2 = 150. The method must match exactly. "3-98" and "3-99 " with its
// trailing space both take the factor 10, so the third case is (100 + 120 + 140) / 3 = 120.
TEST(PerDecareAverageTest, CountsASmallPlotTwice) {
  const struct {
    std::vector<Count> counts;
    double average;
  } kCases[] = {
      {{}, 0},
      {{{"3-99", 10}, {"3-99", 12}, {"3-99", 14}}, 240},
      {{{"", 10}, {"3-98", 12}, {"3-99 ", 14}}, 120},
      {{{"3-99", 10}, {"", 10}}, 150},
  };
  for (const auto& [counts, average] : kCases) {
    EXPECT_DOUBLE_EQ(perDecareAverage(counts), average) << counts.size();
  }
}

// A count with a position but no attributes, so that only its point can lead to a stand.
pb::PBSlimFeature RecordAt(geometry::Point point) {
  pb::PBSlimFeature record;
  record.mutable_geometry()->set_geom(geometry::MarshalWkb(geometry::Geometry(point)));
  return record;
}

// Both stands share one outline, so the order of the keys alone decides. "second" must win
// although a map sorts "first" ahead of it, which shows that the search follows standKeys and not
// standPolygons. "none" comes first but has no outline, and must be passed over rather than end
// the search.
TEST(PlantingStandResolverTest, FindsTheFirstOutlineThatHoldsThePoint) {
  const geometry::Geometry square = fixture::Rectangle(fixture::kStandCorner, 100, 100);
  const geometry::PolygonGeometry outline =
      geometry::NewAgsPolygonGeometryFromMultiGeom(*square.As<geometry::MultiPolygon>());
  const plantingStandResolver resolver{
      .standKeys = {"none", "second", "first"},
      .standTitles = {{"second", ""}, {"first", "Nord"}},
      .standPolygons = {{"second", outline}, {"first", outline}},
  };
  const auto found = resolver.resolvePoint(RecordAt(fixture::kInsideStand));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->first, "second");
  EXPECT_EQ(found->second, "second");  // No title: the key.

  // A point outside the outlines, an empty point and a record without geometry all give no stand.
  EXPECT_FALSE(resolver.resolvePoint(RecordAt({0, 0})));
  EXPECT_FALSE(resolver.resolvePoint(RecordAt(geometry::Point::Empty())));
  EXPECT_FALSE(resolver.resolvePoint(pb::PBSlimFeature()));
}

class AveragesTest : public testing::Test {
 protected:
  AveragesTest() { app_.AddJob(); }

  // The collection read is "UM" + job_type + "Telling", so a test must store its counts under
  // exactly that name, such as "UMPlantingTelling".
  void AddTables(std::string_view job_type, const jobs::JobFeature* job) {
    createAverageControlCountsTable(app_.dbs(), fixture::kJobId, "_parentGlobalId", "UM", job_type,
                                    builder_, job);
  }

  void Count(std::string_view collection, std::string_view id, ValueMap attributes,
             const std::optional<geometry::Geometry>& geom = std::nullopt) {
    // Set last, so every count stored here belongs to the fixture's job, whatever the caller
    // passed; the read selects counts by this attribute.
    attributes["_parentGlobalId"] = fixture::kJobId;
    app_.Put(collection, id, std::move(attributes), geom);
  }

  fixture::App app_;
  ReportBuilder builder_ = NewReportBuilder("Sluttrapport", "no", "");
};

// One count for each way to a stand: c1 by name, c2 by position, c3 by geometry id, c4 by none.
// With the job given, c2 and c3 meet in stand-1: (10 * 20 + 30 * 10) / 2 = 250. Shares are of the
// row's sum, so B shows 800 of 1000 as 80%. A row whose sum is 0 shows bare numbers without
// percentages, as c4's does.
TEST_F(AveragesTest, PlantingCountsGoToTheStandTheyNameOrLieIn) {
  constexpr char kCounts[] = "UMPlantingTelling";
  app_.Open(kCounts, {{"natural", "Integer"}, {"num_planted_g", "Integer"}, {"countType"}});
  Count(kCounts, "c1", {{"bestand_str", "B"}, {"count", 80}, {"natural", 20}});
  Count(kCounts, "c2", {{"count", 10}, {"countType", "3-99"}}, fixture::kInsideStand);
  Count(kCounts, "c3", {{"_geomGlobalId", fixture::kStandId}, {"count", 30}, {"natural", 0}});
  Count(kCounts, "c4", {{"count", 0}}, geometry::Point{400'000, 6'800'000});

  const jobs::JobFeature job =
      jobs::ReadJobFeature(app_, fixture::kJobId, fixture::kJobs, fixture::kStands).value();
  AddTables("Planting", &job);
  AddTables("Planting", nullptr);  // Without the planting geometries a position finds no stand.

  const std::vector<Table> tables = AverageTables(builder_);
  ASSERT_EQ(tables.size(), 2u);
  // The collection lacks "num_planted_f"; "num_planted_g" is shown though no count holds it.
  const std::vector<std::string> headers = {"Bestand", "Antall plantede per/daa",
                                            "Antall naturlige per/daa",
                                            "Antall plantede gran per/daa", "Sum"};
  EXPECT_EQ(tables[0].headers, headers);
  EXPECT_EQ(tables[0].rows, (Rows{{"B", "800.0 (80%)", "200.0 (20%)", "0.0 (0%)", "1000.0"},
                                  {"stand-1", "250.0 (100%)", "0.0 (0%)", "0.0 (0%)", "250.0"},
                                  {"Ukjent tiltak/bestand", "0.0", "0.0", "0.0", "0.0"}}));
  // Without the job c2 joins c4 among the unknown, and c4's zero counts as a value: (200 + 0) / 2
  // = 100. The unknown row also moves ahead of stand-1, because c2 now names it before c3 is read.
  EXPECT_EQ(tables[1].rows,
            (Rows{{"B", "800.0 (80%)", "200.0 (20%)", "0.0 (0%)", "1000.0"},
                  {"Ukjent tiltak/bestand", "100.0 (100%)", "0.0 (0%)", "0.0 (0%)", "100.0"},
                  {"stand-1", "300.0 (100%)", "0.0 (0%)", "0.0 (0%)", "300.0"}}));
}

// The stand's name is what someone typed, and may name a person: the log has the numbers only.
TEST_F(AveragesTest, ThePlantingAveragesLogNoStandName) {
  constexpr char kCounts[] = "UMPlantingTelling";
  constexpr char kStand[] = "Myr ved Ola Nordmanns hytte";
  app_.Open(kCounts, {{"natural", "Integer"}});
  Count(kCounts, "c1", {{"bestand_str", kStand}, {"count", 8}, {"natural", 2}});
  const fixture::LogCapture log;
  AddTables("Planting", nullptr);

  const std::vector<Table> tables = AverageTables(builder_);
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].rows, (Rows{{kStand, "80.0 (80%)", "20.0 (20%)", "100.0"}}));
  // Proves that the table's log line was captured; without it, the next check would also pass on
  // an empty log.
  EXPECT_THAT(log.Text(), testing::HasSubstr("addAverageTablePlanting"));
  EXPECT_THAT(log.Text(), testing::Not(testing::HasSubstr("Nordmann")));
}

// Stand 7 averages u1 and u3: (500 + 700) / 2 = 600 before. Its count_g stays 300, since u3 has no
// such value and a missing value is not a zero. The sum adds G, F and L only, 300 + 150 + 50 =
// 500, and leaves out the count before. In u2 the name goes before the number 7. The height "2,5"
// with a comma is not read as a number, so the mean after is 1.0 from u1 alone.
TEST_F(AveragesTest, YoungStandCountsAverageByTheStandTheyName) {
  constexpr char kCounts[] = "UMUngskogpleieTelling";
  app_.Open(kCounts, {{"bestand", "Integer"},
                      {"countType"},
                      {"count_before", "Integer"},
                      {"count_g", "Integer"},
                      {"count_f", "Integer"},
                      {"count_l", "Integer"},
                      {"height_before_Decimal2"},
                      {"height_after_Decimal2"}});
  Count(kCounts, "u1",
        {{"bestand", 7},
         {"count_before", 50},
         {"count_g", 30},
         {"count_f", 15},
         {"count_l", 5},
         {"height_before_Decimal2", "2.5"},
         {"height_after_Decimal2", "1.0"}});
  Count(kCounts, "u2", {{"bestand_str", "Nord"}, {"bestand", 7}, {"count_g", 60}});
  Count(kCounts, "u3",
        {{"bestand", 7},
         {"count_before", 70},
         {"height_before_Decimal2", "3.5"},
         {"height_after_Decimal2", "2,5"}});
  Count(kCounts, "u4", {{"count_before", 10}, {"countType", "3-99"}});
  AddTables("Ungskogpleie", nullptr);

  const std::vector<Table> tables = AverageTables(builder_);
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].headers.size(), 8u);
  EXPECT_EQ(tables[0].rows,
            (Rows{{"7", "600.0", "300.0 (60%)", "150.0 (30%)", "50.0 (10%)", "500.0", "3.0", "1.0"},
                  {"Nord", "0.0", "600.0 (100%)", "0.0 (0%)", "0.0 (0%)", "600.0", "0.0", "0.0"},
                  {"0", "200.0", "0.0", "0.0", "0.0", "0.0", "0.0", "0.0"}}));
}

// Markberedning does have a stored count, so its missing table comes from the job type and not
// from a lack of data.
TEST_F(AveragesTest, OtherJobTypesAndJobsWithoutCountsGetNoTable) {
  const fixture::LogCapture log;
  AddTables("Forhandsrydding", nullptr);
  EXPECT_THAT(log.Text(),
              testing::HasSubstr("INFO Average counts table not supported for Forhåndsrydding"));
  app_.Open("UMUngskogpleieTelling");
  Count("UMMarkberedningTelling", "m1", {{"count", 3}});
  AddTables("Markberedning", nullptr);
  AddTables("Ungskogpleie", nullptr);  // No counts of this job.
  AddTables("Planting", nullptr);      // No such collection.
  EXPECT_TRUE(builder_.report().Sections.empty());
}

// A stand number kept as a decimal, or a stand named by letters too, is that stand: not stand 0,
// where every such count would meet.
TEST(PlantingAveragesTest, StandNumbersThatAreNoIntegersKeepTheirStandsApart) {
  const struct {
    const char* type;
    Value first, second;
    std::vector<std::string> keys;
  } kCases[] = {
      {"Integer", Value(int64_t{3}), Value(int64_t{4}), {"stand:3", "stand:4"}},
      {"Double", Value(3.0), Value(4.0), {"stand:3", "stand:4"}},
      {"String", Value(std::string("12A")), Value(std::string("13B")), {"stand:12A", "stand:13B"}},
  };
  for (const auto& [type, first, second, keys] : kCases) {
    const auto col = fixture::CollectionWith({{"bestand", type}, {"count", "Integer"}}, "Telling");
    std::vector<pb::PBSlimFeature> records(3);
    *records[0].mutable_values() = fixture::ValuesOf(*col, {{"bestand", first}, {"count", 4}});
    *records[1].mutable_values() = fixture::ValuesOf(*col, {{"bestand", second}, {"count", 6}});
    *records[2].mutable_values() = fixture::ValuesOf(*col, {{"bestand", first}, {"count", 2}});
    const auto all =
        extractBestandAveragesForPlanting(records, *col->EffectiveFields(), *col, nullptr);
    EXPECT_EQ(all.StandKeys, keys) << type;
    // Skips the lookups below, which throw on a missing key, so that a failed case does not stop
    // the others.
    if (all.StandKeys != keys) continue;
    EXPECT_DOUBLE_EQ(perDecareAverage(all.Counts.at(keys[0]).Count), 30) << type;
    // Drops the six characters of "stand:", as the title is the bare number or name.
    EXPECT_EQ(all.StandTitles.at(keys[1]), keys[1].substr(6)) << type;
  }
}

// The same for young-stand care; a count that holds no stand number is stand 0.
TEST(YoungStandAveragesTest, StandNumbersThatAreNoIntegersKeepTheirStandsApart) {
  const struct {
    const char* type;
    Value first, second;
    std::vector<std::string> keys;
  } kCases[] = {
      {"Integer", Value(int64_t{3}), Value(int64_t{4}), {"3", "4", "0"}},
      {"Double", Value(3.0), Value(4.0), {"3", "4", "0"}},
      {"String", Value(std::string("12A")), Value(std::string("13B")), {"12A", "13B", "0"}},
  };
  for (const auto& [type, first, second, keys] : kCases) {
    const auto col =
        fixture::CollectionWith({{"bestand", type}, {"count_g", "Integer"}}, "Telling");
    std::vector<pb::PBSlimFeature> records(4);
    *records[0].mutable_values() = fixture::ValuesOf(*col, {{"bestand", first}, {"count_g", 4}});
    *records[1].mutable_values() = fixture::ValuesOf(*col, {{"bestand", second}, {"count_g", 6}});
    *records[2].mutable_values() = fixture::ValuesOf(*col, {{"bestand", first}, {"count_g", 2}});
    *records[3].mutable_values() = fixture::ValuesOf(*col, {{"count_g", 9}});
    const auto all = extractBestandAveragesForUngskogpleie(records, *col->EffectiveFields(), *col);
    EXPECT_EQ(all.StandKeys, keys) << type;
    if (all.StandKeys != keys) continue;
    EXPECT_DOUBLE_EQ(perDecareAverage(all.Counts.at(keys[0]).CountG), 30) << type;
  }
}

// A stand's name is what the user typed: the table shows it, the log does not.
TEST_F(AveragesTest, TheYoungStandAveragesLogNoStandName) {
  constexpr char kStand[] = "Myr ved Ola Nordmanns hytte";
  app_.Open("UMUngskogpleieTelling", {{"count_g", "Integer"}});
  Count("UMUngskogpleieTelling", "u1", {{"bestand_str", kStand}, {"count_g", 3}});
  const fixture::LogCapture log;
  AddTables("Ungskogpleie", nullptr);
  const std::vector<Table> tables = AverageTables(builder_);
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].rows.at(0).at(0), kStand);
  EXPECT_TRUE(log.Holds("addAverageTableUngskogpleie")) << log.Text();
  EXPECT_THAT(log.Text(), testing::Not(testing::HasSubstr("Nordmann")));
}

// The mean height is the sum of the heights over their number, shown to a tenth as the sum and
// division give it, and each height being a finite number, so is their mean, however large.
TEST(YoungStandAveragesTest, TheMeanHeightIsThePlainMeanAndFinite) {
  const auto col =
      fixture::CollectionWith({{"bestand_str"}, {"height_before_Decimal2"}}, "Telling");
  const struct {
    std::vector<std::string> heights;
    std::string shown;
  } cases[] = {
      // 13.9 and 30.2 sum to 44.1, half of which reads 22.05 and is shown 22.1.
      {.heights = {"13.9", "30.2"}, .shown = "22.1"},
      {.heights = {"1e308", "1e308"}, .shown = Sprintf("%.1f", 1e308)},
  };
  for (const auto& c : cases) {
    std::vector<pb::PBSlimFeature> records(c.heights.size());
    for (size_t i = 0; i < records.size(); ++i) {
      *records[i].mutable_values() =
          fixture::ValuesOf(*col, {{"bestand_str", "A"}, {"height_before_Decimal2", c.heights[i]}});
    }
    // A new builder for each case, since tables add up in a builder and exactly one is expected
    // below.
    ReportBuilder builder = NewReportBuilder("Sluttrapport", "no", "");
    addAverageTableUngskogpleie(
        builder, extractBestandAveragesForUngskogpleie(records, *col->EffectiveFields(), *col));
    const std::vector<Table> tables = AverageTables(builder);
    ASSERT_EQ(tables.size(), 1u);
    ASSERT_EQ(tables[0].rows.size(), 1u);
    // Cell 6 is the mean height before, after the stand, the count before, three kinds of plants
    // and the sum. It keeps that place although this collection has no count fields.
    EXPECT_EQ(tables[0].rows[0].at(6), c.shown) << c.heights[0];
  }
}

// Here the collection has no "bestand" field at all, unlike the tests where a missing number
// becomes stand 0. The unnamed count comes first, so it would show up as the first key if it were
// kept; added to A, it would raise the average from 40 to 65.
TEST(YoungStandAveragesTest, ACountWithoutStandIsLeftOut) {
  const auto col = fixture::CollectionWith({{"bestand_str"}, {"count_g", "Integer"}}, "Telling");
  pb::PBSlimFeature named;
  *named.mutable_values() = fixture::ValuesOf(*col, {{"bestand_str", "A"}, {"count_g", 4}});
  pb::PBSlimFeature unnamed;
  *unnamed.mutable_values() = fixture::ValuesOf(*col, {{"count_g", 9}});
  const auto all =
      extractBestandAveragesForUngskogpleie({unnamed, named}, *col->EffectiveFields(), *col);
  EXPECT_EQ(all.StandKeys, std::vector<std::string>{"A"});
  EXPECT_DOUBLE_EQ(perDecareAverage(all.Counts.at("A").CountG), 40);
}

}  // namespace
}  // namespace ovra::reports
