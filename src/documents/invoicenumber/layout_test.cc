#include <gmock/gmock.h>

#include "base/format/format.h"
#include "documents/invoicenumber/invoicenumber.h"

namespace ovra::invoicenumber {
namespace {

// The documented header: labels in column 0, values in column 12.
std::string Header(std::string_view number, std::string_view due_padding = "  ",
                   std::string_view between = "") {
  return Sprintf(
      "Kunde:      Skog AS\nFaktnr.:    %v\n%vFakt.dato:  01.02.24\nForf.dato:%v15.02.24\n", number,
      between, due_padding);
}

TEST(InvoiceNumberLayout, DocumentedHeader) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {Header("123456"), "123456"},
      {Header("0012345"), "12345"},
      {Header("123456", "   "), std::nullopt},                 // due date a column further
      {Header("123456", "  ", "\n"), std::nullopt},            // a line between the rows
      {Header("1234567890123"), std::nullopt},                 // 13 digits
      {Header("12345A"), std::nullopt},                        // a letter
      {Header("123456") + "\f" + Header("123456"), "123456"},  // on two pages, agreeing
      {Header("123456") + "\f" + Header("654321"), std::nullopt},
      // The date cells must be valid dates, in either form.
      {"Faktnr:   7\nFakt.dato:01.02.2024\nForf.dato:29.02.24\n", "7"},
      {"Faktnr:   7\nFakt.dato:01.02.2024\nForf.dato:29.02.23\n", std::nullopt},
      {"Faktnr:   7\nFakt.dato:01.13.2024\nForf.dato:01.02.24\n", std::nullopt},
      // Cells side by side; "Fakt.dato." with its dot.
      {"Ordre: 5    Faktnr.:   99\nTid: 12:30  Fakt.dato.:01.02.24\nX           Forf.dato: "
       "02.02.24",
       "99"},
      {"Ordre: 5    Faktnr.:   99\nTid: 12:30  Fakt.dato.:01.02.24\nX          Forf.dato:  "
       "02.02.24",
       std::nullopt},
      // A carriage return stays part of a line's last value.
      {"Faktnr.:    123456\r\nFakt.dato:  01.02.24\r\nForf.dato:  15.02.24\r\n", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(parseInvoiceNumberFromLayoutText(text), expected) << text;
  }
}

TEST(InvoiceNumberLayout, CellsOfALine) {
  const auto cells = layoutCellsInLine(2, 3, "Faktnr.: 123  Fakt.dato:\t01.02.24 :x Forf.dato:");
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0].label, "Faktnr.");
  EXPECT_EQ(cells[0].value, "123");
  EXPECT_EQ(cells[0].labelColumn, 0);
  EXPECT_EQ(cells[0].valueColumn, 9);
  EXPECT_EQ(cells[1].label, "Fakt.dato");
  EXPECT_EQ(cells[1].value, "01.02.24");
  EXPECT_EQ(cells[1].labelColumn, 14);
  EXPECT_EQ(cells[1].valueColumn, 25);
  EXPECT_EQ(cells[1].page, 2);
  EXPECT_EQ(cells[1].line, 3);

  // Columns count characters, not bytes.
  const auto wide = layoutCellsInLine(0, 0, "Beløp: 5 Faktnr: 7");
  ASSERT_EQ(wide.size(), 1u);
  EXPECT_EQ(wide[0].labelColumn, 9);
  EXPECT_EQ(wide[0].valueColumn, 17);
}

// A long line of colons made a cell for each colon, with a label and value each reaching across
// the line: this took hours. Now it is one pass, and the header beside it is still read.
TEST(InvoiceNumberLayout, LongLinesOfColonsStayLinear) {
  const std::string noise(4 << 20, ':');
  const std::string words = [] {
    std::string text;
    for (int i = 0; i < 200'000; ++i) text += "Faktnr:Faktnr: ";
    return text;
  }();
  EXPECT_EQ(parseInvoiceNumberFromLayoutText(noise + "\n" + words + "\n" + Header("4711")), "4711");
}

}  // namespace
}  // namespace ovra::invoicenumber
