// Rendering of a report: its JSON through the Mustache template, the static sections pasted in,
// and the page through the PDF generator.
#include <utility>

#include "base/error/kinds.h"
#include "base/http/client.h"
#include "base/http/errors.h"
#include "base/localconfig/localconfig.h"
#include "base/log/failure.h"
#include "base/log/log.h"
#include "base/mustache/mustache.h"
#include "base/text/strings.h"
#include "base/text/utf8.h"
#include "base/value/json.h"
#include "documents/reports/builder.h"

namespace ovra::reports {
namespace {

constexpr Duration kRenderTimeout = 60s;

// A developer's configuration server first, then the web through the caller's client, whose
// caching proxy keeps templates under the collection "reportgenerator".
Result<std::string> LoadTemplate(std::string_view url, http::InternetClient& client) {
  if (url.contains("rapporter/")) {
    if (auto local = localconfig::FetchByPathSegment(url, "rapporter", "rapporter file")) {
      return *std::move(local);
    }
  }
  if (auto local = localconfig::FetchByURLReplacement(url, "template")) {
    log::Info("Reading template from local config server");
    return *std::move(local);
  }
  http::Request request{.url = std::string(url),
                        .headers = {{"cacheKey", std::string(url)},
                                    {"collectionMode", "WebThenCache"},
                                    {"collection", "reportgenerator"}}};
  log::Debug("loadTemplateFromUrl: -do request");
  const std::string printed = request.String();
  ASSIGN_OR_RETURN(http::Response response, client.Do(std::move(request)));
  if (response.status >= 300) {
    return Errorf("unable to load template, server returned status code %v %v", response.status,
                  printed);
  }
  return std::move(response.body);
}

// Pastes each static section's HTML in place of the first occurrence of its key. A section that
// cannot be loaded leaves its key.
void PasteStaticSections(const Report& report, http::InternetClient& client, std::string& page) {
  for (const std::shared_ptr<ReportSection>& section : report.Sections) {
    if (section == nullptr || section->StaticHtml == nullptr) continue;
    const ReportStaticHtmlSection& html = *section->StaticHtml;
    Result<std::string> loaded = LoadTemplate(html.Url, client);
    if (!loaded) {
      log::Errorf("Unable to load static html section %v: %v", html.Url, loaded.error());
      continue;
    }
    const size_t at = page.find(html.PlaceholderKey);
    if (at == std::string::npos) continue;
    page.replace(at, html.PlaceholderKey.size(), text::ToValidUtf8(*loaded));
  }
}

}  // namespace

Result<std::string> ReportBuilder::RenderToHtmlWithInternetClient(
    std::string_view template_url, http::InternetClient& client) const {
  log::Infof("RenderToHtmlWithInternetClient: '%v'", template_url);
  ASSIGN_OR_RETURN(const std::string json, ToJson(report_, {.escape_html = false}));
  // The report holds the order's people, so the debug line gives its size alone.
  log::Debugf("rendering %v", Sprintf("(%d bytes)", json.size()));
  ASSIGN_OR_RETURN(const Value context, ParseJson(json));

  ASSIGN_OR_RETURN(const std::string source, LoadTemplate(template_url, client));
  ASSIGN_OR_RETURN(const mustache::Template parsed,
                   mustache::Template::Parse(text::ToValidUtf8(source)));
  ASSIGN_OR_RETURN(std::string page, parsed.Render(context, mustache::Mode::kEscapeHtml));
  PasteStaticSections(report_, client, page);

  log::Infof("RenderToHtmlWithInternetClient: -done generated %v characters", page.size());
  return page;
}

Result<std::string> ReportBuilder::RenderToPdfWithInternetClient(
    std::string_view template_url, http::InternetClient& client) const {
  if (pdf_generator_url_.empty()) {
    return Errorf("ReportBuilder has no PDF generator URL; pass one to NewReportBuilder");
  }
  log::Infof("RenderToPdfWithInternetClient: '%v' -> '%v'", template_url, pdf_generator_url_);
  Result<std::string> html = RenderToHtmlWithInternetClient(template_url, client);
  if (!html) return log::Failure(html.error(), "RenderToHtmlWithInternetClient failed");

  // Only this header: the page must reach the generator as it is, and no proxy may keep it.
  http::Request request{.method = "POST",
                        .url = pdf_generator_url_,
                        .headers = {{"collectionMode", "WebNoCache"}},
                        .body = *std::move(html)};
  const std::string printed = request.String();
  http::Client generator({.timeout = kRenderTimeout});
  Result<http::Response> response = generator.Do(std::move(request));
  if (!response && response.error().Is(http::kBodyIncomplete)) {
    return log::Failure(response.error(), "RenderToPdfWithInternetClient ReadClose failed");
  }
  if (!response) {
    return log::Failure(response.error(), "RenderToPdfWithInternetClient internetClient.Do failed");
  }
  if (response->status >= 300) {
    return log::Failure(Errorf("unable to create PDF, server returned status code %v %v",
                               response->status, printed),
                        "RenderToPdfWithInternetClient internetClient.Do failed");
  }
  // A body is all that is asked of the answer, but an empty one is no document: taken as the PDF,
  // it would be filed and mailed as one, and a form closed on it.
  if (response->body.empty()) {
    log::Errorf("RenderToPdfWithInternetClient: the PDF generator answered %v with no document",
                response->status);
    return NewLocalizedErrf("PDF-generatoren svarte %v uten noe dokument",
                            "The PDF generator answered %v with no document", response->status);
  }
  log::Infof("RenderToPdfWithInternetClient: -done generated %v bytes", response->body.size());
  return std::move(response->body);
}

Result<std::string> ReportBuilder::RenderToPdf(std::string_view template_url) const {
  http::Client client({.timeout = kRenderTimeout});
  return RenderToPdfWithInternetClient(template_url, client);
}

}  // namespace ovra::reports
