/*
 * Checks how the report builder turns a feature's protobuf fields and values into the rows, cells
 * and JSON of a report. Helpers make a collection, a field list adjusted for the test and features
 * that follow the collection; the tests feed these to a builder from NewReportBuilder and read the
 * result from the report, its JSON or the captured log. Sections lie in the report in the order of
 * the calls, so tests find them by index, and the keys of static sections depend on it. The
 * language given to the builder picks the translations. Nothing here renders a page or uses the
 * network.
 */
#include "documents/reports/builder.h"

#include <set>

#include <gmock/gmock.h>

#include "base/oqtime/device_location.h"
#include "base/value/json.h"
#include "testing/check/log_capture.h"
#include "testing/collection/collection.h"

namespace ovra::reports {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Calling value() makes a failed conversion stop the test instead of comparing against a partial
// text.
std::string Json(const auto& record) { return ToJson(record).value(); }

// A stand layer with two field sections, one translated.
model::CollectionPtr StandCollection() {
  // The third text of each entry is JSON for the field's section and, for "area", its sort index.
  // Sections 1 and 2 alternate in this list, so the grouped order the tests expect can only come
  // from the builder's sorting.
  featurelayer::FeatureLayerInfo layer = fixture::LayerWith({
      {"owner", "String", R"("section": 1)"},
      {"area", "Double", R"("section": 2, "sortix": 0)"},
      {"count", "Integer", R"("section": 2)"},
      {"green_Boolean", "Integer", R"("section": 2)"},
      {"kind", "String", R"("section": 1)"},
      {"note", "String", R"("section": 3)"},
      {"hidden", "String", R"("section": 1)"},
      {"_created_Date", "Double", R"("section": 1)"},
  });
  // Section 3 has no title and holds only "note".
  layer.Sections = {{.Id = 1, .Title = "Owner"}, {.Id = 2, .Title = "Work"}, {.Id = 3}};
  // The key is the section's title, not its id. "Work" has no translation, so a Norwegian report
  // shows that heading as it stands.
  layer.Translations = {{.Language = "no", .Key = "Owner", .Value = "Eier"}};
  return fixture::CollectionOf(layer);
}

// Returns a reference into the given message, so callers change the field in place. An unknown
// name aborts, since there is no field to refer to and a misspelt name in a test should not go on
// unnoticed.
pb::PBField& FieldNamed(pb::PBFields& fields, std::string_view name) {
  for (pb::PBField& field : *fields.mutable_fields()) {
    if (field.name() == name) return field;
  }
  std::abort();
}

// "kind" has coded values and a translated alias; "hidden" shows only when "owner" is "x".
pb::PBFields ReportFields(const model::Collection& col) {
  // A copy, so the choices, translation and condition added below stay out of the collection,
  // which the builder also receives.
  pb::PBFields fields = col.Fields;
  pb::PBField& kind = FieldNamed(fields, "kind");
  kind.set_multiplechoiceseparator(";");
  // The letters are the names here and the words the values. A stored "a" matches no choice's
  // value, so it is read as a name and shown as "Alpha".
  pb::PBCodedValue* coded = kind.add_codedvalues();
  coded->set_name("a");
  coded->set_value("Alpha");
  coded = kind.add_codedvalues();
  coded->set_name("b");
  coded->set_value("Beta");
  pb::PBTranslation* translation = kind.add_translations();
  translation->set_language("no");
  translation->set_key("kind");
  translation->set_value("Treslag");
  pb::PBLogicFieldValue* condition =
      FieldNamed(fields, "hidden").mutable_logic()->mutable_visibleif()->mutable_field();
  // The condition compares the feature's own "owner" value with the constant "x". One test stores
  // another owner and expects no row for "hidden"; the next stores "x" and expects it.
  condition->set_operator_("==");
  condition->mutable_lhs()->set_fieldname("owner");
  condition->mutable_rhs()->set_stringval("x");
  return fields;
}

TEST(FieldsSection, ShowsVisibleFieldsInReportOrderUnderTheirHeadings) {
  // Fixes the device's zone at one hour east of UTC, because dates are shown in local time. The
  // stored 1700000000 is 22:13:20 UTC, so the row must read 23:13:20; without this the result
  // would depend on the machine.
  const oqtime::ScopedDeviceLocation zone(oqtime::Zone::Fixed("CET", 3600));
  const model::CollectionPtr col = StandCollection();
  pb::PBFields fields = ReportFields(*col);
  // Every field the test cares about has a value, so a missing row is due to a rule: "count" is
  // excluded, "hidden" fails its condition and "note" holds only spaces.
  const pb::PBValues values = fixture::ValuesOf(*col, {{"owner", "Ola"},
                                                       {"area", 12.5},
                                                       {"count", 7},
                                                       {"green_Boolean", 1},
                                                       {"kind", "a; b"},
                                                       {"note", "   "},
                                                       {"hidden", "secret"},
                                                       {"_created_Date", 1700000000.0}});
  ReportBuilder builder = NewReportBuilder("Rapport", "no", "");
  // The two name lists at the end of the call are the system fields to show and the fields to
  // leave out. Among the additions below, the header without text and the "Ekstra" without a value
  // add no row; only the last one does.
  builder
      .WithFieldsSectionFromFeaturePBValuesAndPBFields("Bestand", fields, *col, values, true,
                                                       {"_created_Date"}, {"count"})
      .WithFieldUnit("area", "daa")
      .WithAdditionalHeader("")
      .WithAdditionalField("Ekstra", "", "")
      .WithAdditionalField("Ekstra", "extra", "1");

  const ReportFieldsSection& section = *builder.report().Sections.at(0)->Fields;
  std::vector<std::string> shown;
  // A row is either a heading or a title with a value, so Header must be tested before Title and
  // Value are dereferenced.
  for (const ReportTitleValueRow& row : section.Rows) {
    shown.push_back(row.Header ? "# " + *row.Header : *row.Title + "=" + *row.Value);
  }
  // "area" (sortix 0) comes before "count"'s place; "note" is blank and its heading absent; the
  // excluded "count" and the hidden field do not show.
  EXPECT_THAT(shown, ElementsAre("# Eier", "owner=Ola", "Treslag=Alpha, Beta",
                                 "_created_Date=2023-11-14 23:13:20", "# Work", "area=12.50 daa",
                                 "green_Boolean=Ja", "Ekstra=1"));
  EXPECT_EQ(fields.fields(1).name(), "owner");  // Left sorted, after "_globalId" of section 0.
  // Index 1 is "owner", since the heading "Eier" takes index 0. Rows made from fields carry their
  // section's number, while rows added by hand carry none.
  EXPECT_EQ(section.Rows[1].Section, 1);
  EXPECT_EQ(section.Rows.back().Section, std::nullopt);
}

TEST(FieldsSection, WithoutHeadingsOrSystemFieldsAndInEnglish) {
  const model::CollectionPtr col = StandCollection();
  pb::PBFields fields = ReportFields(*col);
  // An owner of "x" meets the condition on "hidden". The Boolean 2 reads as "No", where 1 gave
  // "Ja" in the Norwegian report. "a,x" is split at the comma; "a" becomes "Alpha" and "x", which
  // matches no choice, stays as it is.
  const pb::PBValues values = fixture::ValuesOf(*col, {{"owner", "x"},
                                                       {"hidden", "shown now"},
                                                       {"green_Boolean", 2},
                                                       {"kind", "a,x"},
                                                       {"_created_Date", 1.0}});
  ReportBuilder builder = NewReportBuilder("Report", "en", "");
  FieldNamed(fields, "kind").set_multiplechoiceseparator("");
  // Here false leaves out the headings and the first empty list leaves out "_created_Date",
  // although it has a value.
  builder.WithFieldsSectionFromFeaturePBValuesAndPBFields("Stand", fields, *col, values, false, {},
                                                          {});
  std::vector<std::string> shown;
  // Title and Value are dereferenced unchecked, which works only because this section is built
  // without headings.
  for (const ReportTitleValueRow& row : builder.report().Sections[0]->Fields->Rows) {
    shown.push_back(*row.Title + "=" + *row.Value);
  }
  EXPECT_THAT(shown,
              ElementsAre("owner=x", "kind=Alpha, x", "hidden=shown now", "green_Boolean=No"));
}

// Builds the server's form of a result: one field list shared by all the rows, and one set of
// values for each row. Tests that need choices or translations change the field list in the
// returned message, since the table reads its fields from there.
pb::PBFeatures Features(const model::Collection& col, const std::vector<ValueMap>& rows) {
  pb::PBFeatures features;
  *features.mutable_fields() = col.Fields;
  for (const ValueMap& row : rows)
    *features.add_features()->mutable_values() = fixture::ValuesOf(col, row);
  return features;
}

// Needs a table that has received at least one row, since Rows is empty as an optional until then.
// The at() call throws if a row is shorter than the column asked for.
std::vector<std::string> Column(const ReportTableSection& table, size_t column) {
  std::vector<std::string> cells;
  for (const ReportTableRow& row : *table.Rows) cells.push_back(row.Cells.at(column));
  return cells;
}

// Takes the list itself, so the same helper fills both coded and suggested values. Mind the order
// of the arguments: the name shown comes first and the value stored second.
void AddChoice(google::protobuf::RepeatedPtrField<pb::PBCodedValue>& list, std::string_view name,
               std::string_view value) {
  pb::PBCodedValue& choice = *list.Add();
  choice.set_name(std::string(name));
  choice.set_value(std::string(value));
}

// The layer stores a choice's value and shows its name, as the forms do ("G" is shown as "Gran");
// a text that is no stored value keeps being read as a name.
TEST(TableSection, ChoicesShowTheirNamesInTheReportLanguage) {
  const model::CollectionPtr col = fixture::CollectionWith({{"species"}, {"tending"}});
  // Traced for "species": "G;F" splits into two stored values with the names "Gran" and "Furu",
  // and "Gran" is then translated to "Spruce". "a" is no stored value but a choice's name, so its
  // value "Alpha" shows. In "G; x" the unknown "x" is trimmed and kept.
  pb::PBFeatures features = Features(*col, {{{"species", "G;F"}, {"tending", "U"}},
                                            {{"species", "a"}, {"tending", "Rydding"}},
                                            {{"species", "G; x"}, {"tending", "G"}}});
  pb::PBField& species = *features.mutable_fields()->mutable_fields(0);
  species.set_multiplechoiceseparator(";");
  AddChoice(*species.mutable_codedvalues(), "Gran", "G");
  AddChoice(*species.mutable_codedvalues(), "Furu", "F");
  AddChoice(*species.mutable_codedvalues(), "a", "Alpha");
  // The translation's key is the choice's name, so the stored value must be turned into its name
  // before the translation is looked up. It belongs to this field alone, which is why "G" under
  // "tending" still shows as "Gran" in the same English report.
  pb::PBTranslation& spruce = *species.add_translations();
  spruce.set_language("en");
  spruce.set_key("Gran");
  spruce.set_value("Spruce");
  // The same choice both suggested and coded is shown once by its name.
  pb::PBField& tending = *features.mutable_fields()->mutable_fields(1);
  AddChoice(*tending.mutable_suggestedvalues(), "Gran", "G");
  AddChoice(*tending.mutable_codedvalues(), "Gran", "G");
  AddChoice(*tending.mutable_suggestedvalues(), "Ungskogpleie", "U");

  ReportBuilder builder = NewReportBuilder("Report", "en", "");
  // The section builder returned by the call is a temporary and gone after this statement. The
  // reference stays usable because the section belongs to the report that `builder` keeps.
  const ReportTableSection& table =
      builder.WithTableSectionFromPBFeatures("", {"species", "tending"}, features, false).Section();
  EXPECT_THAT(Column(table, 0), ElementsAre("Spruce, Furu", "Alpha", "Spruce, x"));
  EXPECT_THAT(Column(table, 1), ElementsAre("Ungskogpleie", "Rydding", "Gran"));
}

// A list of texts is shown as its texts, each chosen one by its name, and not left out as empty.
TEST(FieldsSection, ListsOfTextsShowTheirTexts) {
  const model::CollectionPtr col = fixture::CollectionWith(
      {{"species", "StringList"}, {"tools", "StringList"}, {"none", "StringList"}});
  pb::PBFields fields = col->Fields;
  AddChoice(*FieldNamed(fields, "species").mutable_codedvalues(), "Gran", "G");
  AddChoice(*FieldNamed(fields, "species").mutable_codedvalues(), "Furu", "F");
  // The space before "F" is trimmed before the lookup, so it still finds "Furu", and "x" is kept
  // as an unknown text. The list without texts gives no row at all, not a row with a blank value.
  const pb::PBValues values = fixture::ValuesOf(*col, {{"species", TextList{"G", " F", "x"}},
                                                       {"tools", TextList{"saw", "axe"}},
                                                       {"none", TextList{}}});
  ReportBuilder builder = NewReportBuilder("Report", "no", "");
  builder.WithFieldsSectionFromFeaturePBValuesAndPBFields("Stand", fields, *col, values, false, {},
                                                          {});
  std::vector<std::string> shown;
  for (const ReportTitleValueRow& row : builder.report().Sections[0]->Fields->Rows) {
    shown.push_back(*row.Title + "=" + *row.Value);
  }
  EXPECT_THAT(shown, ElementsAre("species=Gran, Furu, x", "tools=saw, axe"));
}

// A row from the server may hold a field twice. The report shows the first entry, which the form
// shows and edits, and nothing when that one holds no value.
TEST(FieldsSection, AFieldHeldTwiceShowsItsFirstEntry) {
  const model::CollectionPtr col = fixture::CollectionWith({{"owner"}, {"count", "Integer"}});
  pb::PBFeatures features = Features(*col, {{{"owner", "Ola"}}});
  // A reference into `features`, so the entries added below are seen both by the fields section,
  // which gets `values`, and by the table, which gets the whole message.
  pb::PBValues& values = *features.mutable_features(0)->mutable_values();
  const pb::PBValues later = fixture::ValuesOf(*col, {{"owner", "Kari"}, {"count", 3}});
  // The later entries go behind the first ones. The 3 for "count" exists only among them, so
  // seeing it in the section or the table would mean that a later entry had been used.
  for (const pb::PBValue& entry : later.values()) *values.add_values() = entry;

  ReportBuilder builder = NewReportBuilder("Report", "no", "");
  pb::PBFields fields = col->Fields;
  builder.WithFieldsSectionFromFeaturePBValuesAndPBFields("Stand", fields, *col, values, false, {},
                                                          {});
  std::vector<std::string> shown;
  for (const ReportTitleValueRow& row : builder.report().Sections[0]->Fields->Rows) {
    shown.push_back(*row.Title + "=" + *row.Value);
  }
  EXPECT_THAT(shown, ElementsAre("owner=Ola"));
  const ReportTableSection& table =
      builder.WithTableSectionFromPBFeatures("", {"owner", "count"}, features, false).Section();
  EXPECT_THAT(table.Rows->at(0).Cells, ElementsAre("Ola", ""));
}

TEST(TableSection, FromFeaturesSortedAndSummed) {
  const model::CollectionPtr col = fixture::CollectionWith(
      {{"plot"}, {"area", "Double"}, {"count", "Integer"}, {"green_Boolean", "Integer"}});
  // The rows differ in which cells they fill, so the table must give an empty cell where a feature
  // has no value. Both "area" and "count" have such gaps, which matters for the two sum rows.
  const pb::PBFeatures features =
      Features(*col, {{{"plot", "2024-05-01 10:00:00"}, {"area", 1.0}, {"count", 3}},
                      {{"plot", "10"}, {"area", 2.5}, {"count", 4}, {"green_Boolean", 1}},
                      {{"plot", "9 daa"}},
                      {{"plot", "2024-01-01 00:00:00"}, {"count", 1}}});
  // Must exist before the table is made, because the warning about the missing field is logged
  // while the columns are chosen.
  const fixture::LogCapture log;
  ReportBuilder builder = NewReportBuilder("Rapport", "no", "");
  ReportTableSectionBuilder table = builder.WithTableSectionFromPBFeatures(
      "", {"plot", "missing", "area", "count", "green_Boolean"}, features, false);
  // Sorting comes before the sum rows, since those are ordinary rows at the end of the table and a
  // later sort could move them in among the data. An alias for an unknown field changes nothing
  // but the log.
  table.WithReplacedAliasForFieldName("area", "Areal")
      .WithReplacedAliasForFieldName("nothing", "x")
      .WithSortByColumns("plot", "count")
      .WithSumRow({"area", "count"}, true)
      .WithSumRow({"area", "plot"}, false);

  const ReportTableSection& section = table.Section();
  // Five names were asked for, but "missing" gets no column, so "area" is column 1 and not 2.
  EXPECT_EQ(section.Columns, 4);
  EXPECT_EQ(section.Title, std::nullopt);
  EXPECT_EQ(section.Headers[1].Title, "Areal");
  // Years compare as 2024 alike and keep their order, then "count" decides.
  EXPECT_THAT(Column(section, 0), ElementsAre("9 daa", "10", "2024-01-01 00:00:00",
                                              "2024-05-01 10:00:00", "Total", ""));
  // The first sum row skips empty cells: 2.50 + 1.00 gives 3.50. The second does not, so one empty
  // cell is enough to leave its sum blank. It also sums "plot", so that column holds the result of
  // a sum, blank here, and not the label "Total".
  EXPECT_THAT(Column(section, 1), ElementsAre("", "2.50", "", "1.00", "3.50", ""));
  // 4 + 1 + 3 gives 8 without decimals, as all the cells are whole numbers.
  EXPECT_THAT(Column(section, 2), ElementsAre("", "4", "1", "3", "8", ""));
  EXPECT_THAT(Column(section, 3), ElementsAre("", "Ja", "", "", "", ""));
  EXPECT_THAT(log.Text(), HasSubstr("Missing field 'missing' in feature for report"));
  EXPECT_THAT(log.Text(), HasSubstr("Replacing alias for field 'nothing' that is missing?"));
}

TEST(TableSection, SumsOfCellTexts) {
  struct Case {
    std::vector<std::string> cells;
    // With true, empty cells are passed over; with false, one of them blanks the whole sum.
    bool skip_empty;
    std::string sum;
  };
  // Whole numbers sum to "7", while a fraction among the cells gives two decimals, as in "3.50". A
  // decimal comma is not read as a number, and skipping every cell gives a blank, not 0. An
  // infinite result is blank too: 1e308 twice exceeds the largest double. 0.125 is exact in
  // binary, so it is a true tie and rounds to the even digit, "0.12".
  const Case cases[] = {
      {{"1", "2.5", ""}, true, "3.50"},
      {{"1", "2.5", ""}, false, ""},
      {{"3", "4"}, true, "7"},
      {{"12,5"}, true, ""},
      {{"", ""}, true, ""},
      {{"inf", "1"}, true, ""},
      {{"1e308", "1e308"}, true, ""},
      {{"0.125", "0"}, true, "0.12"},
  };
  for (const Case& c : cases) {
    ReportBuilder builder = NewReportBuilder("", "no", "");
    ReportTableSectionBuilder table = builder.WithEmptyTableSection("T", {"Sum"}, {"sum"});
    for (const std::string& cell : c.cells) table.WithAdditionalTableRow({cell});
    // The sum row is added last, so back() below is that row. Its only column is the summed one
    // and therefore holds the sum, not a label.
    table.WithSumRow({"sum"}, c.skip_empty);
    EXPECT_EQ(table.Section().Rows->back().Cells[0], c.sum) << testing::PrintToString(c.cells);
  }
}

// Numbers and texts mixed need not be ordered consistently (" 2" < " 10" as numbers, " 10" < " 1x"
// < " 2" as texts); the sort still keeps every row once.
TEST(TableSection, SortingMixedCellsKeepsEveryRow) {
  const std::vector<std::string> cells = {" 2", " 10", " 1x", "-3", "abc", "", "1e3", "+5", ".5"};
  ReportBuilder builder = NewReportBuilder("", "no", "");
  ReportTableSectionBuilder table = builder.WithEmptyTableSection("", {"A", "B"}, {"a", "b"});
  for (int i = 0; i < 200; ++i) {
    // 7 and 9 share no factor, so the index runs through all nine texts before it repeats, which
    // mixes numbers and words throughout. The second cell numbers the rows, making each one
    // unique.
    table.WithAdditionalTableRow({cells[(i * 7) % cells.size()], std::to_string(i)});
  }
  // No column is called "missing"; an unknown name must not upset the sort.
  table.WithSortByColumns("a", "missing");
  std::set<std::string> seen;
  for (const ReportTableRow& row : *table.Section().Rows) seen.insert(row.Cells[1]);
  // A row lost or overwritten by another during the sort would leave fewer than 200 different
  // numbers. The order itself is not checked, as these cells have no single right one.
  EXPECT_EQ(seen.size(), 200);

  ReportTableSectionBuilder plain = builder.WithEmptyTableSection("", {"A"}, {"a"});
  for (const char* cell : {"10", "-3", "+5", " 7", ".5", "b", "a"})
    plain.WithAdditionalTableRow({cell});
  plain.WithSortByColumns("a");
  // A sign, a leading space and a leading point all still read as numbers: -3, 0.5, 5, 7, 10.
  // Compared as texts, " 7" would come first. The words follow in alphabetical order.
  EXPECT_THAT(Column(plain.Section(), 0), ElementsAre("-3", ".5", "+5", " 7", "10", "a", "b"));
}

TEST(TableSection, EmptyTableRowsAndJson) {
  const fixture::LogCapture log;
  ReportBuilder builder = NewReportBuilder("Rapport", "no", "");
  // Three titles but one field name: the columns left without a name get "header-field-" and their
  // index counted from zero, so each header can still be addressed.
  ReportTableSectionBuilder table = builder.WithEmptyTableSection("", {"A", "B", "C"}, {"a"});
  EXPECT_EQ(Json(table.Section()),
            R"({"columns":3,"headers":[{"title":"A","FieldName":"a"},)"
            R"({"title":"B","FieldName":"header-field-1"},)"
            R"({"title":"C","FieldName":"header-field-2"}],"rows":null,"emptyMessage":""})");
  // Two cells for three columns: the row is refused as a whole and logged, and Rows stays unset,
  // so the JSON would still say null and not an empty list.
  table.WithAdditionalTableRow({"1", "2"});
  EXPECT_EQ(table.Section().Rows, std::nullopt);
  EXPECT_THAT(log.Text(), HasSubstr("with different number og values from number of headers!"));
  // An empty cell counts as a cell, so this row is accepted.
  table.WithAdditionalTableRow({"1", "", "3"});
  EXPECT_THAT(Json(*table.Section().Rows), R"([{"cells":["1","","3"]}])");
}

TEST(Report, JsonKeysAndStaticKeys) {
  ReportBuilder builder = NewReportBuilder("Sluttrapport", "no", "");
  builder.WithHeaderRow("Oppdrag", "1234");
  builder.WithEmptyFieldsSection("Tom").WithEmptyMessage("Ingen data");
  // The number in the key is the section's index from zero: the fields section is 0, this one 1,
  // the image 2 and the next static section 3. That keeps keys unique within a report, which
  // matters because rendering replaces the first occurrence of each key.
  builder.WithStaticHtmlSection("https://c.invalid/a.html");
  builder.WithImageSection("AAAA", "jpg", std::nullopt).WithLink("Kart", "https://k.invalid");
  builder.WithStaticHtmlSection("https://c.invalid/b.html");
  EXPECT_EQ(
      Json(builder.report()),
      R"({"header":{"title":"Sluttrapport","rows":[{"FieldName":null,"Section":null,)"
      R"("title":"Oppdrag","value":"1234"}]},"sections":[)"
      R"({"fields":{"title":"Tom","rows":[],"emptyMessage":"Ingen data"}},)"
      R"({"staticHtml":{"placeholderKey":"[[STATIC_HTML_SECTION_1]]","url":"https://c.invalid/a.html"}},)"
      R"({"image":{"b64":"AAAA","format":"jpg","links":[{"title":"Kart","href":"https://k.invalid"}]}},)"
      R"({"staticHtml":{"placeholderKey":"[[STATIC_HTML_SECTION_3]]","url":"https://c.invalid/b.html"}}]})");
}

TEST(Report, StaticHTMLTemplateKey) {
  // The title is put in lower case behind a fixed prefix. "no" and "nob" add nothing, while other
  // codes are appended after a hyphen; an empty language therefore leaves the hyphen at the end.
  EXPECT_EQ(StaticHTMLTemplateKey("Planting", "no"), "arbeidsinstruks-planting");
  EXPECT_EQ(StaticHTMLTemplateKey("Planting", "nob"), "arbeidsinstruks-planting");
  EXPECT_EQ(StaticHTMLTemplateKey("Planting", "nb"), "arbeidsinstruks-planting-nb");
  EXPECT_EQ(StaticHTMLTemplateKey("Ungskogpleie", ""), "arbeidsinstruks-ungskogpleie-");
}

TEST(Report, LogDumpsEverySection) {
  ReportBuilder builder = NewReportBuilder("Rapport", "no", "");
  builder.WithHeaderRow("Skogeier", "Lia Gard");
  builder.WithEmptyTableSection("", {"A", "B"}, {"a", "b"}).WithAdditionalTableRow({"Ola", ""});
  // Footers are written straight into the report. back() is the table only until the next section
  // is added, so this line must stay here.
  builder.report().Sections.back()->Table->Footers = {"Signatur: Kari Hogst"};
  builder.WithEmptyFieldsSection("Eier").WithAdditionalField("Telefon", "phone", "99887766");
  builder.WithImageSection("iVBORw0KGgo=", "png", "Kari ved bilen");
  builder.WithStaticHtmlSection("u");
  // Captures only from here on, so the checks below see the dump and nothing logged while the
  // report was built.
  const fixture::LogCapture log;
  builder.Log();
  // The structure and titles show; what the order's people wrote or are called does not.
  EXPECT_THAT(log.Text(), HasSubstr("DEBUG    Row: 'Skogeier' -> '<redacted>'\n"));
  EXPECT_THAT(log.Text(), HasSubstr("DEBUG :Section:Table:\nDEBUG    Title: <none>\n"
                                    "DEBUG    Columns: '2'\nDEBUG    FieldNames: 'a|b'\n"
                                    "DEBUG    Headers: 'A|B'\nDEBUG    Row: '<redacted>|'\n"
                                    "DEBUG :Section:Footers:\nDEBUG    '<redacted>'\n"));
  EXPECT_THAT(log.Text(), HasSubstr("DEBUG    Field: 'Telefon'(phone/) -> '<redacted>'\n"));
  EXPECT_THAT(log.Text(), HasSubstr("DEBUG    Comment: '<redacted>'\n"));
  EXPECT_THAT(log.Text(), HasSubstr("PlaceholderKey: '[[STATIC_HTML_SECTION_3]]'"));
  // Each text was put in a different kind of place: header row, table cell, footer and image
  // comment, and additional field. One that slips through in any of these fails the test.
  for (const char* personal : {"Lia Gard", "Ola", "Kari", "99887766"}) {
    EXPECT_THAT(log.Text(), Not(HasSubstr(personal)));
  }
}

}  // namespace
}  // namespace ovra::reports
