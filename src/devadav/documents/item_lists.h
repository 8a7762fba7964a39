// The simple, sectioned and tabbed lists, and where their items come from. Plain values.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/value/record.h"
#include "devadav/documents/details.h"
#include "devadav/documents/intent.h"
#include "devadav/documents/list.h"

namespace ovra::appdoc {

// A row passes when its attribute `Key` is one of the values.
struct DataSourceValueFilter {
  std::string Key;
  // The vector may be absent, which the host tells from an empty one; `Each` reads both as no
  // values.
  List<std::string> Value;
};
RECORD(DataSourceValueFilter, kExactKeys) = {
    FIELD(Key, "key"),
    FIELD(Value, "value"),
};

struct DataSource {
  std::string CollectionSuffix;
  std::string CacheActionCacheKey;  // The name of a job list.
  bool SubtractCachedKeys = false;
  // A name may stand here twice; `cacheKeysToSubtract` gives it once, so take the names from
  // there.
  std::vector<std::string> SubtractCachedActionCacheKeys;
  bool SkipJobStatusFilter = false;
  std::optional<DataSourceValueFilter> ValueFilter;

  // The job lists whose jobs are left out, each once.
  std::vector<std::string> cacheKeysToSubtract() const;
};
// The filter is the one field here without kOmitEmpty, so its key is written even when there is
// none.
RECORD(DataSource, kExactKeys) = {
    FIELD(CollectionSuffix, "collection", kOmitEmpty),
    FIELD(CacheActionCacheKey, "addedToActionCacheKey", kOmitEmpty),
    FIELD(SubtractCachedKeys, "subtractCachedKeys", kOmitEmpty),
    FIELD(SubtractCachedActionCacheKeys, "subtractCachedActionCacheKeys", kOmitEmpty),
    FIELD(SkipJobStatusFilter, "skipJobStatusFilter", kOmitEmpty),
    FIELD(ValueFilter, "valueFilter"),
};

struct ListItem {
  std::string ID;
  std::string Title;
  std::string SubTitle;
  StatusColor SubTitleStatusColor;
  // The type is written `appdoc::Intent` because the member takes the same name: inside the
  // struct, plain `Intent` would mean the member, and `ItemIntents` below could not use it as a
  // type.
  Box<appdoc::Intent> Intent;
  List<appdoc::Intent> ItemIntents;
  Box<appdoc::Intent> Remove;
  std::string SortValue;
};
// Apart from the status colour, blank fields are written too. The key "SortValue" starts with a
// capital, unlike its neighbours, so a change of case would change the JSON.
RECORD(ListItem, kExactKeys) = {
    FIELD(ID, "id"),
    FIELD(Title, "title"),
    FIELD(SubTitle, "subTitle"),
    FIELD(SubTitleStatusColor, "subTitleStatusColor", kOmitEmpty),
    FIELD(Intent, "intent"),
    FIELD(ItemIntents, "itemIntents"),
    FIELD(Remove, "remove"),
    FIELD(SortValue, "SortValue"),
};

// The template of a list's items.
struct ProtoListItem : ListItem {
  Box<NodePruneIf> PrunedIf;
  std::string SortKey;
  std::string SectionKey;
};
// EMBED_BASE takes over the fields of `ListItem`, so a field added there needs no second entry
// here.
RECORD(ProtoListItem, kExactKeys) = {
    EMBED_BASE(ListItem),
    FIELD(PrunedIf, "prunedIf"),
    FIELD(SortKey, "sortKey"),
    FIELD(SectionKey, "sectionKey"),
};

// One section type serves `SectionedList`, `Tab` and the simple list of a view model, so a key
// changed here changes in all three.
struct ListSection {
  std::string ID;
  std::string Title;
  std::string SubTitle;
  List<ListItem> Items;
  Box<ProtoListItem> ProtoItem;
};
RECORD(ListSection, kExactKeys) = {
    FIELD(ID, "id"),
    FIELD(Title, "title"),
    FIELD(SubTitle, "subTitle"),
    FIELD(Items, "items"),
    FIELD(ProtoItem, "protoItem", kOmitEmpty),
};

struct SectionedList {
  List<ListSection> Sections;
};
RECORD(SectionedList, kExactKeys) = {
    FIELD(Sections, "sections"),
};

struct Tab {
  std::string ID;
  std::optional<appdoc::DataSource> DataSource;
  std::string Name;
  std::string TabName;
  std::string Info;
  Box<appdoc::Intent> Intent;
  List<ListSection> Sections;
  Box<ProtoListItem> ProtoItem;
  Box<NodePruneIf> PrunedIf;
};
// The source, the template and the prune rule are left out when empty; a tab without sections or
// intent still has those keys.
RECORD(Tab, kExactKeys) = {
    FIELD(ID, "id"),
    FIELD(DataSource, "dataSource", kOmitEmpty),
    FIELD(Name, "name"),
    FIELD(TabName, "tabName"),
    FIELD(Info, "info"),
    FIELD(Intent, "intent"),
    FIELD(Sections, "sections"),
    FIELD(ProtoItem, "protoItem", kOmitEmpty),
    FIELD(PrunedIf, "prunedIf", kOmitEmpty),
};

struct TabbedList {
  List<Tab> Tabs;
};
RECORD(TabbedList, kExactKeys) = {
    FIELD(Tabs, "tabs"),
};

}  // namespace ovra::appdoc
