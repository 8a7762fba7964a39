// The key under which the jobs lists keep a candidate list or a map filter's set: the JSON text of
// what shapes it, its sets sorted and what is empty left out, so that equal requests give equal
// keys. Each cache fills the members that concern it. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/value/record.h"
#include "devadav/documents/item_lists.h"

namespace ovra::jobslist {

struct ListCacheKey {
  std::string MapFilterName;
  std::string ViewModelName;
  std::string CollectionSuffix;
  std::string FetchText;
  std::string Text;
  bool ShowCompleted = false;
  bool HasWorkStatusFilter = false;
  std::vector<std::string> WorkStatuses;
  std::vector<std::string> JobTypes;
  std::vector<std::string> Municipalities;
  std::string NewViewModelArgument;
  int64_t VisibleLimit = 0;
  std::optional<appdoc::DataSourceValueFilter> ValueFilter;
  std::vector<std::string> CacheKeysToSubtract;
  std::vector<std::string> IncludedWorkStatuses;
  bool UseStatusIncludeOnly = false;
  std::vector<std::string> ExcludedWorkStatuses;
  bool SkipJobStatusFilter = false;
  std::vector<std::string> ActiveIDs;
};
RECORD(ListCacheKey) = {
    FIELD(MapFilterName, "mapFilterName", kOmitEmpty),
    FIELD(ViewModelName, "viewModelName", kOmitEmpty),
    FIELD(CollectionSuffix, "collectionSuffix", kOmitEmpty),
    FIELD(FetchText, "fetchText", kOmitEmpty),
    FIELD(Text, "text", kOmitEmpty),
    FIELD(ShowCompleted, "showCompleted", kOmitEmpty),
    FIELD(HasWorkStatusFilter, "hasWorkStatusFilter", kOmitEmpty),
    FIELD(WorkStatuses, "workStatuses", kOmitEmpty),
    FIELD(JobTypes, "jobTypes", kOmitEmpty),
    FIELD(Municipalities, "municipalities", kOmitEmpty),
    FIELD(NewViewModelArgument, "newViewModelArgument", kOmitEmpty),
    FIELD(VisibleLimit, "visibleLimit", kOmitEmpty),
    FIELD(ValueFilter, "valueFilter", kOmitEmpty),
    FIELD(CacheKeysToSubtract, "cacheKeysToSubtract", kOmitEmpty),
    FIELD(IncludedWorkStatuses, "includedWorkStatuses", kOmitEmpty),
    FIELD(UseStatusIncludeOnly, "useStatusIncludeOnly", kOmitEmpty),
    FIELD(ExcludedWorkStatuses, "excludedWorkStatuses", kOmitEmpty),
    FIELD(SkipJobStatusFilter, "skipJobStatusFilter", kOmitEmpty),
    FIELD(ActiveIDs, "activeIds", kOmitEmpty),
};

// Empty when it cannot be written, which leaves the request uncached.
std::string KeyText(const ListCacheKey& key);

}  // namespace ovra::jobslist
