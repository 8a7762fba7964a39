/*
 * Builds feature models from JSON text, turns them into a table response with a small field
 * config, and compares the cells one column at a time. The table tests cover row order across
 * sections, dates in the device's zone, code labels and number formats; two short tests at the end
 * cover file name parts and config lookup. Sections are handed over as an array of pointers, so
 * the models have to outlive the call that reads them.
 */
#include <gmock/gmock.h>

#include "base/oqtime/device_location.h"
#include "base/value/json.h"
#include "zedavudav/exports/exports.h"

namespace ovra::exports {
namespace {

using ::testing::ElementsAre;

// The feature name is fixed, and the lookup test relies on that: its configs differ only in their
// sort field.
tables::TableConfig Config(std::string sort, std::vector<tables::TableConfigField> fields) {
  return {.AppFeature = "Test", .DefaultSortField = std::move(sort), .Fields = std::move(fields)};
}

// A JSON text that cannot be read is recorded as a failure, but the test goes on with whatever the
// section then holds.
syncreports::FeatureModel Section(std::string_view rows_json) {
  syncreports::FeatureModel section;
  EXPECT_TRUE(ReadJson(Sprintf(R"({"rows": %s})", rows_json), section).has_value());
  return section;
}

std::vector<std::string> Column(const svc::TableResponse& table, int index) {
  std::vector<std::string> texts;
  for (const auto& row : table.rows()) texts.push_back(row.cells(index).pretty());
  return texts;
}

TEST(ExportTables, SelfControlNewestFirstAcrossSections) {
  // One hour ahead of UTC while this object lives. 23:30Z on 5 March is 00:30 on 6 March here,
  // which is why the date column shows 06.03.2024.
  const oqtime::ScopedDeviceLocation oslo(oqtime::Zone::Fixed("CET", 3600));
  const auto hogst = Section(R"([
      {"Ordrenummer": "1", "DbCreated": "2024-03-01T10:00:00Z", "GlobalID": "g1"},
      {"Ordrenummer": "2", "DbCreated": "not a time"},
      {"Ordrenummer": "3", "DbCreated": "2024-03-05T23:30:00Z", "Collection": 7}])");
  // Row 5 is midnight at +01:00, or 23:00Z on 1 March. That is later than row 1 at 10:00Z the same
  // day, so 5 comes before 1, and it is shown as 2 March.
  const auto lass = Section(R"([
      {"Ordrenummer": "4", "DbCreated": "2024-03-05T23:30:00Z"},
      {"Ordrenummer": "5", "DbCreated": "2024-03-02T00:00:00+01:00", "modifiedDate": "x"}])");
  const std::array sections = {&hogst, &lass};
  const auto config = Config("DbCreated", {{.Name = "Ordrenummer", .Title = "Ordre"},
                                           {.Name = "DbCreated", .Title = "Opprettet"},
                                           {.Name = "modifiedDate", .Title = "Endret"}});
  const svc::TableResponse table = buildTableResponseFromSections(sections, nullptr, config);

  ASSERT_EQ(table.headers_size(), 3);
  EXPECT_EQ(table.headers(1).label(), "Opprettet");
  EXPECT_EQ(table.headers(1).index(), 1);
  // Equal times keep the server's order; the row without a time comes last, without a date.
  EXPECT_THAT(Column(table, 0), ElementsAre("3", "4", "5", "1", "2"));
  EXPECT_THAT(Column(table, 1),
              ElementsAre("06.03.2024", "06.03.2024", "02.03.2024", "01.03.2024", ""));
  EXPECT_THAT(Column(table, 2), ElementsAre("", "", "x", "", ""));
  // The job id has to follow its row through the sort: order 1 ends up at index 3 and order 3 at
  // index 0. The number 7 comes out as text.
  EXPECT_EQ(table.rows(3).jobid().globalid(), "g1");
  EXPECT_EQ(table.rows(0).jobid().collection(), "7");

  // Without a configured sort by creation, the server's order stays.
  const svc::TableResponse unsorted = buildTableResponseFromSections(
      sections, nullptr, Config("", {{.Name = "Ordrenummer", .Title = "Ordre"}}));
  EXPECT_THAT(Column(unsorted, 0), ElementsAre("1", "2", "3", "4", "5"));
}

