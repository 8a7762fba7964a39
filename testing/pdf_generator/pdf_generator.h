// A stand-in for the PDF-generator service: a POST of HTML at any path answers 200
// "application/pdf" with a real PDF of the HTML's text (tags dropped, one monospaced font, no
// compression), which `qpdf --check` passes and pdftotext reads. Any other method answers 405, an
// empty body or one that is not UTF-8 400. It keeps every request and checks no header.
//
//   standin::PdfGenerator pdf;
//   ScopedSettings settings([&](Settings& s) { pdf.Configure(s); });
//   pdf.Inject(standin::PdfFailure::kBadGateway);
//   ... renderPDF(...) fails ...
//   pdf.server().Requests()[0].body  // the HTML that was sent
#pragma once

#include <string>
#include <string_view>

#include "base/settings/settings.h"
#include "testing/http/server.h"

namespace ovra::standin {

// The ways in which the service goes wrong on demand.
enum class PdfFailure {
  kCreated,      // 201 with a PDF, a status the callers do not take
  kRedirect,     // 302 without a Location, with a short HTML page
  kServerError,  // 500 with a short HTML page
  kBadGateway,   // 502 with an HTML page of about 5,000 characters, over many lines
  kNotPdf,       // 200 with an HTML error page
  kEmpty,        // 200 with nothing in it
  kStall,        // no answer until ReleaseStalled() or ClearFaults()
  kCut,          // the connection closes with half the PDF sent
};

// The fault that stands for `failure`, to be narrowed with Once() or Times() and injected.
Fault PdfFault(PdfFailure failure);

// The HTML page that PdfFault(kBadGateway) answers.
std::string BadGatewayPage();

// Threads may share it.
class PdfGenerator {
 public:
  PdfGenerator();

  // Points both generator addresses of the settings here.
  void Configure(Settings& settings) const;

  std::string url() const { return server_.url() + "/generate-pdf"; }
  HttpServer& server() { return server_; }

  // Every request fails so until ClearFaults().
  void Inject(PdfFailure failure) { server_.Inject(PdfFault(failure)); }
  void InjectOnce(PdfFailure failure) { server_.Inject(PdfFault(failure).Once()); }
  void ClearFaults() { server_.ClearFaults(); }

 private:
  HttpServer server_;
};

// The text of an HTML document as the stand-in lays it out: tags dropped, entities read, blocks on
// lines of their own, white space collapsed, lines wrapped at 85 characters.
std::string HtmlToLines(std::string_view html);

// A PDF of these lines, 64 to a page, in Courier. Characters outside Windows-1252 become "?".
std::string LinesToPdf(std::string_view lines);

}  // namespace ovra::standin
