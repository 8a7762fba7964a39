/*
 * Finds the base address of a local configuration server, builds a document's address on it and
 * fetches that with one GET. The FetchBy functions and ReadReportFromLocal differ only in the
 * transform that they pass to TransformURLAndFetch, which looks up the base anew on every call and
 * ends in FetchFromURL.
 */
#include "base/localconfig/localconfig.h"

#include "base/file/environment.h"
#include "base/file/path.h"
#include "base/http/client.h"
#include "base/http/errors.h"
#include "base/log/log.h"
#include "base/oqenv/oqenv.h"
#include "base/settings/settings.h"
#include "base/text/strings.h"

namespace ovra::localconfig {

std::string LocalConfigServerURL() {
  // Read as the resolution of the configuration server reads it, or the two would disagree.
  const std::string named = file::GetEnv(oqenv::kLocalConfigServerVariable);
  if (!text::IsBlank(named)) return oqenv::WithHttpScheme(text::TrimSpace(named));
  const std::optional<http::Url> recorded = oqenv::RecordedLocalConfigServer();
  // Slashes at the end go, because the transforms add their own: with "//" left on, a.json would
  // be asked for as "///a.json".
  return recorded ? std::string(text::TrimRight(recorded->String(), "/")) : "";
}

std::optional<std::string> FetchFromURL(std::string_view address, std::string_view name) {
  Result<http::Response> response = http::Client({.timeout = 60s}).Get(std::string(address));
  // An answer that broke off in its body gets its own message, which tells it from a server that
  // could not be reached.
  if (!response && response.error().Is(http::kBodyIncomplete)) {
    log::Warnf("Unable to read %s body from local server %v: %v", name, address, response.error());
  } else if (!response) {
    log::Warnf("Unable to read %s from local server %v: %v", name, address, response.error());
  } else if (response->status != 200) {
    log::Warnf("Local config server returned %d for %s: %v", response->status, name, address);
  } else if (!response->body.empty()) {
    // An empty body with status 200 falls past this branch and gives nothing, without a log line.
    return std::move(response->body);
  }
  return std::nullopt;
}

std::optional<std::string> TransformURLAndFetch(std::string_view key, const Transform& transform,
                                                std::string_view name) {
  const std::string base = LocalConfigServerURL();
  // Leaving before the transform runs also keeps FetchByURLReplacement from warning about a URL
  // when there is no local server.
  if (base.empty()) return std::nullopt;
  return FetchFromURL(transform(key, base), name);
}

std::optional<std::string> FetchByFilename(std::string_view key, std::string_view name) {
  const auto transform = [](std::string_view path, std::string_view base) {
    return Sprintf("%s/%s", base, file::BaseName(path));
  };
  return TransformURLAndFetch(key, transform, name);
}

std::optional<std::string> FetchByPathSegment(std::string_view key, std::string_view segment,
                                              std::string_view name) {
  const auto transform = [&](std::string_view path, std::string_view base) -> std::string {
    // The last match counts: "x/rapporter/y/rapporter/a/b.html" with the segment "rapporter"
    // leaves "a/b.html", which becomes BASE/rapporter/a/b.html.
    const text::CutResult cut = text::CutLast(path, Sprintf("%s/", segment));
    return cut.found ? Sprintf("%s/%s/%s", base, segment, cut.after) : "";
  };
  return TransformURLAndFetch(key, transform, name);
}

std::optional<std::string> FetchByURLReplacement(std::string_view key, std::string_view name) {
  const auto transform = [](std::string_view url, std::string_view base) -> std::string {
    const std::string_view production = text::TrimRight(GetSettings().Servers.Config.value(), "/");
    // Every string contains the empty one, so without the first test an unset production address
    // would pass as a match.
    if (!production.empty() && url.contains(production))
      return text::ReplaceAll(url, production, base);
    log::Warnf("URL %v does not contain %v", url, production);
    return "";
  };
  return TransformURLAndFetch(key, transform, name);
}

std::optional<std::string> ReadReportFromLocal(std::string_view template_url) {
  const auto transform = [](std::string_view url, std::string_view base) {
    // Folders below rapporter are dropped: .../rapporter/um/a.html is fetched as
    // BASE/rapporter/a.html.
    return Sprintf("%s/rapporter/%s", base, file::BaseName(url));
  };
  return TransformURLAndFetch(template_url, transform, "rapporter file");
}

}  // namespace ovra::localconfig
