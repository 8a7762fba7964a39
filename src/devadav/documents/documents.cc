// The few operations that belong to the records themselves.
#include <algorithm>
#include <utility>

#include "base/log/log.h"
#include "base/text/lists.h"
#include "base/value/json_util.h"
#include "devadav/documents/config.h"
#include "devadav/documents/view_model.h"
#include "org/appconfig/overrides.h"

namespace ovra::appdoc {

// Works on its own copy, so the caller's destination keeps its texts. The attribute names stay:
// {"note": "abc"} becomes {"note": ""}, which still shows the log what was to be filled in.
Destination DestinationForLog(Destination destination) {
  if (destination.NewFeatureDefaults) {
    for (auto& [attribute, text] : *destination.NewFeatureDefaults) text.clear();
  }
  return destination;
}

Route RouteForLog(Route route) {
  if (route.Destination) route.Destination = DestinationForLog(*std::move(route.Destination));
  return route;
}

Config& Config::ApplyOverrides(int64_t build) {
  appconfig::ApplyOverridesForBuild(*this, build);
  return *this;
}

std::optional<ViewModel> Config::GetViewModel(std::string_view name) const {
  for (const ViewModel& view_model : Each(ViewModels)) {
    if (view_model.Name == name) return view_model;
  }
  return std::nullopt;
}

// The order decides when several components are present: a view model with both a map and a jobs
// list is a "jobsList". One that has none of these, such as a lone data source, gives "" and a
// warning.
std::string ViewModel::TargetType() const {
  if (JobsList) return "jobsList";
  if (JobMenu) return "jobMenu";
  if (Map) return "map";
  if (Report) return "report";
  if (Instruction) return "instruction";
  if (SimpleList) return "simpleList";
  if (AssignUser) return "assignUser";
  if (TabbedList) return "tabbedList";
  if (Document) return "document";
  if (AdvancedGrid) return "advancedGrid";
  log::Warn("View model missing target type");
  JSONDump(*this, "Invalid target type");
  return "";
}

std::vector<std::string> DataSource::cacheKeysToSubtract() const {
  if (!SubtractCachedKeys) return {};
  std::vector<std::string> keys = SubtractCachedActionCacheKeys;
  // The list's own key goes first. It may be empty, so the empty ones are erased after it is
  // added: "a" with {"b", "", "a", "b"} gives {"a", "b"}.
  keys.insert(keys.begin(), CacheActionCacheKey);
  std::erase(keys, "");
  return text::Unique(keys);
}

bool CacheAction::Equals(const CacheAction& other) const {
  return Collection == other.Collection && SubCollection == other.SubCollection &&
         GlobalID == other.GlobalID;
}

bool collectionMatchesRefresh(std::string_view collection, const RefreshViewModel& rule) {
  // Each text is tested for being empty first, because every name ends with "" and contains "".
  return (!rule.CollectionSuffix.empty() && collection.ends_with(rule.CollectionSuffix)) ||
         (!rule.CollectionNameContains.empty() && collection.contains(rule.CollectionNameContains));
}

void MarshalJSON(JsonWriter& writer, const PruneableBool& flag) {
  writer.BeginObject();
  writer.Fields(flag);
  // Written as true whatever was read, since the record has no member for it.
  writer.Key(kNodeMarker);
  writer.Bool(true);
  writer.EndObject();
}

}  // namespace ovra::appdoc