TEST(ExportTables, IncidentLabelsAndNumbers) {
  const auto incidents = Section(R"([
      {"severity": 2, "casetypecode": "9", "area": "12.5", "plants": 3, "text": "3,5"},
      {"severity": 5, "casetypecode": "1", "area": 7, "plants": 1e30, "text": null}])");
  const std::array sections = {&incidents};
  // Each code list lacks one of the codes used above, so each column shows one label and one code
  // left as it is. The severity is a number in the rows, yet it matches the text key "2".
  const CodeLabels labels = {{"SeverityCode", {{"2", "Alvorlig"}}},
                             {"CaseTypeCode", {{"1", "Skade"}}}};
  const auto config = Config("createddate", {{.Name = "severity"},
                                             {.Name = "casetypecode"},
                                             {.Name = "area", .Summable = true, .DecimalPlaces = 2},
                                             {.Name = "plants", .Summable = true},
                                             {.Name = "text", .Summable = true}});
  const svc::TableResponse table = buildTableResponseFromSections(sections, &labels, config);
  EXPECT_THAT(Column(table, 0), ElementsAre("Alvorlig", "5"));
  EXPECT_THAT(Column(table, 1), ElementsAre("9", "Skade"));
  EXPECT_THAT(Column(table, 2), ElementsAre("12.50", "7.00"));
  // The text "12.5" is read as a number for a summable field. The cell keeps the plain value; the
  // two decimals are only in the shown text.
  EXPECT_EQ(table.rows(0).cells(2).doublecontent(), 12.5);
  EXPECT_EQ(table.rows(0).cells(3).intcontent(), 3);
  EXPECT_EQ(table.rows(0).cells(3).pretty(), "3");
  // 1e30 is beyond the range of int64 (about 9.2e18), so the cell holds a double. The digits are
  // the exact value of the double nearest to 1e30.
  EXPECT_EQ(table.rows(1).cells(3).pretty(), "1000000000000000019884624838656");
  EXPECT_TRUE(table.rows(1).cells(3).has_doublecontent());
  // "3,5" is no number; null shows as nothing.
  EXPECT_EQ(table.rows(0).cells(4).stringcontent(), "3,5");
  EXPECT_EQ(table.rows(1).cells(4).pretty(), "");

  // Without code labels the codes stay.
  const svc::TableResponse plain = buildTableResponseFromSections(sections, nullptr, config);
  EXPECT_THAT(Column(plain, 0), ElementsAre("2", "5"));
}

// The sort compared every row with every later one; it now sorts in n log n.
TEST(ExportTables, ManyRowsSortQuickly) {
  syncreports::FeatureModel section;
  // Only 60 different times for 200,000 rows, so there are thousands of ties for each second and
  // the order within them is tested too.
  for (int i = 0; i < 200'000; ++i) {
    section.Rows.push_back(
        {{"DbCreated", Sprintf("2024-01-01T00:00:%02dZ", i % 60)}, {"n", int64_t{i}}});
  }
  const std::array sections = {&section};
  const auto table = buildTableResponseFromSections(
      sections, nullptr, Config("DbCreated", {{.Name = "DbCreated"}, {.Name = "n"}}));
  ASSERT_EQ(table.rows_size(), 200'000);
  // The newest second is 59, and its rows keep their order: 59, then 119. The last row is the last
  // one with second 0, the largest multiple of 60 below 200,000.
  EXPECT_EQ(table.rows(0).cells(1).pretty(), "59");
  EXPECT_EQ(table.rows(1).cells(1).pretty(), "119");
  EXPECT_EQ(table.rows(199'999).cells(1).pretty(), "199980");
}

TEST(ExportTables, FileNameParts) {
  // Blanks at the ends are dropped, while the blank, slash and blank inside give one underscore
  // each. Letters outside ASCII stay.
  EXPECT_EQ(sanitizeExportReportFilenamePart("  2024 / vår \t"), "2024___vår");
  EXPECT_EQ(sanitizeExportReportFilenamePart(R"(a\b:c*d?e"f<g>h|i)"), "a_b_c_d_e_f_g_h_i");
}

TEST(ExportTables, ConfigLookup) {
  const std::vector<tables::TableConfig> configs = {Config("a", {}), Config("b", {})};
  // Both configs carry the same feature name, so the first match wins. The answer points into the
  // caller's vector and is valid only as long as that is.
  EXPECT_EQ(getExportReportsTableConfig(configs, "Test"), &configs[0]);
  EXPECT_EQ(getExportReportsTableConfig(configs, "Incident"), nullptr);
}

}  // namespace
}  // namespace ovra::exports
