#include <gmock/gmock.h>

#include "base/http/client.h"
#include "base/pdf/pdf.h"
#include "documents/invoicenumber/invoicenumber.h"
#include "services/pdftotext/pdftotext.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/pdf_generator/pdf_generator.h"
#include "testing/pdf_generator/pdf_tools.h"
#include "testing/pdf_to_text/pdf_to_text.h"

namespace ovra::invoicenumber {
namespace {

using ::testing::HasSubstr;

// An invoice as an accounting program lays it out, in a monospaced font.
const std::string kInvoice = standin::LinesToPdf(
    "Skogentreprenør AS                         Faktura\n"
    "Kunde:      Skog AS                        Ordre: 55\n"
    "\n"
    "Faktnr.:    104711\n"
    "Fakt.dato:  01.02.24\n"
    "Forf.dato:  15.02.24\n"
    "\n"
    "Planting 2000 planter                      Sum: 9 000,00");

// A PDF of one page whose content stream is `content`, with a correct cross-reference table.
std::string OnePagePdf(std::string_view content) {
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>",
      Sprintf("<< /Length %d >>\nstream\n%s\nendstream", content.size(), content)};
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += Sprintf("%d 0 obj\n%s\nendobj\n", i + 1, objects[i]);
  }
  const size_t xref = pdf.size();
  pdf += Sprintf("xref\n0 %d\n0000000000 65535 f \n", objects.size() + 1);
  for (size_t offset : offsets) pdf += Sprintf("%010d 00000 n \n", offset);
  return pdf + Sprintf("trailer << /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n",
                       objects.size() + 1, xref);
}

class InvoiceNumberReader : public ::testing::Test {
 protected:
  Result<std::string> Read(std::string_view pdf) {
    return extractInvoiceNumberWithEndpoint(*client_, service_.url(), pdf);
  }

  standin::PdfToTextService service_;
  std::shared_ptr<http::InternetClient> client_ = pdftotext::NewClient();
  fixture::LogCapture log_;
};

TEST_F(InvoiceNumberReader, FromTheLayoutText) {
  EXPECT_EQ(Read(kInvoice).value(), "104711");
  const auto requests = service_.server().Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].url, "/pdf2txt?layout=1");
}

TEST_F(InvoiceNumberReader, FromTheReadingOrderText) {
  service_.SetLayoutText("nothing laid out");
  service_.SetPlainText("Faktura\nFaktnr.:\n\n4711\n");
  EXPECT_EQ(Read(kInvoice).value(), "4711");
  EXPECT_EQ(service_.server().RequestCount(), 2u);

  // A failing layout request only costs that source.
  service_.server().Inject(standin::Fault::WithStatus(503).Once());
  EXPECT_EQ(Read(kInvoice).value(), "4711");
  EXPECT_THAT(log_.Text(), HasSubstr("WARN pdf2txt produced no layout text (pdf2txt answered "
                                     "503), falling back to reading-order text"));
}

TEST_F(InvoiceNumberReader, FromTheFileWhenTheServiceIsDown) {
  service_.Inject(standin::PdfToTextFailure::kDown);
  EXPECT_EQ(Read(kInvoice).value(), "104711");
  EXPECT_THAT(log_.Text(), HasSubstr("falling back to raw PDF text objects"));

  // Compressed, the file's own text cannot be read: the error names the failed request.
  const std::string compressed = pdf::Merge(kInvoice, {}).value();
  EXPECT_THAT(Read(compressed),
              FailsWith("klarte ikke å finne fakturanummeret: failed to send POST request: "));
  service_.ClearFaults();
  // With the service up, the compressed file is read through it.
  EXPECT_EQ(Read(compressed).value(), "104711");
}

TEST_F(InvoiceNumberReader, NoSourceGivesANumber) {
  service_.SetLayoutText("");
  service_.SetPlainText("Faktnr: 1\nFaktnr: 2");
  const auto result = Read(standin::LinesToPdf("Faktura"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "klarte ikke å finne fakturanummeret");

  service_.Inject(standin::PdfToTextFailure::kOversized);
  EXPECT_THAT(Read("%PDF-1.4 junk"),
              FailsWith("klarte ikke å finne fakturanummeret: pdf2txt answered with more than "
                        "4194304 bytes"));
}

// Files built to be slow or misleading get an answer, with the service and without it.
TEST_F(InvoiceNumberReader, HostilePdfsGetAnAnswer) {
  const std::string label = "BT (Faktnr:) Tj 0 -12 Td (4711) Tj ET";
  const std::string parentheses = OnePagePdf("BT " + std::string(10 << 20, '(') + " ET");
  ASSERT_OK(standin::QpdfCheck(OnePagePdf(label)));
  const std::string updated = OnePagePdf(label) + "\n%%EOF\n";
  std::string unended = OnePagePdf(label);
  unended.resize(unended.find("endstream"));

  for (std::string_view pdf :
       {std::string_view(parentheses), std::string_view(updated), std::string_view(unended)}) {
    std::ignore = Read(pdf);  // pdftotext reads them, whatever it makes of them
  }
  EXPECT_EQ(Read(OnePagePdf(label)).value(), "4711");

  service_.Inject(standin::PdfToTextFailure::kDown);
  EXPECT_THAT(Read(parentheses), FailsWith("klarte ikke å finne fakturanummeret"));
  // Incremental updates may hide replaced text: not read.
  EXPECT_THAT(Read(updated), FailsWith("klarte ikke å finne fakturanummeret"));
  // Without the end of its stream, the whole file is read as one.
  EXPECT_EQ(Read(unended).value(), "4711");
}

TEST_F(InvoiceNumberReader, RandomBytesGetAnAnswer) {
  service_.ClearFaults();
  uint32_t seed = 12345;
  for (int round = 0; round < 20; ++round) {
    std::string bytes(2000 + round * 500, '\0');
    for (char& c : bytes) {
      seed = seed * 1103515245 + 12345;
      c = static_cast<char>(seed >> 16);
    }
    if (round % 2 == 0) bytes = "%PDF-1.4\nstream\n(" + bytes;
    const Result<std::string> result = Read(bytes);
    if (!result) EXPECT_THAT(result.error().text(), HasSubstr("klarte ikke"));
  }
}

}  // namespace
}  // namespace ovra::invoicenumber
