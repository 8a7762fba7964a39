/*
 * Posts HTML to the configured generator and sorts the outcome into a PDF or one of several
 * Norwegian error texts. The checks run from the outside in: address, transport, status, then the
 * first bytes of the body. Answers that fail the last two are quoted through pdfErrorBody, so raw
 * bytes never reach the error text.
 */
#include "planner/pdf/pdf.h"

#include "base/http/errors.h"
#include "base/text/strings.h"
#include "base/text/utf8.h"
#include "planner/planner/http_client.h"

namespace ovra::planner {
namespace {

constexpr size_t kExcerptChars = 200;

std::string GeneratorAddress(const PlannerState& state) {
  return state.appConfig ? state.appConfig->PdfGenerator : std::string();
}

}  // namespace

Result<std::string> renderPDF(PlannerEnv&, const PlannerStatePtr& state, std::string_view html) {
  const std::string address = state ? GeneratorAddress(*state) : std::string();
  // A null state, a state without appConfig and an empty address all end here. The cause is
  // kInvalidRequest, the same kind as for an address the client rejects, so callers need one test
  // for both.
  if (address.empty()) {
    return Errorf("kunne ikke sette opp kall mot PDF-generator %v: %w", address,
                  Error(http::kInvalidRequest, "no PDF-generator address is configured"));
  }
  Result<http::Response> answer =
      PlannerHttpClient()->Do({.method = "POST", .url = address, .body = std::string(html)});
  if (!answer) {
    const Error& cause = answer.error();
    if (cause.Is(http::kInvalidRequest)) {
      return Errorf("kunne ikke sette opp kall mot PDF-generator %v: %w", address, cause);
    }
    // The answer began but its body broke off. The client does not keep the status of such an
    // answer, so it reads as an unreadable answer.
    if (cause.Is(http::kBodyIncomplete)) {
      return Errorf("kunne ikke lese svar fra PDF-generator: %w", cause);
    }
    return Errorf("kunne ikke nå PDF-generator %v: %w", address, cause);
  }
  // Only 200 will do: a 201 is refused even when its body is a PDF.
  if (answer->status != 200) {
    return Errorf("PDF-generator svarte med uventet status %v: %v", answer->StatusLine(),
                  pdfErrorBody(answer->body));
  }
  if (answer->body.starts_with("%PDF")) return std::move(answer->body);
  return Errorf("PDF-generator svarte med status %v, men returnerte %v byte som ikke er en PDF: %v",
                answer->StatusLine(), answer->body.size(), pdfErrorBody(answer->body));
}

std::string pdfErrorBody(std::string_view body) {
  if (body.empty()) return "(tomt svar)";
  std::string readable = text::ToValidUtf8(body, "");
  for (char& c : readable) {
    // The cast matters where char is signed: the bytes of "ø" would be negative, count as below 32
    // and be blanked.
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  }
  const std::string collapsed = text::Join(text::Fields(readable), " ");
  // The number is the size of the original body, not of what was left after cleaning.
  if (collapsed.empty()) return Sprintf("(%v byte binærdata)", body.size());
  // Counted in characters, so the cut never splits a UTF-8 sequence; exactly 200 characters stay
  // whole.
  if (text::CharCount(collapsed) > kExcerptChars) {
    return std::string(text::FirstChars(collapsed, kExcerptChars)) + "…";
  }
  return collapsed;
}

}  // namespace ovra::planner
