#include "planner/pdf/pdf.h"

#include <gmock/gmock.h>

#include "base/http/errors.h"
#include "base/text/strings.h"
#include "testing/check/check.h"
#include "testing/pdf_generator/pdf_generator.h"
#include "testing/pdf_generator/pdf_tools.h"

namespace ovra::planner {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Sets nothing but the address; renderPDF reads no other part of the state.
PlannerStatePtr StateWithGenerator(std::string address) {
  auto state = std::make_shared<PlannerState>();
  state->appConfig =
      std::make_shared<const appconfig::Config>(appconfig::Config{.PdfGenerator = address});
  return state;
}

class RenderPdf : public ::testing::Test {
 protected:
  Result<std::string> Render(std::string_view html) {
    return renderPDF(env_, StateWithGenerator(generator_.url()), html);
  }

  PlannerEnv env_{nullptr};
  standin::PdfGenerator generator_;
};

// The "ø" in the text shows that UTF-8 survives the way to the generator and back out of the PDF.
TEST_F(RenderPdf, PostsTheHtmlUnchangedAndAnswersThePdf) {
  const std::string html = "<html><body><h1>Arbeidsordre</h1><p>Plantefelt øst</p></body></html>";
  ASSERT_OK_AND_ASSIGN(const std::string pdf, Render(html));
  ASSERT_OK(standin::QpdfCheck(pdf));
  EXPECT_THAT(standin::PdfToText(pdf).value(), HasSubstr("Plantefelt øst"));

  const auto requests = generator_.server().Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].body, html);
  // The request goes out without a Content-Type, and this pins that down: a client that began to
  // add one would fail here.
  EXPECT_FALSE(requests[0].headers.Has("Content-Type"));
  EXPECT_THAT(requests[0].headers.Get("User-Agent"), StartsWith("OvraPlan/"));
}

TEST_F(RenderPdf, NamesEachBadAnswerWithAnExcerpt) {
  // The whole expected start of the error, with the page's line breaks already collapsed to single
  // blanks as pdfErrorBody does it.
  const std::string short_page_500 =
      "PDF-generator svarte med uventet status 500 Internal Server Error: <!DOCTYPE html> <html> "
      "<head><title>500 Internal Server Error</title></head>";
  struct Case {
    standin::PdfFailure failure;
    std::string starts;
  };
  // The cases cover each branch after the address check except an unreachable server. kCreated
  // carries a PDF body and must still fail on its status; kCut breaks off the body and must read
  // as an unreadable answer, not as an unreachable generator.
  const Case cases[] = {
      {standin::PdfFailure::kCreated,
       "PDF-generator svarte med uventet status 201 Created: %PDF-1.4"},
      {standin::PdfFailure::kRedirect,
       "PDF-generator svarte med uventet status 302 Found: <!DOCTYPE"},
      {standin::PdfFailure::kServerError, short_page_500},
      {standin::PdfFailure::kNotPdf, "PDF-generator svarte med status 200 OK, men returnerte "},
      {standin::PdfFailure::kEmpty,
       "PDF-generator svarte med status 200 OK, men returnerte 0 byte som ikke er en PDF: "
       "(tomt svar)"},
      {standin::PdfFailure::kCut, "kunne ikke lese svar fra PDF-generator: "},
  };
  for (const Case& c : cases) {
    generator_.InjectOnce(c.failure);
    const Result<std::string> pdf = Render("<p>x</p>");
    ASSERT_FALSE(pdf.has_value());
    EXPECT_THAT(pdf.error().text(), StartsWith(c.starts));
  }
  // The table checks the start of the kNotPdf text only up to the byte count; this looks at the
  // excerpt behind it.
  generator_.InjectOnce(standin::PdfFailure::kNotPdf);
  EXPECT_THAT(Render("<p>x</p>").error().text(),
              HasSubstr("byte som ikke er en PDF: <!DOCTYPE html> <html>"));
}

