#include <gmock/gmock.h>

#include "base/http/client.h"
#include "base/pdf/pdf.h"
#include "documents/invoicenumber/invoicenumber.h"
#include "services/pdftotext/pdftotext.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/pdf_generator/pdf_generator.h"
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

class InvoiceNumberReader : public ::testing::Test {
 protected:
  Result<std::string> Read(std::string_view pdf) {
    return extractInvoiceNumberWithEndpoint(*client_, service_.url(), pdf);
  }

  standin::PdfToText service_;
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
