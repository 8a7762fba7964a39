/*
 * Parses the map-services document and answers questions about the services in it by searching its
 * lists in order. The look-ups share Find(), and the name test passed to it decides whether case
 * or a leading star matters. Lifetimes are settled in two steps: OwnLifetime() gives what a single
 * name stands for, and CacheExpirationDaysForService() then walks through the members of merged
 * layers. The queries change nothing in the document. The only shared state is the last parsed
 * document, held behind a guard in ParseServerDocument().
 */
#include "org/mapservices/server_json.h"

#include <algorithm>
#include <set>

#include "base/http/url.h"
#include "base/task/guarded.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/value/json.h"

namespace ovra::mapservices {
namespace {

// Whether a name in the document stands for the name that is asked about.
using NameTest = bool (*)(std::string_view listed, std::string_view asked);

bool Exactly(std::string_view listed, std::string_view asked) { return listed == asked; }

// "*_ortho" matches "county_ortho" and also "_ortho" itself; a lone "*" matches every name. Since
// the first match wins, a starred entry hides later ones that it covers.
bool ExactlyOrByStar(std::string_view listed, std::string_view asked) {
  return listed == asked || (listed.starts_with('*') && asked.ends_with(listed.substr(1)));
}

// The result points into `entries`, so it holds only while that vector is alive and unchanged; it
// is null when nothing matches.
template <class Entry>
const Entry* Find(const std::vector<Entry>& entries, std::string_view name, NameTest matches) {
  for (const Entry& entry : entries) {
    if (matches(entry.Name, name)) return &entry;
  }
  return nullptr;
}

template <class Entry>
std::optional<Entry> CopyOf(const std::vector<Entry>& entries, std::string_view name) {
  const Entry* entry = Find(entries, name, Exactly);
  return entry ? std::optional(*entry) : std::nullopt;
}

// Entries without aliases are passed over, so one of them does not hide a later entry of the same
// name that has some.
template <class Service>
const FieldAliases* AliasesOf(const std::vector<Service>& services, std::string_view name) {
  for (const Service& service : services) {
    if (!service.FieldAlias.empty() && text::EqualFold(service.Name, name)) {
      return &service.FieldAlias;
    }
  }
  return nullptr;
}

// Scans instead of using the map's own look-up, because `matches` may ignore case while the map's
// order does not. Of two keys that differ only in case, the first in map order answers.
std::optional<std::string> AliasIn(const FieldAliases& aliases, std::string_view field,
                                   NameTest matches) {
  for (const auto& [name, alias] : aliases) {
    if (matches(name, field)) return alias;
  }
  return std::nullopt;
}

// What a name stands for, before the members of a merged layer are taken into account.
struct Lifetime {
  ExpirationDays days;
  // Set only when the name led to a merged layer, whose members then remain to be visited.
  const MergedLayer* merged = nullptr;
};

// Looks among the WMS services first, then the ArcGIS ones, then the merged layers. A match ends
// the search even if its own value is 0; the document's default is then used, as it is for an
// unknown name.
Lifetime OwnLifetime(const Serverjson& document, std::string_view name) {
  const auto days = [&](const auto* entry) {
    return entry->CacheExpiresDays != 0 ? entry->CacheExpiresDays : document.CacheExpiresDays;
  };
  name = text::TrimSpace(name);
  if (const auto* wms = Find(document.WmsServices, name, text::EqualFold)) return {days(wms)};
  if (const auto* ags = Find(document.AgsServices, name, text::EqualFold)) return {days(ags)};
  if (const auto* merged = Find(document.MergedLayers, name, text::EqualFold)) {
    return {days(merged), merged};
  }
  return {document.CacheExpiresDays};
}

}  // namespace

std::string WmsService::NormalizedStylesValue() const {
  const std::string_view styles = text::TrimSpace(Styles);
  const std::string_view encoded = text::TrimLeft(styles, "?&");
  // Without a "=" the text cannot hold a named parameter and is taken as the bare value.
  if (encoded.contains('=')) {
    // A query that does not parse counts as an empty one, so control falls through to returning
    // the text, leading "?" or "&" included.
    for (const auto& [name, values] : http::Query::ParseStrict(encoded).value_or(http::Query())) {
      if (text::EqualFold(name, "styles") && !values.empty()) {
        return std::string(text::TrimSpace(values.front()));
      }
    }
  }
  return std::string(styles);
}

std::string WmsService::StylesQueryFragment() const {
  if (text::IsBlank(Styles)) return "";
  return "&STYLES=" + http::QueryEscape(NormalizedStylesValue());
}

// ArcGIS services come first here, unlike in OwnLifetime(), so a name in both lists can take its
// levels from one entry and its lifetime from the other.
ZoomLevels Serverjson::GetMinMaxLevelForService(std::string_view name) const {
  const auto levels = [&](const auto* entry) {
    return ZoomLevels{entry->MinLevel, entry->MaxLevel > 0 ? entry->MaxLevel : MaxLevel};
  };
  if (const auto* ags = Find(AgsServices, name, ExactlyOrByStar)) return levels(ags);
  if (const auto* wms = Find(WmsServices, name, ExactlyOrByStar)) return levels(wms);
  if (const auto* merged = Find(MergedLayers, name, ExactlyOrByStar)) return levels(merged);
  return {0, MaxLevel};
}

std::optional<AgsService> Serverjson::GetAgsLayer(std::string_view name) const {
  return CopyOf(AgsServices, name);
}

std::optional<WmsService> Serverjson::GetWmsLayer(std::string_view name) const {
  return CopyOf(WmsServices, name);
}

std::optional<MergedLayer> Serverjson::GetMergedLayer(std::string_view name) const {
  return CopyOf(MergedLayers, name);
}

// The first list with aliases for the service decides alone: a field missing from the WMS aliases
// is not sought among the ArcGIS ones.
std::optional<std::string> Serverjson::AliasForField(std::string_view field,
                                                     std::string_view service) const {
  if (const auto* wms = AliasesOf(WmsServices, service))
    return AliasIn(*wms, field, text::EqualFold);
  if (const auto* ags = AliasesOf(AgsServices, service)) return AliasIn(*ags, field, Exactly);
  return std::string(field);
}

ExpirationDays Serverjson::CacheExpirationDaysForService(std::string_view name) const {
  auto [days, root] = OwnLifetime(*this, name);
  if (root == nullptr) return days;

  // Each merged layer is opened once, however they refer to each other.
  std::set<const MergedLayer*> seen = {root};
  std::vector<const MergedLayer*> pending = {root};
  while (!pending.empty()) {
    const MergedLayer* layer = pending.back();
    pending.pop_back();
    for (const std::string_view member : text::SplitViews(layer->Layers, ",")) {
      if (text::IsBlank(member)) continue;
      const Lifetime own = OwnLifetime(*this, member);
      // The running minimum makes the order of visits irrelevant. A member's -5 gives max(min(30,
      // -5), -1) = -1, and nothing later can raise that.
      days = std::max<ExpirationDays>(std::min(days, own.days), -1);
      // A merged member counts with its own lifetime at once and with its members' when it is
      // opened. The insertion into `seen` is what ends the loop for layers that name each other.
      if (own.merged && seen.insert(own.merged).second) pending.push_back(own.merged);
    }
  }
  return days;
}

// Services are entered with the value they state, without the document's default; merged layers
// are resolved in full. A positive value from a later list replaces an earlier one of the same
// name.
std::map<std::string, ExpirationDays> Serverjson::LayersWithExpiration() const {
  std::map<std::string, ExpirationDays> lifetimes;
  const auto add = [&](const std::string& name, ExpirationDays days) {
    if (days > 0) lifetimes[name] = days;
  };
  for (const auto& wms : WmsServices) add(wms.Name, wms.CacheExpiresDays);
  for (const auto& ags : AgsServices) add(ags.Name, ags.CacheExpiresDays);
  for (const auto& merged : MergedLayers)
    add(merged.Name, CacheExpirationDaysForService(merged.Name));
  return lifetimes;
}

Result<Serverjson> ParseServerJSON(std::string_view json) {
  ASSIGN_OR_RETURN(auto document, ParseJson<Serverjson>(json), "parse server.json");
  return document;
}

Result<ServerDocument> ParseServerDocument(std::string json) {
  // Never deleted, so it stays usable for threads that still run while the process exits.
  static auto* const last = new task::Guarded<ServerDocument>;
  // `bytes` is null until a first document has been stored. The copy in `kept` shares ownership,
  // so a later Store() cannot take the document away from this caller.
  if (auto kept = last->Load(); kept.bytes && *kept.bytes == json) return kept;

  // A failed parse returns here and leaves the kept document in place. `json` must be parsed
  // before it is moved from below.
  ASSIGN_OR_RETURN(auto parsed, ParseServerJSON(json));
  const ServerDocument document{std::make_shared<const Serverjson>(std::move(parsed)),
                                std::make_shared<const std::string>(std::move(json))};
  last->Store(document);
  return document;
}

}  // namespace ovra::mapservices
