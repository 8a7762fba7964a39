/*
 * Finds the invoice number by trying three sources in turn, the service's layout text, its
 * reading-order text and the file's own bytes, and stops at the first that gives one.
 */
#include "base/log/log.h"
#include "documents/invoicenumber/invoicenumber.h"
#include "documents/invoicenumber/raw_pdf.h"
#include "services/pdftotext/pdftotext.h"

namespace ovra::invoicenumber {

Result<std::string> extractInvoiceNumberWithEndpoint(http::InternetClient& client,
                                                     std::string_view url, std::string_view pdf) {
  const std::string base(url);
  if (Result<std::string> layout =
          pdftotext::extractTextWithPDF2Txt(client, base + "?layout=1", pdf);
      !layout) {
    log::Warnf("pdf2txt produced no layout text (%v), falling back to reading-order text",
               layout.error());
  } else if (auto number = parseInvoiceNumberFromLayoutText(*layout)) {
    return *std::move(number);
  }

  Result<std::string> plain = pdftotext::extractTextWithPDF2Txt(client, base, pdf);
  if (!plain) {
    log::Warnf("pdf2txt produced no usable text (%v), falling back to raw PDF text objects",
               plain.error());
  } else if (Result<std::string> number = extractInvoiceNumberFromText(*plain)) {
    // Only a found number returns here; the error of a text without one is dropped and the raw
    // bytes are tried.
    return number;
  }

  if (auto number = parseInvoiceNumberFromPDFBytes(pdf)) return *std::move(number);
  // Wraps the error of the second request; that of the first is only logged.
  if (!plain) return Errorf("klarte ikke å finne fakturanummeret: %w", plain.error());
  return Errorf("klarte ikke å finne fakturanummeret");
}

}  // namespace ovra::invoicenumber