TEST_F(RenderPdf, ALongErrorPageIsCollapsedAndCut) {
  generator_.InjectOnce(standin::PdfFailure::kBadGateway);
  const std::string page = standin::BadGatewayPage();
  std::string flat;
  // Rebuilds the expected excerpt by hand rather than through pdfErrorBody, so that a mistake
  // there cannot hide itself.
  for (char c : page) flat += static_cast<unsigned char>(c) < 32 ? ' ' : c;
  // substr counts bytes while pdfErrorBody counts characters; the two agree as long as the start
  // of the page is ASCII.
  const std::string excerpt = text::Join(text::Fields(flat), " ").substr(0, 200) + "…";

  const Result<std::string> pdf = Render("<p>x</p>");
  ASSERT_FALSE(pdf.has_value());
  EXPECT_EQ(pdf.error().text(),
            "PDF-generator svarte med uventet status 502 Bad Gateway: " + excerpt);
}

TEST(RenderPdfAddress, AMissingOrUnreachableGeneratorFailsWithItsText) {
  PlannerEnv env{nullptr};
  // The first state has no appConfig at all, the second has one with an empty address. Both give
  // the same text, with nothing between "PDF-generator" and the colon.
  EXPECT_THAT(renderPDF(env, std::make_shared<PlannerState>(), "<p>x</p>"),
              FailsWith("kunne ikke sette opp kall mot PDF-generator : "));
  EXPECT_THAT(renderPDF(env, StateWithGenerator(""), "<p>x</p>"),
              FailsWith("kunne ikke sette opp kall mot PDF-generator : "));

  // The server is destroyed at the end of the block, which leaves an address that is well formed
  // but where nothing listens any more.
  std::string address;
  {
    standin::HttpServer gone;
    address = gone.url() + "/pdf";
  }
  const Result<std::string> pdf = renderPDF(env, StateWithGenerator(address), "<p>x</p>");
  ASSERT_FALSE(pdf.has_value());
  EXPECT_THAT(pdf.error().text(), StartsWith("kunne ikke nå PDF-generator " + address + ": "));
  // The transport's kind must still be found through the Norwegian wrapping, since callers test
  // for it.
  EXPECT_TRUE(pdf.error().Is(http::kConnectionFailure));
}

TEST(PdfErrorBody, MakesAShortReadableText) {
  EXPECT_EQ(pdfErrorBody(""), "(tomt svar)");
  // Two control characters, two bytes that are invalid UTF-8, a line feed and a tab: nothing
  // readable is left, and all 6 original bytes are counted.
  EXPECT_EQ(pdfErrorBody("\x01\x02\xFF\xFE\n\t"), "(6 byte binærdata)");
  // The lone \xC3 is dropped, and the blanks on both sides of it then collapse into one.
  EXPECT_EQ(pdfErrorBody("  Feil\r\n\tved \xC3 rendering  "), "Feil ved rendering");
  const std::string long_text(250, 'x');
  EXPECT_EQ(pdfErrorBody(long_text), std::string(200, 'x') + "…");
  // 201 letters of two bytes each make 402 bytes; the cut at 200 characters keeps 400 bytes.
  std::string letters;
  for (int i = 0; i < 201; ++i) letters += "ø";
  EXPECT_EQ(pdfErrorBody(letters), letters.substr(0, 400) + "…");
  EXPECT_EQ(pdfErrorBody(std::string(200, 'y')), std::string(200, 'y'));
}

TEST(PdfAnswer, OnlyABodyThatBeginsWithTheMarkerIsAPdf) {
  standin::HttpServer server;
  // Neither route sets a status, so both answers rest on the default and differ only in the case
  // of the marker. "%pdf-1.4 lower" is 14 bytes long, the number in the error.
  server.Route("POST /lower", http::Response{.body = "%pdf-1.4 lower"});
  server.Route("POST /upper", http::Response{.body = "%PDF-9 anything"});
  PlannerEnv env{nullptr};
  EXPECT_THAT(renderPDF(env, StateWithGenerator(server.url() + "/lower"), "<p>x</p>"),
              FailsWith("returnerte 14 byte som ikke er en PDF: %pdf-1.4 lower"));
  EXPECT_EQ(renderPDF(env, StateWithGenerator(server.url() + "/upper"), "<p>x</p>").value(),
            "%PDF-9 anything");
}

}  // namespace
}  // namespace ovra::planner
