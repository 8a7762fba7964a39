// A stand-in for the PDF-to-text service: a POST of "application/pdf" to "/pdf2txt" answers 200
// with what Debian's pdftotext reads from the PDF, laid out as its option -layout does when the
// query is "?layout=1", in reading order otherwise. Another content type answers 415, a PDF that
// pdftotext cannot read 422. A test may tell it the texts to answer instead, and make it fail.
//
//   standin::PdfToTextService service;
//   ScopedSettings settings([&](Settings& s) { service.Configure(s); });
//   service.SetLayoutText("Faktnr.:    123456\n...");
//   service.Inject(standin::PdfToTextFailure::kOversized);
#pragma once

#include <optional>
#include <string>

#include "base/settings/settings.h"
#include "testing/http/server.h"

namespace ovra::standin {

enum class PdfToTextFailure {
  kServerError,  // 500 with a short text
  kOversized,    // 200 with 4 MiB and one byte of text, one more than callers read
  kStall,        // no answer until ReleaseStalled() or ClearFaults(): past any caller's limit
  kDown,         // connections refused
};

// A contractor's invoice of one page, laid out as accounting programs do, with the number 104711 in
// the documented header (the number's row above the invoice date's and the due date's).
std::string InvoicePdf();

// Threads may share it.
class PdfToTextService {
 public:
  PdfToTextService();

  // Points documents.pdfToText here.
  void Configure(Settings& settings) const;

  std::string url() const { return server_.url() + "/pdf2txt"; }
  HttpServer& server() { return server_; }

  // Answered in place of pdftotext's reading until cleared with std::nullopt.
  void SetLayoutText(std::optional<std::string> text);
  void SetPlainText(std::optional<std::string> text);

  // Every request fails so until ClearFaults().
  void Inject(PdfToTextFailure failure);
  void ClearFaults();

 private:
  http::Response Convert(const Call& call);

  mutable std::mutex mutex_;
  std::optional<std::string> layout_text_;
  std::optional<std::string> plain_text_;
  HttpServer server_;
};

}  // namespace ovra::standin
