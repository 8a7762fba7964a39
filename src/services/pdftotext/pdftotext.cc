/*
 * Sends a PDF as the body of a single POST and hands back the answer's body as text, giving each
 * way the exchange can fail its own message. The client is passed in, so a caller may bring one
 * with another time limit than NewClient sets.
 */
#include "services/pdftotext/pdftotext.h"

#include "base/http/client.h"
#include "base/http/errors.h"

namespace ovra::pdftotext {

std::shared_ptr<http::InternetClient> NewClient() {
  return std::make_shared<http::Client>(http::ClientOptions{.timeout = 30s});
}

Result<std::string> extractTextWithPDF2Txt(http::InternetClient& client, std::string_view url,
                                           std::string_view pdf) {
  http::Request request{.method = "POST", .url = std::string(url), .body = std::string(pdf)};
  request.headers.Set("Content-Type", "application/pdf");
  request.transfer.max_response_bytes = kMaxTextBytes;
  Result<http::Response> response = client.Do(std::move(request));
  if (!response) {
    const Error& error = response.error();
    // The two special kinds must be tested before the general case, which would otherwise report
    // an oversized or incomplete body as a failure to send.
    if (error.Is(http::kBodyTooLarge)) {
      return Errorf("pdf2txt answered with more than %d bytes", kMaxTextBytes);
    }
    if (error.Is(http::kBodyIncomplete)) return Errorf("failed to read response body: %w", error);
    return Errorf("failed to send POST request: %w", error);
  }
  if (response->status < 200 || response->status > 299) {
    return Errorf("pdf2txt answered %d", response->status);
  }
  return std::move(response->body);
}

}  // namespace ovra::pdftotext
