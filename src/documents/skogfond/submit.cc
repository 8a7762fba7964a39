// The submission of an application to the forest-fund relay, and the reading of its answer.
#include "base/file/environment.h"
#include "base/file/file.h"
#include "base/file/path.h"
#include "base/http/client.h"
#include "base/http/errors.h"
#include "base/log/log.h"
#include "base/text/oqstring.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/text/utf8.h"
#include "base/value/json.h"
#include "documents/skogfond/request.h"
#include "org/companies/registry.h"

namespace ovra::skogfond {
namespace {

// The limit covers one whole exchange with the relay, as Post() makes a single attempt and never
// repeats a submission by itself.
constexpr Duration kRelayTimeout = 120s;
constexpr size_t kShownBodyChars = 500;
constexpr std::string_view kFailed = "Innsending feilet";
constexpr std::string_view kTechnical = ": Skogfond svarte med en teknisk feil. Prøv igjen senere.";

// Keeps a copy of what was sent or answered for support, readable by the user alone. A failure
// is only logged.
void KeepTemporaryFile(std::string_view kind, std::string_view data) {
  // WriteFileIfAbsent() answers false when the name is in use, and then a new random name is
  // tried, five in all. An error ends the loop at once.
  for (int attempt = 0; attempt < 5; ++attempt) {
    const std::string path =
        file::JoinPath(file::SystemTempDir(),
                       Sprintf("sf-request-%s-%s.json", kind, text::RandStringWithCharset(12)));
    const Result<bool> created = file::WriteFileIfAbsent(path, data, file::Access::kOwnerOnly);
    if (!created) return log::Errorf("Unable to create temporary file: %v", created.error());
    if (*created) return log::Infof("Temporary file created: %s\n", path);
  }
  log::Error("Unable to create temporary file: every name was taken");
}

// Any HTTP status that arrives counts as a result here, a 400 or 503 included; only a failed
// exchange becomes an error. Callers therefore still have to ask ServerAcceptedResponse().
Result<SkogfondGeneric> Post(std::string_view orgnr, std::string body, std::string_view base_url,
                             std::string_view token) {
  http::Request request{
      .method = "POST",
      .url = Sprintf("%s/skogfond/%s", base_url, orgnr),
      .headers = {{"Content-Type", std::string(http::kJsonContentType)}, {"BearerSource", "oq"}},
      .body = std::move(body)};
  request.headers.SetBearerToken(token);
  // Copied because the request is moved into Do() below, while the log line still needs the
  // address.
  const std::string url = request.url;
  Result<http::Response> response = http::Client({.timeout = kRelayTimeout}).Do(std::move(request));
  if (!response && response.error().Is(http::kBodyIncomplete)) {
    log::Errorf("Unable to read response body of SF request: %v", response.error());
    return Errorf("unable to read response body of SF request: %v", response.error());
  }
  if (!response) {
    log::Errorf("Unable to perform sf request: %v", response.error());
    return Errorf("unable to perform sf request: %v", response.error());
  }
  KeepTemporaryFile("response", response->body);
  // The fund's answer may echo the application, with the owner's name and account: the line gives
  // its size, and the file kept above holds it for support.
  log::Debugf("Skogfond request %v %v returned status code %v and response body '%d bytes'", "POST",
              url, response->status, response->body.size());
  // The body is moved out here, so the kept copy and the logged size have to come before this
  // step.
  return SkogfondGeneric{.ResponseStatusCode = response->status,
                         .ResponseBody = std::move(response->body)};
}

Status CheckOrganisation(std::string_view orgnr) {
  if (companies::HasSkogfond(orgnr)) return {};
  return Errorf("organization %s is not configured for skogfond", orgnr);
}

}  // namespace

// The organisation is checked first, so nothing is written to disk or sent for one that is not
// configured.
Result<SkogfondGeneric> DoPerformRequest(const SkogfondRequest& request, std::string_view base_url,
                                         std::string_view token) {
  RETURN_IF_ERROR(CheckOrganisation(request.Orgnr));
  ASSIGN_OR_RETURN(std::string body, ToJson(request));
  // Kept before Post() takes the body over, so the copy is attempted even when the exchange then
  // fails.
  KeepTemporaryFile("request", body);
  return Post(request.Orgnr, std::move(body), base_url, token);
}

// Unlike the overload above, this one keeps no copy of the request; the answer is still kept by
// Post().
Result<SkogfondGeneric> DoPerformRequest(const SkogfondGeneric& request, std::string_view base_url,
                                         std::string_view token) {
  RETURN_IF_ERROR(CheckOrganisation(request.Orgnr));
  // Only these three fields are carried over, so a status or body that the record holds from an
  // earlier answer is not sent along.
  const SkogfondGeneric sent{
      .Orgnr = request.Orgnr, .LeveranseID = request.LeveranseID, .Skogeier = request.Skogeier};
  ASSIGN_OR_RETURN(std::string body, ToJson(sent));
  return Post(request.Orgnr, std::move(body), base_url, token);
}

bool ServerAcceptedResponse(const SkogfondGeneric& answer) {
  return answer.ResponseStatusCode >= 200 && answer.ResponseStatusCode <= 299;
}

// The body is cut at every double quote instead of being parsed, so this works on text that is not
// valid JSON. {"a":"FEIL: x"} gives the pieces {, a, :, FEIL: x and }, of which one is kept.
std::vector<std::string> PersistErrors(const SkogfondGeneric& answer) {
  std::vector<std::string> errors;
  for (std::string& piece : text::Split(answer.ResponseBody, "\"")) {
    if (piece.contains("FEIL:")) errors.push_back(text::ToValidUtf8(piece));
  }
  return errors;
}

// The order of the tests decides the text. A null answer means that there is no status or body to
// report, and a status of 0 or less leaves the HTTP number out.
std::string UserFacingFailureMessage(const SkogfondGeneric* answer) {
  if (answer == nullptr) return std::string(kFailed) + std::string(kTechnical);
  const std::string prefix = answer->ResponseStatusCode <= 0
                                 ? std::string(kFailed)
                                 : Sprintf("%s (HTTP %d)", kFailed, answer->ResponseStatusCode);
  const std::string body = text::CollapseSpace(text::ToValidUtf8(answer->ResponseBody));
  if (body.empty()) return prefix + std::string(kTechnical);
  // This and the next text are tested before the 5xx rule, so a 502 with this body keeps its
  // specific explanation instead of the general technical one.
  if (body == "Upstream error") return prefix + ": Skogfond svarte ikke. Prøv igjen senere.";
  if (body == "Skogfond auth failed") {
    return prefix +
           ": Innlogging mot Skogfond via Maskinporten feilet. Maskinporten kan være midlertidig "
           "utilgjengelig. Prøv igjen senere.";
  }
  if (answer->ResponseStatusCode >= 500) return prefix + std::string(kTechnical);
  // The errors are read from the untouched body, and their message leaves out the HTTP number. A
  // 5xx answer has already returned, so its errors are not listed.
  if (const std::vector<std::string> errors = PersistErrors(*answer); !errors.empty()) {
    return std::string(kFailed) + ": " + text::Join(errors, "\n");
  }
  // The lower-case copy serves the HTML test alone; the text shown below keeps its own case.
  const std::string lower = text::ToLowerAscii(body);
  if (lower.contains("<!doctype html") || lower.contains("<html")) {
    return prefix + std::string(kTechnical);
  }
  // The sizes differ only when something was cut off, and only then does the ellipsis follow.
  const std::string_view shown = text::FirstChars(body, kShownBodyChars);
  return prefix + ": " + std::string(shown) + (shown.size() < body.size() ? "…" : "");
}

}  // namespace ovra::skogfond
