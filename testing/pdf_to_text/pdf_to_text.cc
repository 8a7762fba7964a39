/*
 * Answers PDF-to-text requests over a local HTTP server, with texts that a test has set or else
 * with pdftotext's reading of the posted PDF. The constructor routes the path to Convert, which
 * checks method and content type first, then looks for a set text, and runs the tool last. Faults
 * are kept by the server, so ClearFaults leaves the set texts in place.
 */
#include "testing/pdf_to_text/pdf_to_text.h"

#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "testing/pdf_generator/pdf_generator.h"
#include "testing/pdf_generator/pdf_tools.h"

namespace ovra::standin {
namespace {

constexpr size_t kOversizedBytes = (size_t{4} << 20) + 1;

// The media type without its parameters, in lower case.
std::string MediaType(std::string_view content_type) {
  // Without a semicolon, find gives npos and substr takes the whole string. "Application/PDF; a=b"
  // becomes "application/pdf".
  return text::ToLowerAscii(text::TrimSpace(content_type.substr(0, content_type.find(';'))));
}

}  // namespace

std::string InvoicePdf() {
  return standin::LinesToPdf(
      "Skogentreprenør AS                         Faktura\n"
      "\n"
      "Faktnr.:    104711\n"
      "Fakt.dato:  01.02.24\n"
      "Forf.dato:  15.02.24\n");
}

PdfToTextService::PdfToTextService() {
  // The handler uses this object's mutex and texts; server_ is declared after them and so is
  // destroyed first.
  server_.Route("/pdf2txt", [this](const Call& call) { return Convert(call); });
}

void PdfToTextService::Configure(Settings& settings) const { settings.Documents.PdfToText = url(); }

void PdfToTextService::SetLayoutText(std::optional<std::string> text) {
  std::lock_guard lock(mutex_);
  layout_text_ = std::move(text);
}

void PdfToTextService::SetPlainText(std::optional<std::string> text) {
  std::lock_guard lock(mutex_);
  plain_text_ = std::move(text);
}

void PdfToTextService::Inject(PdfToTextFailure failure) {
  switch (failure) {
    case PdfToTextFailure::kServerError:
      server_.Inject(Fault::WithStatus(500, "conversion failed"));
      return;
    case PdfToTextFailure::kOversized:
      server_.Inject(
          Fault::WithResponse(http::TextResponse(200, std::string(kOversizedBytes, 'x'))));
      return;
    case PdfToTextFailure::kStall:
      server_.Inject(Fault::Stall());
      return;
    case PdfToTextFailure::kDown:
      server_.SetDown(true);
      return;
  }
}

void PdfToTextService::ClearFaults() {
  server_.SetDown(false);
  server_.ClearFaults();
}

http::Response PdfToTextService::Convert(const Call& call) {
  if (call.method != "POST") return http::TextResponse(405, "method not allowed");
  if (MediaType(call.headers.Get("Content-Type")) != "application/pdf") {
    return http::TextResponse(415, "expected application/pdf");
  }
  const bool layout = call.QueryParameters().Get("layout") == "1";
  {
    std::lock_guard lock(mutex_);
    // This refers to a guarded member, so the response is built while the lock is held. The lock
    // ends with the block, before pdftotext runs, so conversions do not wait for each other.
    const std::optional<std::string>& told = layout ? layout_text_ : plain_text_;
    // A set but empty text counts as told; only std::nullopt leads on to pdftotext.
    if (told) return http::TextResponse(200, *told);
  }
  Result<std::string> text = standin::PdfToText(call.body, layout);
  if (!text) return http::TextResponse(422, text.error().text());
  return http::TextResponse(200, *std::move(text));
}

}  // namespace ovra::standin
