#include "documents/invoicenumber/raw_pdf.h"

#include <gmock/gmock.h>

#include "base/format/format.h"
#include "base/pdf/pdf.h"
#include "testing/check/log_capture.h"
#include "testing/pdf_generator/pdf_generator.h"

namespace ovra::invoicenumber {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::string Stream(std::string_view content) {
  return "1 0 obj << /Length 9 >>\nstream\n" + std::string(content) + "\nendstream\nendobj\n";
}

std::string Pdf(std::string_view body) {
  return "%PDF-1.4\n" + std::string(body) + "trailer << >>\n%%EOF\n";
}

TEST(RawPdf, LabelAndNumberShownWithTj) {
  const std::string invoice = Pdf(Stream("BT (Faktnr:) Tj 0 -12 Td (4711) Tj ET"));
  EXPECT_EQ(parseInvoiceNumberFromPDFBytes(invoice), "4711");
  EXPECT_THAT(pdfTextObjectGroups(invoice), ElementsAre(ElementsAre("Faktnr:", "4711")));

  // A real invoice, written uncompressed, and the same once its streams are compressed.
  const std::string generated = standin::LinesToPdf("Faktura\nFaktnr.: 20240017\nSum: 100,-");
  EXPECT_EQ(parseInvoiceNumberFromPDFBytes(generated), "20240017");
  const std::string compressed = pdf::Merge(generated, {}).value();
  EXPECT_THAT(compressed, HasSubstr("/FlateDecode"));
  EXPECT_EQ(parseInvoiceNumberFromPDFBytes(compressed), std::nullopt);
}

TEST(RawPdf, Strings) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {Pdf(Stream(R"((Faktnr \(kopi\): 12) Tj)")), "12"},
      {Pdf(Stream("(Faktnr: 12) TJ")), std::nullopt},
      {Pdf(Stream("(Faktnr: 12) Tjx")), std::nullopt},
      {Pdf(Stream("(Faktnr: 12)Tj")), "12"},
      {Pdf(Stream("(Faktnr: \\0611) Tj")), "11"},
      {Pdf(Stream("(Faktnr: (1)2) Tj")), std::nullopt},  // nested: "Faktnr: (1)2"
      {Pdf(Stream("(Faktnr:\\\n 3) Tj")), "3"},
      {Pdf(Stream("(123456) Tj (123456) Tj")), "123456"},
      {Pdf(Stream("(123456) Tj") + Stream("(654321) Tj")), std::nullopt},
      // A label in one stream rules out the six-digit rule in all.
      {Pdf(Stream("(Faktnr) Tj") + Stream("(123456) Tj")), std::nullopt},
      {Pdf(Stream("(Faktnr:) Tj (4711) Tj") + "%%EOF\n" + Stream("(x) Tj")), std::nullopt},
      // Without the keyword "stream" the whole file is one body.
      {"(Faktnr: 8) Tj", "8"},
      // "stream" followed by a blank before its line feed starts no body, so the whole file is.
      {"stream \n(Faktnr: 8) Tj\nendstream", "8"},
  };
  for (const auto& [pdf, expected] : cases) {
    EXPECT_EQ(parseInvoiceNumberFromPDFBytes(pdf), expected) << pdf;
  }
}

TEST(RawPdf, StreamBodies) {
  EXPECT_THAT(pdfStreamBodies("stream\r\nA\nendstream stream\rB endstream"),
              ElementsAre("A\n", "B "));
  EXPECT_THAT(pdfStreamBodies("xstream\nA endstream"), ElementsAre());
  EXPECT_THAT(pdfStreamBodies("stream\nA xendstream B endstream"), ElementsAre("A xendstream B "));
  EXPECT_THAT(pdfStreamBodies("stream\nA B"), ElementsAre());
  EXPECT_THAT(pdfStreamBodies("stream"), ElementsAre());
}

TEST(RawPdf, LiteralStringLimits) {
  const auto at = [](size_t close) { return "(" + std::string(close - 1, 'a') + ")"; };
  const LiteralString reach = scanPDFLiteralString(at(1024), 0);
  EXPECT_TRUE(reach.complete);
  EXPECT_EQ(reach.scanned, 1025u);
  EXPECT_EQ(reach.end, 1025u);
  const LiteralString beyond = scanPDFLiteralString(at(1025), 0);
  EXPECT_FALSE(beyond.complete);
  EXPECT_EQ(beyond.scanned, 1025u);

  // Unfinished strings are skipped, and scanning goes on after their "(".
  EXPECT_EQ(parseInvoiceNumberFromPDFBytes("(" + at(1025) + " (Faktnr: 5) Tj"), "5");
  EXPECT_EQ(parseInvoiceNumberFromPDFBytes("(Faktnr: 5) Tj (unfinished"), "5");
  const LiteralString cut = scanPDFLiteralString("(ab\\", 0);
  EXPECT_FALSE(cut.complete);
  EXPECT_EQ(cut.scanned, 4u);
}

// Valid PDFs built to be slow: each answers, within a budget of string scanning.
TEST(RawPdf, HostileFiles) {
  fixture::LogCapture log;
  const std::string parentheses(10 << 20, '(');
  EXPECT_EQ(parseInvoiceNumberFromPDFBytes(Pdf(Stream(parentheses))), std::nullopt);
  EXPECT_THAT(log.Text(), HasSubstr("giving up on raw PDF text extraction after scanning"));

  // A stream without its end: no body is found, so the whole file is read as one.
  const std::string unended = "%PDF-1.4\n1 0 obj << >>\nstream\n(Faktnr: 9) Tj\n";
  EXPECT_EQ(parseInvoiceNumberFromPDFBytes(unended), "9");
}

// A stream of parenthesis noise spends its own budget only: the stream after it is still read.
TEST(RawPdf, ANoisyStreamEndsOnlyItsOwnScanning) {
  fixture::LogCapture log;
  const std::string noise(100 << 10, '(');
  const std::string padding = "%" + std::string(100 << 10, ' ') + "\n";
  EXPECT_EQ(
      parseInvoiceNumberFromPDFBytes(Pdf(Stream(noise) + padding + Stream("(Faktnr: 77) Tj"))),
      "77");
  // The warning names the noisy body's budget (its length with the end of line, times 16).
  EXPECT_THAT(log.Text(), HasSubstr(Sprintf("after scanning %d bytes", 16 * (noise.size() + 1))));
}

// In a small file too, where the file's budget is no larger than one stream's least budget.
TEST(RawPdf, ANoisyStreamOfASmallFileEndsOnlyItsOwnScanning) {
  const std::string noise(2000, '(');
  EXPECT_EQ(parseInvoiceNumberFromPDFBytes(Pdf(Stream(noise) + Stream("(Faktnr: 77) Tj"))), "77");
}

// Many small streams of parentheses each had a budget of their own of at least 1 MiB, so that the
// whole scan cost hundreds of times the file. The file now has a budget as well.
TEST(RawPdf, ManySmallNoisyStreamsShareOneBudget) {
  std::string noise;
  for (int i = 0; i < 3000; ++i) noise += Stream(std::string(200, '('));
  const std::string label = Stream("(Faktnr: 77) Tj");
  EXPECT_EQ(parseInvoiceNumberFromPDFBytes(Pdf(noise.substr(0, 40 * noise.size() / 3000) + label)),
            "77");

  fixture::LogCapture log;
  EXPECT_EQ(parseInvoiceNumberFromPDFBytes(Pdf(noise + label)), std::nullopt);
  EXPECT_THAT(log.Text(), HasSubstr("giving up on raw PDF text extraction"));
}

}  // namespace
}  // namespace ovra::invoicenumber
