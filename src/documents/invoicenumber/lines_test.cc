/*
 * Runs small texts through the label and six-digit rules and compares the number read with the one
 * expected. Each text goes two ways: through the full reading-order rules, and through the label
 * rule alone with the search below a label stopping at colon lines, so one table shows where the
 * two part.
 */
#include <gmock/gmock.h>

#include "base/text/strings.h"
#include "documents/invoicenumber/invoicenumber.h"
#include "testing/check/check.h"

namespace ovra::invoicenumber {
namespace {

std::optional<std::string> FromLines(std::string_view text) {
  return parseInvoiceNumberFromLines(text::SplitViews(text, "\n"));
}

// Drops labelSeen, so a text without a label and one whose labels disagree look the same here.
// Six-digit lines are not tried, which is why two equal ones give a number in `reading_order` but
// none in `raw`.
std::optional<std::string> ByLabelStoppingAtColons(std::string_view text) {
  return parseInvoiceNumberByLabel(text::SplitViews(text, "\n"), true).number;
}

struct LinesCase {
  std::string_view name;
  std::string_view text;
  std::optional<std::string> reading_order;  // parseInvoiceNumberFromLines
  std::optional<std::string> raw;            // the label rule as the raw-PDF path uses it
};

TEST(InvoiceNumberLines, LabelAndSixDigitRules) {
  const std::vector<LinesCase> cases = {
      {"after the label's colon", "Faktnr: 000123", "123", "123"},
      {"signed on the label line", "Faktnr.: -42\n+7", "-42", "-42"},
      {"two lines below the label", "Faktnr:\n\n4711", "4711", "4711"},
      {"colon line passed over, or stopping there to look above", "123\nFaktnr:\nKunde: 9\n4711",
       "4711", "123"},
      {"labels disagree, and no six-digit line then", "Faktnr: 4711\nFaktnr: 4712\n123456",
       std::nullopt, std::nullopt},
      {"labels agree", "Faktnr: 4711\ntekst\nFaktnr:4711", "4711", "4711"},
      {"above the label", "123456\nFaktnr", "123456", "123456"},
      {"above the label, but below another label", "Kunde:\n\n123456\nFaktnr", std::nullopt,
       std::nullopt},
      {"a colon line above ends the search", "123456\nDato: 1\nFaktnr", std::nullopt, std::nullopt},
      {"further than five lines", "Faktnr\n\n\n\n\n\n4711", std::nullopt, std::nullopt},
      {"seven digits are no number above a label", "1234567\nFaktnr", std::nullopt, std::nullopt},
      {"two equal six-digit lines", "Sum 100\n123456\n 123456 ", "123456", std::nullopt},
      {"six-digit lines disagree", "123456\n654321", std::nullopt, std::nullopt},
      {"a sign is one of the six characters", "+12345", "12345", std::nullopt},
      {"Faktnummer is no label", "Faktnummer: 4711\n123456", "123456", std::nullopt},
      {"nothing", "Faktura\nSum: 100,-", std::nullopt, std::nullopt},
      {"too large for 64 bits", "Faktnr: 99999999999999999999", std::nullopt, std::nullopt},
  };
  for (const LinesCase& c : cases) {
    EXPECT_EQ(FromLines(c.text), c.reading_order) << c.name;
    EXPECT_EQ(ByLabelStoppingAtColons(c.text), c.raw) << c.name;
  }
}

TEST(InvoiceNumberLines, ReadingOrderTextFailsWithoutNumber) {
  EXPECT_EQ(extractInvoiceNumberFromText("Faktura\nFaktnr.:\n  88 \n").value(), "88");
  EXPECT_THAT(extractInvoiceNumberFromText("Faktura"),
              FailsWith("klarte ikke å finne fakturanummeret"));
}

}  // namespace
}  // namespace ovra::invoicenumber
