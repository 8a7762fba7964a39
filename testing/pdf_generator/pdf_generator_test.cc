/*
 * Drives PdfGenerator through real HTTP requests and judges the answers by status, headers and
 * bytes, and by what qpdf and pdftotext make of the PDF. Requests go out through Post when a whole
 * answer is due, and straight through http::Client when the test expects none. The generator's
 * request log then shows that refused, cut and stalled requests arrived too.
 */
#include "testing/pdf_generator/pdf_generator.h"

#include "base/http/client.h"
#include "testing/check/check.h"
#include "testing/pdf_generator/pdf_tools.h"

namespace ovra::standin {
namespace {

http::Response Post(const PdfGenerator& pdf, std::string body, std::string method = "POST") {
  http::Client client;
  return client.Do({.method = std::move(method), .url = pdf.url(), .body = std::move(body)})
      .value();
}

TEST(PdfGenerator, RendersTheTextOfTheHtmlAsAPdfThatToolsRead) {
  PdfGenerator pdf;
  std::string rows;
  // At 64 lines to a page, 100 rows on lines of their own must spill over, so the PDF has more
  // than one page.
  for (int i = 1; i <= 100; ++i) rows += "<tr><td>Rad " + std::to_string(i) + "</td></tr>";
  const std::string html =
      "<html><head><style>p { color: red }</style></head><body><h1>Arbeidsordre &amp; "
      "kontrakt</h1><p>Grunneier: Ærlig Øvre Ås (nr. 7) \\ ok</p><table>" +
      rows + "</table></body></html>";
  const http::Response answer = Post(pdf, html);
  ASSERT_EQ(answer.status, 200);
  EXPECT_EQ(answer.headers.Get("Content-Type"), "application/pdf");
  ASSERT_TRUE(answer.body.starts_with("%PDF-"));
  EXPECT_FALSE(answer.body.contains("FlateDecode"));
  ASSERT_OK(QpdfCheck(answer.body));

  ASSERT_OK_AND_ASSIGN(const std::string text, PdfToText(answer.body));
  EXPECT_TRUE(text.contains("Arbeidsordre & kontrakt")) << text;
  EXPECT_TRUE(text.contains("Grunneier: Ærlig Øvre Ås (nr. 7) \\ ok")) << text;
  EXPECT_TRUE(text.contains("Rad 100")) << text;  // on the second page
  EXPECT_FALSE(text.contains("color")) << text;
  EXPECT_FALSE(text.contains("<td>")) << text;
  ASSERT_EQ(pdf.server().Requests().size(), 1u);
  EXPECT_EQ(pdf.server().Requests()[0].body, html);
}

TEST(PdfGenerator, RefusesOtherMethodsAndBodiesThatAreNoText) {
  PdfGenerator pdf;
  EXPECT_EQ(Post(pdf, "<p>x</p>", "GET").status, 405);
  EXPECT_EQ(Post(pdf, "").status, 400);
  // 0xFF and 0xFE never occur in UTF-8, so this body is refused although it is not empty.
  EXPECT_EQ(Post(pdf, "<p>\xFF\xFE</p>").status, 400);
  EXPECT_EQ(pdf.server().Requests().size(), 3u);
}

TEST(PdfGenerator, FailsOnDemandAndThenRecovers) {
  struct Case {
    PdfFailure failure;
    int status;
    std::string_view body_start;
  };
  for (const Case& c :
       {Case{PdfFailure::kCreated, 201, "%PDF-"},
        Case{PdfFailure::kRedirect, 302, "<!DOCTYPE html>"},
        Case{PdfFailure::kServerError, 500, "<!DOCTYPE html>"},
        Case{PdfFailure::kBadGateway, 502, "<!DOCTYPE html>"},
        Case{PdfFailure::kNotPdf, 200, "<!DOCTYPE html>"}, Case{PdfFailure::kEmpty, 200, ""}}) {
    // A new generator for each case keeps a fault that was not used up from reaching the next
    // case.
    PdfGenerator pdf;
    pdf.InjectOnce(c.failure);
    const http::Response answer = Post(pdf, "<p>x</p>");
    EXPECT_EQ(answer.status, c.status);
    EXPECT_TRUE(answer.body.starts_with(c.body_start)) << answer.body.substr(0, 40);
    // Any body starts with an empty string, so the check above proves nothing for kEmpty.
    if (c.body_start.empty()) EXPECT_EQ(answer.body, "");
    // The fault was injected once, so the second request must get a PDF again.
    EXPECT_TRUE(Post(pdf, "<p>x</p>").body.starts_with("%PDF-"));
  }
  EXPECT_GT(BadGatewayPage().size(), 5000u);
}

TEST(PdfGenerator, CutsAndStallsTheAnswer) {
  PdfGenerator pdf;
  pdf.InjectOnce(PdfFailure::kCut);
  http::Client client;
  EXPECT_FALSE(client.Do({.method = "POST", .url = pdf.url(), .body = "<p>x</p>"}).has_value());

  pdf.Inject(PdfFailure::kStall);
  // A stall has no end of its own; the deadline of 200 ms makes the client give up.
  CancelContext attempt = Context().WithTimeout(std::chrono::milliseconds(200));
  EXPECT_FALSE(
      client.Do({.method = "POST", .url = pdf.url(), .body = "<p>x</p>", .context = attempt})
          .has_value());
  EXPECT_EQ(pdf.server().Requests().size(), 2u);
}

}  // namespace
}  // namespace ovra::standin
