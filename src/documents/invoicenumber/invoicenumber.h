// Reads the invoice number of a contractor's invoice (a PDF) so that the forest-fund page need not
// ask for it. Invoices come from many accounting programs, so the reader is cautious: it takes a
// number only where the document presents it in a known way, and gives none when readings
// disagree. Its sources, each tried only when the one before gave no number: the PDF-to-text
// service's layout text (the documented invoice header), its reading-order text (the label and
// six-digit rules below), and the text objects of the PDF file itself (raw_pdf.h).
//
// A number is the parsed integer in decimal, without leading zeros: "000123" reads "123". Every
// function may be called from any thread; none keeps state.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/http/internet_client.h"

namespace ovra::invoicenumber {

// Tries the three sources in order. Fails with "klarte ikke å finne fakturanummeret", wrapping the
// reading-order request's error when that request failed.
Result<std::string> extractInvoiceNumberWithEndpoint(http::InternetClient& client,
                                                     std::string_view url, std::string_view pdf);

// Layout text: pages split at form feeds, lines at line feeds; each line a row of cells "label:
// value". Only an invoice-number cell ("Faktnr" or "Faktnr.") with the invoice date ("Fakt.dato")
// and the due date ("Forf.dato") in cells directly below it, in the same columns, counts.
std::optional<std::string> parseInvoiceNumberFromLayoutText(std::string_view text);

// One "label:value" pair of a layout line. Columns count characters from 0. Only cells of the
// three header labels are kept (see layout.cc).
struct layoutCell {
  int page = 0;
  int line = 0;
  int labelColumn = 0;
  int valueColumn = 0;
  std::string_view label;  // Into the text given.
  std::string_view value;
};
std::vector<layoutCell> layoutCellsInLine(int page, int line, std::string_view text);

// 1 to 12 digits.
std::optional<std::string> parseLayoutInvoiceNumber(std::string_view value);
// DD.MM.YY or DD.MM.YYYY, a valid calendar date.
bool isInvoiceDate(std::string_view text);

// Reading-order text: the label rule, else (when no label line was seen) the six-digit rule. Fails
// with "klarte ikke å finne fakturanummeret".
Result<std::string> extractInvoiceNumberFromText(std::string_view text);
std::optional<std::string> parseInvoiceNumberFromLines(const std::vector<std::string_view>& lines);

struct LabelReading {
  std::optional<std::string> number;  // Set when every label line's number agrees.
  bool labelSeen = false;             // Whether any line starts with "Faktnr".
};
// With `stopAtColonLine`, a line holding ":" below a label line ends the search below it.
LabelReading parseInvoiceNumberByLabel(const std::vector<std::string_view>& lines,
                                       bool stopAtColonLine);

// Lines whose trimmed text is six characters that read as an integer; their agreed number.
std::optional<std::string> parseStandaloneSixDigitInvoiceNumber(
    const std::vector<std::string_view>& lines);

}  // namespace ovra::invoicenumber
