/*
 * Builds the GetFeatureInfo URL for the middle of a map, decides whether the page that comes back
 * says anything, and adds viewport tags to such a page. The service's settings steer both the URL
 * and the verdict. Pages are handled as plain text with literal searches, not parsed as HTML.
 */
#include "map/identify/wms.h"

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "base/http/url.h"
#include "base/text/strings.h"

namespace ovra::identify {
namespace {

constexpr std::string_view kViewportTags =
    R"(<meta name="viewport" content="user-scalable=no,initial-scale=1.0,maximum-scale=1.0" />)"
    "\n"
    R"(<meta name="apple-mobile-web-app-capable" content="yes" />)"
    "\n"
    R"(<meta name="apple-mobile-web-app-status-bar-style" content="black-translucent" />)";

std::string WithoutTags(std::string_view html) {
  std::string plain;
  while (true) {
    const size_t open = html.find('<');
    const size_t close = html.find('>', open);
    // Without a "<", `open` is npos and the second search finds nothing either, so the rest is
    // kept. An unclosed "<" ends here too: "<treff>1 < 2" gives "1 < 2".
    if (close == std::string_view::npos) return plain.append(html);
    plain.append(html.substr(0, open));
    html.remove_prefix(close + 1);
  }
}

// The phrases of a setting. A "|" at an end or doubled separates no phrase: an empty one would be
// found in every page.
std::vector<std::string_view> PhrasesOf(const std::optional<std::string>& setting) {
  // The views point into `setting`, which must outlive them.
  std::vector<std::string_view> phrases;
  if (!setting) return phrases;
  for (const std::string_view phrase : text::SplitViews(*setting, "|")) {
    if (!phrase.empty()) phrases.push_back(phrase);
  }
  return phrases;
}

bool ContainsAnyPhrase(std::string_view content, std::span<const std::string_view> phrases) {
  return std::ranges::any_of(phrases,
                             [&](std::string_view phrase) { return content.contains(phrase); });
}

}  // namespace

std::string WMSGetFeatureInfoURL(const mapservices::WmsService& service,
                                 const geometry::Extent& extent, int64_t width, int64_t height) {
  const std::string layers = text::FirstNonEmpty({service.IdentifyLayers, service.Layers});
  // Version 1.3.0 names the system CRS and the pixel i and j, where 1.1.1 has SRS, X and Y. STYLES
  // is mandatory and is sent empty for the default styles.
  http::Query query = {
      {"BBOX", Sprintf("%v,%v,%v,%v", extent.Xmin, extent.Ymin, extent.Xmax, extent.Ymax)},
      {"CRS", Sprintf("EPSG:%d", extent.SpatialReference.Wkid)},
      {"HEIGHT", std::to_string(height)},
      {"INFO_FORMAT", "text/html"},
      {"LAYERS", layers},
      {"QUERY_LAYERS", layers},
      {"REQUEST", "GetFeatureInfo"},
      {"SERVICE", "WMS"},
      {"STYLES", ""},
      {"VERSION", "1.3.0"},
      {"WIDTH", std::to_string(width)},
      {"i", std::to_string(width / 2)},
      {"j", std::to_string(height / 2)},
  };
  if (service.FeatureCount > 0) query.Set("FEATURE_COUNT", std::to_string(service.FeatureCount));
  return service.Url + (service.Url.ends_with('?') ? "" : "?") + query.Encode();
}

bool WMSIdentifyBodyIsEmpty(std::string_view body, const mapservices::WmsService* service) {
  if (body.empty() || body.contains("WMS server error")) return true;
  // Drops all white space, so a body element holding only line breaks and tabs is seen as empty.
  const std::string compact = text::Join(text::Fields(body), "");
  if (compact.contains("<body></body>")) return true;
  if (service == nullptr) return false;

  // If this setting has any phrase, it decides alone and the other is not read. It is searched for
  // in the page as received, tags and spaces included.
  if (const auto only = PhrasesOf(service->OnlyResultsIfBodyContains); !only.empty()) {
    return !ContainsAnyPhrase(body, only);
  }
  const auto none = PhrasesOf(service->NoResultsIfBodyContains);
  // Searched without tags and white space, so "Ingentreff" matches "Ingen <b>treff</b>", and a
  // phrase containing a space cannot match.
  return !none.empty() && ContainsAnyPhrase(WithoutTags(compact), none);
}

std::string WithViewportTags(std::string_view html) {
  const text::CutResult cut = text::Cut(html, "<head>");
  // The match is exact: a head tag with attributes or capitals is not found, and the tags then go
  // in front of the page.
  if (!cut.found) return text::Concat({kViewportTags, html});
  return text::Concat({cut.before, "<head>", kViewportTags, cut.after});
}

}  // namespace ovra::identify
