// The last source of the invoice-number reader: the bytes of the PDF file itself, read without a
// PDF library. It finds the stream bodies, takes the literal strings shown with the operator "Tj"
// and applies the label and six-digit rules to them. It does not decompress, decode fonts or follow
// the cross-reference table, so it finds numbers only in uncompressed page content.
//
// Hostile files stay cheap: every search is linear, a literal string is given up 1,024 bytes after
// its opening parenthesis, the string scanning of a body is capped at max(16 × its length, 1 MiB)
// bytes and that of the whole file at 16 × its length + 1 MiB, and a file with incremental updates
// (more than one "%%EOF") is not read at all.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovra::invoicenumber {

std::optional<std::string> parseInvoiceNumberFromPDFBytes(std::string_view pdf);

// The text objects of each body that has any, in order; without bodies the whole file is one.
std::vector<std::vector<std::string>> pdfTextObjectGroups(std::string_view pdf);

// The raw bytes between "stream" and its end of line and "endstream", views into `pdf`.
std::vector<std::string_view> pdfStreamBodies(std::string_view pdf);

bool pdfKeywordBoundary(std::string_view bytes, size_t start, size_t end);

struct LiteralString {
  std::string text;    // Escapes resolved.
  size_t end = 0;      // Just after the closing parenthesis.
  size_t scanned = 0;  // Bytes looked at, the opening parenthesis included.
  bool complete = false;
};
// `open` is the position of a "(".
LiteralString scanPDFLiteralString(std::string_view bytes, size_t open);

bool pdfOperatorFollows(std::string_view bytes, size_t position, std::string_view op);

}  // namespace ovra::invoicenumber
