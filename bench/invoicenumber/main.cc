// How the invoice-number reader's cost grows with hostile input: layout text made of colons and
// header labels, and a PDF made of parenthesis noise in streams large and small. Each figure is
// the time for the large input over the time for one tenth of it; linear work gives about 10.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "documents/invoicenumber/invoicenumber.h"
#include "documents/invoicenumber/raw_pdf.h"
#include "testing/bench/timing.h"

namespace ovra::invoicenumber {
namespace {

constexpr int kRounds = 5;

// Lines of colons, of labels with colons, and of header rows that almost line up.
std::string HostileLayout(size_t bytes) {
  const std::string pieces[] = {
      std::string(4000, ':') + "\n",
      [] {
        std::string line;
        for (int i = 0; i < 250; ++i) line += "Faktnr:1 Fakt.dato:01.02.24 ";
        return line + "\n";
      }(),
      "Faktnr.:    123456\nFakt.dato:  01.02.24\nForf.dato:   15.02.24\n",
  };
  std::string text;
  for (size_t i = 0; text.size() < bytes; ++i) text += pieces[i % 3];
  text.resize(bytes);
  return text;
}

// Half the file one stream of unclosed parentheses, half many small streams of them.
std::string HostilePdf(size_t bytes) {
  std::string pdf =
      "%PDF-1.4\n1 0 obj << >>\nstream\n" + std::string(bytes / 2, '(') + "\nendstream\nendobj\n";
  const std::string small = "2 0 obj << >>\nstream\n" + std::string(300, '(') + "\nendstream\n";
  while (pdf.size() + small.size() < bytes) pdf += small;
  return pdf + "%%EOF\n";
}

double Growth(const std::string& small, const std::string& large,
              std::optional<std::string> (*read)(std::string_view)) {
  volatile bool found = false;
  const double small_time = fixture::BestSeconds(kRounds, [&] { found = read(small).has_value(); });
  const double large_time = fixture::BestSeconds(kRounds, [&] { found = read(large).has_value(); });
  std::printf("  %zu bytes: %.2f ms, %zu bytes: %.2f ms\n", small.size(), small_time * 1000,
              large.size(), large_time * 1000);
  return large_time / small_time;
}

}  // namespace
}  // namespace ovra::invoicenumber

int main() {
  using namespace ovra::invoicenumber;
  ovra::fixture::SilenceLog();
  const double layout = Growth(HostileLayout(4 << 20).substr(0, (4 << 20) / 10),
                               HostileLayout(4 << 20), parseInvoiceNumberFromLayoutText);
  const double scan =
      Growth(HostilePdf(2 << 20), HostilePdf(20 << 20), parseInvoiceNumberFromPDFBytes);
  std::printf("invoicenumber.layout_growth %.2f\n", layout);
  std::printf("invoicenumber.scan_growth %.2f\n", scan);
}
