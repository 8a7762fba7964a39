/*
 * Checks what a cell holds and shows for each kind of field, and how rows are ordered by a
 * configured column. Shown() flattens a cell to one string, so a single comparison covers the kind
 * of content, its value and the shown text. The sorting test runs the same response twice, first
 * with a sort column that no row has and then with one that most rows have, so the second run
 * starts from the order the first one left.
 */
#include "zedavudav/tables/cells.h"

#include <gtest/gtest.h>

#include "base/oqtime/device_location.h"
#include "testing/collection/collection.h"

namespace ovra::tables {
namespace {

// The content and the text shown, as "KIND:CONTENT|PRETTY".
std::string Shown(const svc::TableCell& cell) {
  // Asking for the content case tells a cell that was never filled from one that holds 0 or an
  // empty text. Doubles come out with six decimals, as std::to_string writes them.
  std::string content;
  switch (cell.content_case()) {
    case svc::TableCell::kStringContent:
      content = "text:" + cell.stringcontent();
      break;
    case svc::TableCell::kIntContent:
      content = "int:" + std::to_string(cell.intcontent());
      break;
    case svc::TableCell::kDoubleContent:
      content = "double:" + std::to_string(cell.doublecontent());
      break;
    case svc::TableCell::kBoolContent:
      content = cell.boolcontent() ? "bool:true" : "bool:false";
      break;
    default:
      content = "none";
  }
  return content + "|" + cell.pretty();
}

TEST(CreateTableCellTest, ShowsAValueAsItsTypeAndNameAsk) {
  // The shown day depends on the zone: 1700000000 is 22:13 on 14 November in UTC, and already the
  // 15th two hours further east.
  oqtime::SetDeviceLocation(oqtime::Zone::Utc());
  const auto col = fixture::CollectionWith({{"nickName"},
                                            {"_createdBy"},
                                            {"ok_Boolean", "Integer"},
                                            {"count", "Integer"},
                                            {"_created_Date", "Double"},
                                            {"height", "Double"},
                                            {"photo", "Blob"},
                                            {"tags", "StringList"}});
  // The same field appears with several values where the value decides the outcome. An author with
  // two parts stays whole, and one with four loses the last two. A date of 0 that is really stored
  // shows as 1970-01-01, unlike the unset date at the end of this test.
  const struct {
    const char* field;
    Value value;
    const char* shown;
  } kCases[] = {
      {"nickName", "Lia", "text:Lia|Lia"},
      {"_createdBy", "Kari_N_abcde_stg", "text:Kari_N_abcde_stg|KariN"},
      {"_createdBy", "Kari_stg", "text:Kari_stg|Kari_stg"},
      {"ok_Boolean", 1, "bool:true|Ja"},
      {"ok_Boolean", 2, "bool:false|Ja"},
      {"ok_Boolean", 0, "bool:false|Nei"},
      {"count", -42, "int:-42|-42"},
      {"_created_Date", 0.0, "double:0.000000|1970-01-01"},
      {"_created_Date", 1'700'000'000.0, "double:1700000000.000000|2023-11-14"},
      {"height", 2.36, "double:2.360000|2.4"},
      {"photo", Bytes{"\x01\x02"}, "text:N/A|"},
      {"tags", TextList{"gran", "furu"}, "text:gran, furu|gran, furu"},
  };
  for (const auto& [field, value, shown] : kCases) {
    svc::TableCell cell;
    createTableCell(*col->FieldForName(field), fixture::ValuesOf(*col, {{field, value}}), cell);
    EXPECT_EQ(Shown(cell), shown) << field << " " << value.String();
  }

  svc::TableCell empty;
  // Empty braces convert best to the pointer overload, so this is the case of a null entry.
  createTableCell(*col->FieldForName("nickName"), {}, empty);
  EXPECT_EQ(Shown(empty), "none|");

  // The store keeps an entry for each field, most of them without a value: a date that was never
  // set is no day in 1970.
  pb::PBValue unset;
  // Only the field id is set: the entry exists but holds no value.
  unset.set_fieldid(col->FieldForName("_created_Date")->fieldid());
  svc::TableCell no_date;
  createTableCell(*col->FieldForName("_created_Date"), &unset, no_date);
  EXPECT_EQ(Shown(no_date), "none|");
}

// Makes a row whose first cell gets index 0 from AddCell(). The second is copied in with the index
// it already carries, and without one the row lacks that column altogether.
svc::TableRow RowWith(std::optional<svc::TableCell> second) {
  svc::TableRow row;
  SetText(AddCell(row), "first");
  if (second) *row.add_cells() = *second;
  return row;
}

TEST(AddHeadersAndSortTest, SortsStablyByTheDefaultColumnLargestFirst) {
  svc::TableCell date;
  date.set_index(1);
  // Each call changes the one shared cell and returns a copy, so the cells in the list below do
  // not affect each other.
  const auto dated = [&](double seconds) {
    date.set_doublecontent(seconds);
    return date;
  };
  svc::TableCell text = date;
  // Setting a text replaces any other content, so this cell has the right index but no double.
  text.set_stringcontent("Nord");

  svc::TableResponse response;
  const std::optional<svc::TableCell> cells[] = {dated(5), std::nullopt, text, dated(9), dated(5)};
  for (const auto& cell : cells) {
    *response.add_rows() = RowWith(cell);
    // Names each row by its place before sorting, counted from 1, which makes the later order
    // readable.
    response.mutable_rows()->rbegin()->mutable_jobid()->set_globalid(
        std::to_string(response.rows_size()));
  }
  // Two fields share the sort name, at columns 1 and 2, to show which of them the sort takes.
  const TableConfig config{"",
                           "_modified_Date",
                           {{"nickName", "Kallenavn"},
                            {"_modified_Date", "Endret", true, true},
                            {"_modified_Date", "Endret igjen"}}};
  AddHeadersAndSort(config, response);

  ASSERT_EQ(response.headers_size(), 3);
  EXPECT_EQ(response.headers(1).label(), "Endret");
  EXPECT_TRUE(response.headers(1).hidebydefault());
  EXPECT_TRUE(response.headers(1).summable());
  EXPECT_EQ(IndexForField(response, "Endret igjen"), 2);
  EXPECT_EQ(IndexForField(response, "Status"), -1);
  // The last of the two columns is the one sorted by, and no row has it.
  std::vector<std::string> order;
  for (const svc::TableRow& row : response.rows()) order.push_back(row.jobid().globalid());
  EXPECT_EQ(order, (std::vector<std::string>{"1", "2", "3", "4", "5"}));

  TableConfig by_second = config;
  // With the last field gone, the sort name now finds column 1, where the cells are.
  by_second.Fields.pop_back();
  // Headers are appended and numbered from the current count, so the old ones have to go first.
  response.clear_headers();
  AddHeadersAndSort(by_second, response);
  order.clear();
  for (const svc::TableRow& row : response.rows()) order.push_back(row.jobid().globalid());
  // A text counts 0, and a row without the column -1.
  EXPECT_EQ(order, (std::vector<std::string>{"4", "1", "5", "3", "2"}));
  // The last row is now the one without a second cell.
  EXPECT_EQ(SortValue(response.rows(4), 1), -1);
  EXPECT_EQ(StringValueForCellAtIndex(response.rows(3), 1), "Nord");
  // The first row has that column, but as a double, and a number is not turned into text.
  EXPECT_EQ(StringValueForCellAtIndex(response.rows(0), 1), "");
}

}  // namespace
}  // namespace ovra::tables
