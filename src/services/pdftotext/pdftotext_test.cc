/*
 * Runs the client against a simulated PDF-to-text service and checks the text of both modes, the
 * requests that arrive and the message for each kind of failure. The fixture gives each test its
 * own service, client and small PDF. Failures are injected into the service, and within a test
 * each must be cleared before the next, since all calls there share that one service.
 */
#include "services/pdftotext/pdftotext.h"

#include <gmock/gmock.h>

#include "base/http/client.h"
#include "testing/check/check.h"
#include "testing/pdf_generator/pdf_generator.h"
#include "testing/pdf_to_text/pdf_to_text.h"

namespace ovra::pdftotext {
namespace {

using ::testing::HasSubstr;

class PdfToTextClient : public ::testing::Test {
 protected:
  // Declared before the client, so it is destroyed after it and outlives any connection the client
  // still holds.
  standin::PdfToTextService service_;
  std::shared_ptr<http::InternetClient> client_ = NewClient();
  // Two lines with wide gaps form two columns, which is what makes reading order and layout give
  // different text.
  const std::string pdf_ = standin::LinesToPdf("Faktnr.:    4711\nKunde       Skog AS");
};

TEST_F(PdfToTextClient, ReadsPlainAndLaidOutText) {
  ASSERT_OK_AND_ASSIGN(const std::string plain,
                       extractTextWithPDF2Txt(*client_, service_.url(), pdf_));
  // Reading order takes the columns one after the other; the layout keeps them side by side.
  EXPECT_THAT(plain, HasSubstr("Faktnr.:\nKunde\n"));
  ASSERT_OK_AND_ASSIGN(const std::string layout,
                       extractTextWithPDF2Txt(*client_, service_.url() + "?layout=1", pdf_));
  EXPECT_THAT(layout, HasSubstr("Faktnr.:   4711\nKunde      Skog AS"));

  // The service keeps the requests in the order they came: the plain call first, the laid-out one
  // second.
  const auto requests = service_.server().Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].headers.Get("Content-Type"), "application/pdf");
  EXPECT_EQ(requests[0].body, pdf_);
  EXPECT_EQ(requests[1].url, "/pdf2txt?layout=1");
}

TEST_F(PdfToTextClient, AnswersWhatTheServiceIsTold) {
  service_.SetLayoutText("laid out");
  service_.SetPlainText("plain");
  EXPECT_EQ(extractTextWithPDF2Txt(*client_, service_.url() + "?layout=1", "x").value(),
            "laid out");
  EXPECT_EQ(extractTextWithPDF2Txt(*client_, service_.url(), "x").value(), "plain");
}

TEST_F(PdfToTextClient, ServiceRefusesOtherContentAndUnreadablePdfs) {
  // A bare client is needed here, because extractTextWithPDF2Txt sets the content type itself and
  // could not provoke the 415.
  http::Client plain;
  auto answer = plain.Do({.method = "POST", .url = service_.url(), .body = pdf_});
  ASSERT_OK(answer);
  EXPECT_EQ(answer->status, 415);
  EXPECT_THAT(extractTextWithPDF2Txt(*client_, service_.url(), "no pdf"),
              FailsWith("pdf2txt answered 422"));
}

TEST_F(PdfToTextClient, Failures) {
  service_.Inject(standin::PdfToTextFailure::kServerError);
  EXPECT_THAT(extractTextWithPDF2Txt(*client_, service_.url(), pdf_),
              FailsWith("pdf2txt answered 500"));
  service_.ClearFaults();

  service_.Inject(standin::PdfToTextFailure::kOversized);
  EXPECT_THAT(extractTextWithPDF2Txt(*client_, service_.url(), pdf_),
              FailsWith("pdf2txt answered with more than 4194304 bytes"));
  service_.ClearFaults();

  // Exactly the limit is still read.
  service_.SetPlainText(std::string(kMaxTextBytes, 'x'));
  EXPECT_EQ(extractTextWithPDF2Txt(*client_, service_.url(), pdf_)->size(), kMaxTextBytes);

  service_.Inject(standin::PdfToTextFailure::kDown);
  auto down = extractTextWithPDF2Txt(*client_, service_.url(), pdf_);
  EXPECT_THAT(down, FailsWith("failed to send POST request: "));
  service_.ClearFaults();

  // The answer has begun when it breaks off, so the error is that of an incomplete body and not
  // that of a failed send.
  service_.server().Inject(standin::Fault::CutShort());
  service_.SetPlainText(std::string(10000, 'y'));
  EXPECT_THAT(extractTextWithPDF2Txt(*client_, service_.url(), pdf_),
              FailsWith("failed to read response body: "));
}

TEST_F(PdfToTextClient, GivesUpOnAStalledService) {
  service_.Inject(standin::PdfToTextFailure::kStall);
  // With the 30 seconds of NewClient the test would wait that long; 200 ms reaches the same
  // branch, as a timeout has no message of its own.
  http::Client impatient(http::ClientOptions{.timeout = 200ms});
  EXPECT_THAT(extractTextWithPDF2Txt(impatient, service_.url(), pdf_),
              FailsWith("failed to send POST request: "));
  service_.ClearFaults();
}

}  // namespace
}  // namespace ovra::pdftotext
