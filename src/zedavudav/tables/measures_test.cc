/*
 * Checks the helpers that turn a job's measures into table text, colours, icons, dates, areas and
 * map shapes. The text and date tests compare results with small tables of inputs, while the shape
 * tests build real WKB outlines and run them through MeasureShapes() by way of AreaOf() and
 * ShowGeometries(). Collections and values come from the fixture helpers, so no database is
 * opened. The shape tests share a default corner at (300000, 6700000), and the expected extents
 * are worked out from it.
 */
#include "zedavudav/tables/measures.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/oqtime/zone.h"
#include "base/value/json.h"
#include "geo/geometry/wkb.h"
#include "testing/collection/collection.h"

namespace ovra::tables {
namespace {

// A configured name with the "special_" prefix is rebuilt around the measure:
// "special_status_order" for UMPPlantingGeom becomes "_UMPPlantingGeom_status". The work team
// number follows its own pattern, with the ending PL for planting, UP for ungskogpleie and none
// for the other two measures here. A plain name, or a special one without a measure, comes back as
// configured.
TEST(LookupFieldNameTest, GivesTheJobsAttributeForAMeasure) {
  const struct {
    const char* configured;
    const char* measure;
    const char* name;
  } kCases[] = {
      {"nickName", "UMPPlantingGeom", "nickName"},
      {"special_status_order", "UMPPlantingGeom", "_UMPPlantingGeom_status"},
      {"special_invoice_comment", "UMPUngskogpleieGeom", "_UMPUngskogpleieGeom_invoice_comment"},
      {"special_workTeamOrgNum", "UMPPlantingGeom", "_workTeamOrgNumPL"},
      {"special_workTeamOrgNum", "UMPUngskogpleieGeom", "_workTeamOrgNumUP"},
      {"special_workTeamOrgNum", "UMXPlantingGeom", "_workTeamOrgNum"},
      {"special_workTeamOrgNum", "UMDoneWork", "_workTeamOrgNum"},
      {"special_workTeamOrgNum", "", "special_workTeamOrgNum"},
  };
  for (const auto& [configured, measure, name] : kCases) {
    EXPECT_EQ(lookupFieldName(configured, measure), name) << configured << " " << measure;
  }
}

TEST(MeasureTextsTest, ColoursTheOrderStatusAndNamesTheIcon) {
  EXPECT_EQ(OrderStatusColor("Oppdrag ferdig"), svc::TableCell::GREEN);
  EXPECT_EQ(OrderStatusColor("Arkivert"), svc::TableCell::GRAY);
  EXPECT_EQ(OrderStatusColor("Kansellert"), svc::TableCell::YELLOW);
  EXPECT_EQ(getIconForJobType("Forhåndsrydding"), svc::FORHANDSRYDDING);
  EXPECT_EQ(getIconForJobType("Stammekvisting"), svc::STAMMEKVISTING);
  // The job type is matched with its case, so a lower case first letter gives no icon.
  EXPECT_EQ(getIconForJobType("forhåndsrydding"), svc::NO_ICON);

  const auto jobs = fixture::CollectionWith({{"_UMPPlantingGeom_status"}}, "UMRAravadaded");
  const auto status = [&](const char* text) {
    // The field list holds the status of planting alone, so a lookup for another measure finds no
    // such field.
    return getOrderStatus(*jobs, fixture::ValuesOf(*jobs, {{"_UMPPlantingGeom_status", text}}),
                          "UMPPlantingGeom");
  };
  ASSERT_TRUE(status("Arkivert"));
  EXPECT_EQ(status("Arkivert")->color, svc::TableCell::GRAY);
  // An empty status and a missing status field both give no cell content, rather than a cell with
  // a default colour.
  EXPECT_FALSE(status(""));
  EXPECT_FALSE(getOrderStatus(*jobs, fixture::ValuesOf(*jobs), "UMPUngskogpleieGeom"));
}

// Spring starts on 1 April and autumn on 1 September. The season must be spelled with its capital,
// and the year must be the next word. White space around the words and letters straight after the
// digits do no harm, so "Høsten 2024b" is still 1 September 2024.
TEST(SeasonalDateTest, ReadsTheSeasonAndTheYear) {
  const struct {
    const char* text;
    std::optional<Time> date;
  } kCases[] = {
      {"Våren 2025", oqtime::Date(2025, 4, 1)},
      {"Høsten 2024", oqtime::Date(2024, 9, 1)},
      {" Høsten\t2024 ", oqtime::Date(2024, 9, 1)},
      {"Høsten 2024b", oqtime::Date(2024, 9, 1)},
      {"høsten 2024", std::nullopt},
      {"Sommeren 2024", std::nullopt},
      {"Høsten", std::nullopt},
      {"Høsten i 2024", std::nullopt},
      {"Høsten neste", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, date] : kCases) EXPECT_EQ(parseSeasonalDate(text), date) << text;
}

TEST(SeasonalDateTest, ShowsTheFirstStartThatHasNotBegun) {
  const auto stands = fixture::CollectionWith({{"start"}}, "UMPPlantingGeom");
  const auto clearings = fixture::CollectionWith({{"start"}}, "UMPUngskogpleieGeom");
  const auto lines = fixture::CollectionWith({{"note"}}, "UMFakturalinje");
  const auto with_start = [](const model::CollectionPtr& col, const char* start) {
    return model::DBFeature{{}, fixture::ValuesOf(*col, {{"start", start}})};
  };
  // The starts lie in two child collections, and those of planting are out of order, so the
  // earliest has to be found across them all. The invoice lines have no start field and must be
  // passed over.
  featureWithChildren job;
  job.children["UMPPlantingGeom"] = {
      stands, {with_start(stands, "Våren 2026"), with_start(stands, "Våren 2024")}};
  job.children["UMPUngskogpleieGeom"] = {clearings, {with_start(clearings, "Høsten 2025")}};
  job.children["UMFakturalinje"] = {lines, {{{}, fixture::ValuesOf(*lines, {{"note", "x"}})}}};

  EXPECT_EQ(getEarliestUpcomingStart(job, oqtime::Date(2025, 1, 1)), "Høsten 2025");
  // A season that starts at this very moment counts as begun: on 1 September 2025 "Høsten 2025"
  // gives way to "Våren 2026".
  EXPECT_EQ(getEarliestUpcomingStart(job, oqtime::Date(2025, 9, 1)), "Våren 2026");
  EXPECT_EQ(getEarliestUpcomingStart(job, oqtime::Date(2026, 4, 1)), "");

  // Until then the shown start stays; at that moment it may be another.
  const struct {
    Time now;
    Time next;
  } kSeasons[] = {
      {oqtime::Date(2025, 1, 1), oqtime::Date(2025, 4, 1)},
      {oqtime::Date(2025, 3, 31, 23, 59, 59), oqtime::Date(2025, 4, 1)},
      {oqtime::Date(2025, 4, 1), oqtime::Date(2025, 9, 1)},
      {oqtime::Date(2025, 9, 1), oqtime::Date(2026, 4, 1)},
      {oqtime::Date(2025, 12, 31, 23, 59, 59), oqtime::Date(2026, 4, 1)},
  };
  // One second before the next season start the answer must equal the one for now. This lets a
  // caller keep a shown start until NextSeasonStart(). For 1 January 2025 the later moment is 31
  // March 2025 at 23:59:59.
  for (size_t i = 0; i < std::size(kSeasons); ++i) {
    const auto& [now, next] = kSeasons[i];
    EXPECT_EQ(NextSeasonStart(now), next) << i;
    EXPECT_EQ(getEarliestUpcomingStart(job, now), getEarliestUpcomingStart(job, next - 1s)) << i;
  }
}

// The bytes are stored as given, so a test can also pass an empty string or text that is no WKB.
model::DBFeature WithGeometry(std::string wkb) {
  model::DBFeature feature;
  feature.Geometry.GeomBytes = std::move(wkb);
  return feature;
}

// A rectangle with its lower left corner at (x, y).
model::DBFeature Rectangle(double width, double height, double x = 300'000, double y = 6'700'000) {
  // The first corner is repeated at the end, because a polygon ring in WKB has to be closed.
  const geometry::Ring ring = {
      {x, y}, {x + width, y}, {x + width, y + height}, {x, y + height}, {x, y}};
  return WithGeometry(geometry::MarshalWkb(geometry::MultiPolygon{{geometry::Polygon{{ring}}}}));
}

int64_t AreaOf(const colFeatures& measure) { return MeasureShapes(measure).Area(); }

void ShowGeometries(const colFeatures& measure, svc::TableRow& row) {
  GeometriesAndBufferJSON(MeasureShapes(measure), row);
}

TEST(MeasureGeometriesTest, GivesTheAreaInDecaresAndAnExtentAroundTheShapes) {
  const auto stands = fixture::CollectionWith({}, "UMPPlantingGeom");
  // A decare is 1000 square metres, and the area is rounded to the nearest whole one: 1499 gives 1
  // and 1500 gives 2.
  EXPECT_EQ(AreaOf({stands, {Rectangle(1'499, 1)}}), 1);
  EXPECT_EQ(AreaOf({stands, {Rectangle(1'500, 1)}}), 2);
  // The areas 700 and 800 add up to 1500 square metres, which gives 2, and the feature without a
  // geometry adds nothing.
  EXPECT_EQ(AreaOf({stands, {Rectangle(70, 10), Rectangle(40, 20), WithGeometry("")}}), 2);
  EXPECT_EQ(AreaOf({stands, {WithGeometry(geometry::MarshalWkb(geometry::Point{1, 2}))}}), 0);

  svc::TableRow row;
  ShowGeometries({stands, {Rectangle(10, 10), WithGeometry(""), Rectangle(20, 20, 300'100)}}, row);
  EXPECT_TRUE(row.anygeometriesjson().starts_with(R"([{"rings":)"));
  // The extent reaches 200 beyond the outermost corners of both shapes: 300000 - 200 on the left
  // and 300120 + 200 on the right.
  EXPECT_EQ(row.extent().minx(), 299'800);
  EXPECT_EQ(row.extent().miny(), 6'699'800);
  EXPECT_EQ(row.extent().maxx(), 300'320);
  EXPECT_EQ(row.extent().maxy(), 6'700'220);

  svc::TableRow none;
  ShowGeometries({stands, {WithGeometry(""), WithGeometry("no wkb")}}, none);
  EXPECT_EQ(none.anygeometriesjson(), "null");
  // A row without a readable shape still carries an extent, with zeros in it, and its shapes are
  // the JSON null and not an empty list.
  ASSERT_TRUE(none.has_extent());
  EXPECT_EQ(none.extent().minx(), 0);
  EXPECT_EQ(none.extent().maxy(), 0);
}

// Another client stored a measure whose outline holds a coordinate that is no number. The row
// leaves that outline and its area out, and still shows and sums up the others.
TEST(MeasureGeometriesTest, AShapeWithACoordinateThatIsNoNumberLeavesTheOthers) {
  const auto stands = fixture::CollectionWith({}, "UMPPlantingGeom");
  const colFeatures measure = {
      stands, {Rectangle(100, 100), Rectangle(50, 50, std::nan("")), Rectangle(20, 20, 300'100)}};
  // The outlines that remain cover 10000 + 400 square metres, which rounds to 10 decares.
  EXPECT_EQ(AreaOf(measure), 10);

  svc::TableRow row;
  ShowGeometries(measure, row);
  // JSON has no way to write NaN, so parsing the text shows that none got into it.
  const Result<Value> shapes = ParseJson(row.anygeometriesjson());
  ASSERT_TRUE(shapes) << row.anygeometriesjson();
  EXPECT_EQ(shapes->AsList().size(), 2U);
  EXPECT_EQ(row.extent().minx(), 299'800);
  EXPECT_EQ(row.extent().maxx(), 300'320);

  svc::TableRow none;
  ShowGeometries({stands, {Rectangle(50, 50, std::nan(""))}}, none);
  EXPECT_EQ(none.anygeometriesjson(), "null");
  // The sum must stay clear of NaN, since converting a NaN to an integer is undefined in C++.
  EXPECT_EQ(AreaOf({stands, {Rectangle(50, 50, std::nan(""))}}), 0);
}

}  // namespace
}  // namespace ovra::tables
