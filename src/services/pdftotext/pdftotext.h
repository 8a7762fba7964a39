// The client of the PDF-to-text service, which turns an uploaded PDF into plain text: laid out as
// on the page (the URL with "?layout=1") or in reading order (the URL alone). The service is asked
// directly, not through the caching proxy. Threads may share the client.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/http/internet_client.h"

namespace ovra::pdftotext {

// Longer answers are refused, so that a runaway conversion cannot fill the memory.
inline constexpr int64_t kMaxTextBytes = 4'194'304;

// The platform's plain client, with a limit of 30 seconds on each exchange.
std::shared_ptr<http::InternetClient> NewClient();

// POSTs the PDF to `url` and answers the text. Fails with "failed to send POST request: %w",
// "pdf2txt answered %d" for a status outside 200 to 299, "failed to read response body: %w", or
// "pdf2txt answered with more than 4194304 bytes".
Result<std::string> extractTextWithPDF2Txt(http::InternetClient& client, std::string_view url,
                                           std::string_view pdf);

}  // namespace ovra::pdftotext
