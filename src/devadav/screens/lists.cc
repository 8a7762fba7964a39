/*
 * Builds the list screens in two fillings. First a configured prototype is rendered once per
 * synced record, and then FillForJob fills the remaining configuration with the job's values and
 * routes the whole for the host. What the records produced is lifted out before the second filling
 * and put back in the same positions afterwards. For tabs, TabBuilder fetches the rows, groups
 * them into sections and titles them; in the stand layout it first completes the rows with
 * placeholders, so that a stand without counts still shows up.
 */
#include "devadav/screens/lists.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "base/http/redact.h"
#include "base/language/language.h"
#include "base/log/log.h"
#include "base/mustache/mustache.h"
#include "base/text/lists.h"
#include "base/text/strings.h"
#include "base/text/utf8.h"
#include "base/value/json.h"
#include "base/value/json_util.h"
#include "devadav/controlcounts/required.h"
#include "devadav/documents/view_model.h"
#include "devadav/jobs/attributes.h"
#include "devadav/jobs/job_feature.h"
#include "devadav/jobs/read_only.h"
#include "devadav/jobs/work_status.h"
#include "devadav/rendering/json_template.h"
#include "devadav/rendering/populated.h"
#include "devadav/routing/routify.h"
#include "devadav/state/sync_db_children.h"
#include "devadav/texts/translate.h"
#include "model/collection/read_values.h"
#include "model/collection/translate.h"
#include "model/presentation/titles.h"
#include "model/records/job_types.h"

namespace ovra::screens {
namespace {

using results::NewByteResultErr;
using results::NewByteResultFailedf;

// Compared with the id of a tab. Together with kStandKey as the section key it switches on the
// stand layout.
constexpr std::string_view kCountTab = "countreports";
// Both the section key that the stand layout requires and the attribute that is overwritten with
// the stand's current title.
constexpr std::string_view kStandKey = "bestand_str";

// The prefix moves this heading behind titles that start with a digit or an earlier letter. It is
// part of the grouping key, and formatSectionTitle takes it off before the heading is shown.
std::string OrphanHeading() {
  return "zzz_" + apptexts::translateSubstrings("TR(Ukjent tiltak/bestand)");
}

Value TextsValue(const model::AttributeTexts& texts) {
  ValueMap map;
  for (const auto& [key, text] : texts) map.emplace(key, text);
  return map;
}

std::string_view Attribute(const CountRow& row, std::string_view name) {
  return row.Attribute(name);
}

// The names that a collection suffix pattern may use, and the start of the job's context in
// FillForJob. The company is the first two bytes of the collection: "abjobs" gives "ab", while a
// name shorter than two bytes gives an empty text.
Value PatternContext(const appdoc::Destination& destination) {
  return ValueMap{
      {"jobType", model::JobTypeFromString(destination.SubCollection).String()},
      {"forestCompany",
       destination.Collection.size() >= 2 ? destination.Collection.substr(0, 2) : std::string()}};
}

// Only a filter on "_parentGlobalId" narrows the read, and it compares with the destination's id.
// With another filter key, or none, the rows of the suffix are read without narrowing.
Result<std::vector<CountRow>> ReadRows(const appstate::Snapshot& app, std::string_view suffix,
                                       const appdoc::DataSource& source,
                                       const appdoc::Destination& destination) {
  std::optional<appstate::SyncDbChildren::IndexedValue> only;
  if (source.ValueFilter && source.ValueFilter->Key == "_parentGlobalId") {
    only = appstate::SyncDbChildren::IndexedValue{"_parentGlobalId", destination.GlobalID};
  }
  ASSIGN_OR_RETURN(const appstate::Rows rows,
                   appstate::SyncDbChildren(app).attributeMapForCollectionSuffix(suffix, only));
  std::vector<CountRow> copies;
  copies.reserve(rows.size());
  // The rows are handed on as copies, because the count tab later overwrites the stand title in
  // them and the snapshot's own rows must not change.
  for (const appstate::Row& row : rows) copies.push_back(*row);
  return copies;
}

// The suffix may be a pattern, filled from the destination before the read. A missing suffix or a
// pattern that fails to render is an error, which ends the whole tab.
Result<std::vector<CountRow>> fetchTabData(const appstate::Snapshot& app,
                                           const appdoc::DataSource& source,
                                           const appdoc::Destination& destination) {
  if (source.CollectionSuffix.empty()) return Errorf("jobs data source missing");
  ASSIGN_OR_RETURN(const std::string suffix,
                   mustache::Render(source.CollectionSuffix, PatternContext(destination)));
  return ReadRows(app, suffix, source, destination);
}

// The prototype, parsed once for all rows.
struct Prototype {
  // The JSON that was parsed, kept for error messages. It holds configuration only, no values of a
  // record.
  std::string text;
  mustache::Template parsed;
  // The attribute to sort the items by; empty leaves them in row order.
  std::string sortKey;
  // The attribute whose text decides which section a row belongs to. Simple lists do not use it.
  std::string sectionKey;
};

// The item is written as JSON and that JSON is itself the template, so tags may stand in whichever
// text field the configuration puts them. HTML escaping is off because a tag such as {{&name}}
// must reach the parser with its "&" intact.
Result<Prototype> ParsePrototype(const appdoc::ProtoListItem& proto) {
  ASSIGN_OR_RETURN(std::string text, ToJson(proto, {.escape_html = false}));
  ASSIGN_OR_RETURN(mustache::Template parsed, mustache::Template::Parse(text));
  return Prototype{.text = std::move(text),
                   .parsed = std::move(parsed),
                   .sortKey = proto.SortKey,
                   .sectionKey = proto.SectionKey};
}

// Makes one item in three steps: render the template with the row, route the intents in the
// result, and read the JSON back into an item. A failure is returned for the caller to decide on;
// the tabs skip the row.
Result<appdoc::ListItem> createListItem(const appstate::Snapshot& app, const CountRow& row,
                                        size_t index, const Prototype& proto, ValueMap context) {
  const Value contexts[] = {Value(std::move(context)), TextsValue(row.attributes)};
  ASSIGN_OR_RETURN(const std::string rendered,
                   rendering::renderJSONTemplate(proto.parsed, contexts),
                   "unable to render values for %v", proto.text);
  auto routed = routing::routifyIntentJSON(app, rendered);
  if (!routed) {
    // The message carries the size of the rendered text and not the text, which holds the record's
    // values.
    return Errorf("unable to routify %v: %w", http::BodySizeForLog(rendered), routed.error());
  }
  appdoc::ListItem item;
  if (!IsValidJson(*routed)) return Errorf("cannot unmarshal: %w", Errorf("not JSON"));
  if (Status read = ReadJson(*routed, item); !read) {
    return Errorf("cannot unmarshal: %w", read.error());
  }
  // Set after the reading, so it replaces an id from the prototype. The index counts the rows of
  // the whole tab: ids are unique across its sections but may have gaps where a row made no item.
  item.ID = std::to_string(index);
  if (!proto.sortKey.empty()) item.SortValue = std::string(Attribute(row, proto.sortKey));
  return item;
}

// Descending by text, as the sort values are compared byte by byte; equal ones keep their order.
void SortBySortValue(std::vector<appdoc::ListItem>& items) {
  // As text, "9" ranks above "10" and so comes first, while dates written year first come out
  // newest first.
  std::ranges::stable_sort(items, [](const appdoc::ListItem& a, const appdoc::ListItem& b) {
    return a.SortValue > b.SortValue;
  });
}

// What the records filled in. It is kept out of the second filling, for the job, so that a record's
// text is shown as it was typed: one that holds "{{" would otherwise fail the whole screen, and one
// that holds "{{name}}" would show a value of the job's.
struct FilledIn {
  // The simple list's items in their order, each with whether a record made it; the configured
  // ones are filled for the job.
  std::vector<std::pair<appdoc::ListItem, bool>> items;
  std::vector<appdoc::List<appdoc::ListSection>> sections;  // Each tab's, all made of records.
};

// Leaves only the configured items in the view model, in the order they have in the full list.
// Items A (record), X (configured) and B (record) leave just X behind. With no items given, the
// simple list stays as it is and is filled for the job as a whole.
FilledIn TakeOutWhatRecordsFilledIn(appdoc::ViewModel& view_model,
                                    std::vector<std::pair<appdoc::ListItem, bool>> items) {
  FilledIn taken{.items = std::move(items)};
  if (view_model.SimpleList && !taken.items.empty()) {
    std::vector<appdoc::ListItem>& configured = appdoc::Present(view_model.SimpleList->Items);
    configured.clear();
    for (const auto& [item, from_record] : taken.items) {
      // A copy, because the entry must stay in the taken list to mark the place where the filled
      // item goes back.
      if (!from_record) configured.push_back(item);
    }
  }
  if (view_model.TabbedList) {
    for (appdoc::Tab& tab : appdoc::Each(view_model.TabbedList->Tabs)) {
      // One entry is stored for each tab, even when it has no sections, so that the positions
      // match the tabs when the sections return.
      taken.sections.push_back(std::exchange(tab.Sections, std::nullopt));
    }
  }
  return taken;
}

// Walks the taken list in order: a record's entry goes back as it was, and a configured entry is
// replaced by the next filled one. From A, X, B and the filled X', the result is A, X', B. This
// relies on the filling keeping the order of items and tabs.
void PutBackWhatRecordsFilledIn(appdoc::ViewModel& view_model, FilledIn taken) {
  if (view_model.SimpleList && !taken.items.empty()) {
    std::vector<appdoc::ListItem> configured =
        std::move(appdoc::Present(view_model.SimpleList->Items));
    std::vector<appdoc::ListItem>& items = appdoc::Present(view_model.SimpleList->Items);
    items.clear();
    size_t next = 0;
    for (auto& [item, from_record] : taken.items) {
      if (from_record) {
        items.push_back(std::move(item));
      } else if (next < configured.size()) {
        items.push_back(std::move(configured[next++]));
      }
    }
  }
  if (view_model.TabbedList) {
    const std::span<appdoc::Tab> tabs = appdoc::Each(view_model.TabbedList->Tabs);
    // Both sizes are checked, since the tabs have been through JSON since the sections were taken
    // out.
    for (size_t i = 0; i < tabs.size() && i < taken.sections.size(); ++i) {
      tabs[i].Sections = std::move(taken.sections[i]);
    }
  }
}

// The job's attributes and its context, for the second filling of the whole screen; then routed
// for the host.
results::PBByteResult FillForJob(const appstate::Snapshot& app, appdoc::ViewModel view_model,
                                 const appdoc::Destination& destination, std::string_view kind,
                                 std::vector<std::pair<appdoc::ListItem, bool>> items = {}) {
  // Must come before the view model is written as JSON, since that JSON is parsed as a template.
  FilledIn filled_in = TakeOutWhatRecordsFilledIn(view_model, std::move(items));
  auto json = ToJson(view_model);
  if (!json) return NewByteResultErr(json.error(), "unable to create view model %v", kind);
  auto source = rendering::valueForSource(app, destination.GlobalID, destination.Collection);
  if (!source) return NewByteResultErr(source.error(), "unable to create view model %v", kind);
  model::AttributeTexts attributes;
  // Without a collection the attributes stay empty and the screen is still filled, with an empty
  // status.
  if (source->Coll) attributes = model::KeyValueTexts(*source->Coll, source->Values);
  // The status attribute carries the sub-collection in its name: "planting" is looked up as
  // "_planting_status".
  const auto status = attributes.find("_" + destination.SubCollection + "_status");
  ValueMap job = PatternContext(destination).AsMap();
  job.emplace("collection", destination.Collection);
  job.emplace("subCollection", destination.SubCollection);
  job.emplace("_globalId", destination.GlobalID);
  job.emplace("status", status == attributes.end() ? std::string() : status->second);
  job.emplace("_job_nr",
              model::GetJobNr(attributes, destination.SubCollection, destination.Collection));
  const Value contexts[] = {TextsValue(attributes), Value(std::move(job))};
  auto rendered = rendering::renderJSONTemplate(*json, contexts);
  if (!rendered) return NewByteResultErr(rendered.error(), "unable to render %v", kind);
  // The rendered text is read back into a view model because the records' items and sections have
  // to be put back at their places in it, not in the text.
  appdoc::ViewModel filled;
  if (Status read = ReadJson(*rendered, filled); !read) {
    return NewByteResultErr(read.error(), "unable to render %v", kind);
  }
  PutBackWhatRecordsFilledIn(filled, std::move(filled_in));
  auto whole = ToJson(filled);
  if (!whole) return NewByteResultErr(whole.error(), "unable to render %v", kind);
  return routing::routifyIntentString(app, *whole);
}

struct SectionGroup {
  std::vector<appdoc::ListItem> items;
  std::string standId;  // In the stand layout.
};

// Rewrites one tab in place. It keeps references to the snapshot, the tab and the destination, so
// all three must outlive it. Run processTab once per tab, as a second run would add another count
// to the tab's name.
class TabBuilder {
 public:
  TabBuilder(const appstate::Snapshot& app, appdoc::Tab& tab,
             const appdoc::Destination& destination)
      : app_(app), tab_(tab), destination_(destination) {}

  // The order counts: stand_layout_ and numbers_ are settled before the grouping and the titles
  // read them. An error leaves the tab unfinished, and tabbedListViewModel then fails the whole
  // screen.
  Status processTab() {
    if (!tab_.ProtoItem) return Errorf("unable to parse ProtoItem: %w", Errorf("no protoItem"));
    auto proto = ParsePrototype(*tab_.ProtoItem);
    if (!proto) return Errorf("unable to parse ProtoItem: %w", proto.error());
    if (!tab_.DataSource) return Errorf("no prototype or datasource");
    auto rows = fetchTabData(app_, *tab_.DataSource, destination_);
    if (!rows) return Errorf("cannot fetch data for collection: %w", rows.error());
    // A count tab that groups by some other key gets neither placeholders nor numbers in its
    // titles.
    stand_layout_ = tab_.ID == kCountTab && proto->sectionKey == kStandKey;
    if (stand_layout_) {
      CountTabRows completed =
          ensureAllBestandWithCountRequirementsAreIncluded(app_, *std::move(rows), destination_);
      rows = std::move(completed.rows);
      numbers_ = std::move(completed.numbers);
    }
    const auto groups = groupItemsBySection(*rows, *proto);
    // Counts the finished items, not the rows. Three counts and two placeholders make "Name (3)",
    // and a row skipped for an error is left out as well.
    size_t total = 0;
    for (const auto& [key, group] : groups) total += group.items.size();
    tab_.Sections = buildSections(groups, *proto);
    tab_.TabName = Sprintf("%v (%d)", tab_.TabName, total);
    return {};
  }

 private:
  // What an item's template may use beyond the record's own attributes. The text of user-edited
  // fields is made for the count tab only, and is left out when it is empty.
  ValueMap ItemContext(const CountRow& row) {
    ValueMap context{{"collection", row.collection},
                     {"subCollection", row.subCollection},
                     {"userClientId", app_.login().ClientID}};
    if (tab_.ID != kCountTab) return context;
    // A collection is looked up once per tab. A failed lookup stays in the map as null, so the
    // later rows of that collection neither try again nor repeat the warning.
    auto [known, added] = collections_.try_emplace(row.collection);
    if (added) {
      if (auto db = app_.GetSyncDb(row.collection); !db) {
        log::Warnf("Unable to get db for collection %v: %v", row.collection, db.error());
      } else if (auto col = app_.SyncDbs()->CollectionNamed(row.collection); col) {
        known->second = *std::move(col);
      }
    }
    if (known->second) {
      std::string custom =
          renderFieldsEditedByUser(*known->second, row.attributes, language::Current());
      if (!custom.empty()) context.emplace("customCountStr", std::move(custom));
    }
    return context;
  }

  // Sorts the rows into groups by the section attribute. In the stand layout the stand's id is
  // added to the key, so two stands that share a title stay apart: title "Nordlia" and stand
  // "7f3a" give "Nordlia|7f3a".
  std::map<std::string, SectionGroup> groupItemsBySection(const std::vector<CountRow>& rows,
                                                          const Prototype& proto) {
    std::map<std::string, SectionGroup> groups;
    for (size_t i = 0; i < rows.size(); ++i) {
      const CountRow& row = rows[i];
      std::string key(Attribute(row, proto.sectionKey));
      const std::string_view stand = Attribute(row, jobs::kGeomGlobalId);
      const bool by_stand = stand_layout_ && !stand.empty();
      if (by_stand) {
        key += '|';
        key += stand;
      }
      // The group is made before a placeholder is passed over below. That is what gives a stand
      // without counts its section, with no items in it.
      SectionGroup& group = groups[key];
      if (by_stand) group.standId = std::string(stand);
      if (tab_.ID == kCountTab && Attribute(row, "_globalId").empty()) continue;  // A placeholder.
      auto item = createListItem(app_, row, i, proto, ItemContext(row));
      // One record that cannot be shown costs only its own item here, whereas simpleListViewModel
      // fails the screen for it. The group remains even if none of its rows make an item.
      if (!item) {
        log::Warnf("Skipping item due to error: %v", item.error());
        continue;
      }
      group.items.push_back(*std::move(item));
    }
    return groups;
  }

  // No value means that the stand is unknown to the count numbers, and the title is then shown
  // without them. The id is trimmed before the lookup.
  std::optional<controlcounts::NumCounts> NumbersOf(std::string_view stand) const {
    const auto found = numbers_.find(text::TrimSpace(stand));
    if (found == numbers_.end()) return std::nullopt;
    return found->second;
  }

  std::vector<appdoc::ListSection> buildSections(const std::map<std::string, SectionGroup>& groups,
                                                 const Prototype& proto) const {
    std::vector<std::string> keys;
    for (const auto& [key, group] : groups) keys.push_back(key);
    // The map orders its keys byte by byte, which would put "Felt 10" before "Felt 2". The natural
    // sort compares the digits as numbers. A section's id is its place in this order.
    text::NaturalSort(keys);
    std::vector<appdoc::ListSection> sections;
    for (size_t i = 0; i < keys.size(); ++i) {
      const SectionGroup& group = groups.at(keys[i]);
      std::vector<appdoc::ListItem> items = group.items;
      if (!proto.sortKey.empty()) SortBySortValue(items);
      std::string title = keys[i];
      // Outside the stand layout the key is the title as it stands, so records that lack the
      // section attribute share a section with an empty title.
      if (stand_layout_) {
        // The section remembers its stand, whose id the key ends with, as the title before it may
        // hold a "|" itself.
        const std::optional<std::string_view> name =
            group.standId.empty() ? std::nullopt : text::CutSuffix(keys[i], "|" + group.standId);
        // With the stand id "7f3a", the key "A|B|7f3a" gives the name "A|B", since only the known
        // ending is cut off.
        if (name) {
          title = formatSectionTitle(*name, NumbersOf(group.standId), true);
        } else if (!keys[i].contains('|')) {
          // Rows without a stand end up here, such as those under the orphan heading. Their group
          // has no stand id, so no numbers are shown.
          title = formatSectionTitle(
              keys[i], group.standId.empty() ? std::nullopt : NumbersOf(group.standId), true);
        } else {
          // The key holds a bar but the group has no stand id. Two parts are read as a title and a
          // stand; with more parts the title is empty.
          const std::vector<std::string> parts = text::Split(keys[i], "|");
          title = parts.size() == 2 ? formatSectionTitle(parts[0], NumbersOf(parts[1]), true)
                                    : formatSectionTitle("", std::nullopt, true);
        }
      }
      sections.push_back(
          {.ID = std::to_string(i), .Title = std::move(title), .Items = std::move(items)});
    }
    return sections;
  }

  const appstate::Snapshot& app_;
  appdoc::Tab& tab_;
  const appdoc::Destination& destination_;
  bool stand_layout_ = false;
  // Filled in the stand layout only, by stand id. Otherwise it is empty and NumbersOf finds
  // nothing.
  std::map<std::string, controlcounts::NumCounts, std::less<>> numbers_;
  // By collection name; null marks one that could not be found.
  std::map<std::string, model::CollectionPtr> collections_;
};

}  // namespace

// The route is taken by value, since its view model is changed and then moved on. Without a
// prototype the configured items are merely filled for the job. With one, an item per record joins
// them, and a single record that fails to render, route or read fails the whole screen.
results::PBByteResult simpleListViewModel(const appstate::Snapshot& app, appdoc::Route route) {
  JSONDump(appdoc::RouteForLog(route), "simpleListViewModel");
  if (!route.ViewModel || !route.ViewModel->SimpleList) {
    return NewByteResultFailedf("Navigasjonsfeil (simpleList nil)");
  }
  appdoc::ViewModel& view_model = *route.ViewModel;
  // A route without a destination goes on with an empty one here, while tabbedListViewModel
  // refuses it.
  const appdoc::Destination destination = route.Destination.value_or(appdoc::Destination{});
  appdoc::ListSection& list = *view_model.SimpleList;
  if (list.ProtoItem) {
    JSONDump(*list.ProtoItem, "r.ViewModel.SimpleList.ProtoItem");
    auto proto = ParsePrototype(*list.ProtoItem);
    if (!proto)
      return NewByteResultErr(proto.error(), "unable to parse ProtoItem %v", view_model.Name);
    if (!view_model.DataSource) {
      return NewByteResultFailedf("no prototype or datasource for %v", view_model.Name);
    }
    if (view_model.DataSource->CollectionSuffix.empty()) {
      return NewByteResultFailedf("jobs data source missing");
    }
    const std::string suffix =
        mustache::Render(view_model.DataSource->CollectionSuffix, PatternContext(destination))
            .value_or("");
    auto rows = ReadRows(app, suffix, *view_model.DataSource, destination);
    if (!rows) return NewByteResultErr(rows.error(), "Cannot fetch data for collection %v", suffix);
    std::vector<std::pair<appdoc::ListItem, bool>> items;
    // The configured items go first and are marked false, so without a sort key they stay ahead of
    // the records. They are moved out of the list, which TakeOutWhatRecordsFilledIn then builds
    // anew from these entries.
    for (appdoc::ListItem& configured : appdoc::Present(list.Items)) {
      items.emplace_back(std::move(configured), false);
    }
    for (size_t i = 0; i < rows->size(); ++i) {
      const CountRow& row = (*rows)[i];
      const Value contexts[] = {
          ValueMap{{"collection", row.collection}, {"subCollection", row.subCollection}},
          TextsValue(row.attributes)};
      const auto rendered = rendering::renderJSONTemplate(proto->parsed, contexts);
      if (!rendered) {
        return NewByteResultErr(rendered.error(), "unable to render values for %v", proto->text);
      }
      auto routed = routing::routifyIntentJSON(app, *rendered);
      if (!routed) {
        return NewByteResultErr(routed.error(), "unable to routify %v",
                                http::BodySizeForLog(*rendered));
      }
      appdoc::ListItem item;
      if (!IsValidJson(*routed)) return NewByteResultFailedf("Cannot unmarshal");
      if (Status read = ReadJson(*routed, item); !read) {
        return NewByteResultErr(read.error(), "Cannot unmarshal");
      }
      // The row's position; the configured items keep the ids they came with.
      item.ID = std::to_string(i);
      if (!proto->sortKey.empty()) item.SortValue = std::string(Attribute(row, proto->sortKey));
      items.emplace_back(std::move(item), true);
    }
    if (!proto->sortKey.empty()) {
      // Configured items are sorted among the records by their own sort value. As the order is
      // descending, those without one end up last. The mark moves along with its item, which lets
      // each be put back in its sorted place.
      std::ranges::stable_sort(items, std::ranges::greater(),
                               [](const auto& made) -> auto& { return made.first.SortValue; });
    }
    return FillForJob(app, std::move(view_model), destination, "SimpleList", std::move(items));
  }
  return FillForJob(app, std::move(view_model), destination, "SimpleList");
}

// Each tab is built from its own data source before the screen is filled for the job. Unlike a
// simple list it needs a destination, and one tab that fails makes the whole answer a failure.
results::PBByteResult tabbedListViewModel(const appstate::Snapshot& app, appdoc::Route route) {
  JSONDump(appdoc::RouteForLog(route), "tabbedListViewModel");
  if (!route.ViewModel || !route.ViewModel->TabbedList || !route.Destination) {
    return NewByteResultFailedf("view model %v is not a tabbed list view model",
                                DebugStruct(appdoc::RouteForLog(route)));
  }
  const appdoc::Destination& destination = *route.Destination;
  appdoc::ViewModel& view_model = *route.ViewModel;
  for (appdoc::Tab& tab : appdoc::Each(view_model.TabbedList->Tabs)) {
    if (Status done = TabBuilder(app, tab, destination).processTab(); !done) {
      return NewByteResultErr(done.error(), "failed to process tab %v", tab.ID);
    }
  }
  const bool completed = jobs::jobWorkStatus(app, destination.Collection, destination.SubCollection,
                                             destination.GlobalID) == jobs::kCompleted;
  // Has to run while the built sections are still in the tabs: FillForJob takes them out and
  // returns only the finished answer.
  jobs::applyCompletedReadOnlyToTabbedList(*view_model.TabbedList, completed);
  return FillForJob(app, std::move(view_model), destination, "TabbedList");
}

// Works in three passes: collect the current title of each stand in the job, put those titles on
// the rows, and add placeholders for the stands left over. The rows must have their titles before
// grouping, as the title is part of the group's key.
CountTabRows ensureAllBestandWithCountRequirementsAreIncluded(
    const appstate::Snapshot& app, std::vector<CountRow> rows,
    const appdoc::Destination& destination) {
  CountTabRows result;
  const auto job = jobs::ReadJobFeature(app, destination.GlobalID, destination.Collection,
                                        destination.SubCollection);
  // Without a job or its child collection there are no stands to compare with, so the rows go back
  // unchanged and without numbers.
  if (!job || !job->ChildColl) {
    result.rows = std::move(rows);
    return result;
  }
  const model::Collection& stands = *job->ChildColl;
  const auto& children = job->ChildFeatures.features();
  log::Infof("Processing %d geometry features from jobFeature.ChildFeatures", children.size());
  std::map<std::string, std::string, std::less<>> titles;
  // Runs parallel to the children. An entry stays empty when the id could not be read, and the
  // placeholder pass skips that child.
  std::vector<std::string> ids(children.size());
  for (int i = 0; i < children.size(); ++i) {
    auto id = model::GlobalIdFromValues(stands, children[i].values());
    if (!id) {
      log::Warnf("Could not get globalId from geometry feature #%d: %v", i, id.error());
      continue;
    }
    ids[i] = *id;
    std::string title = model::Title(stands, language::Current(), children[i].values());
    log::Infof("Geometry feature #%d: geomId=%v, title='%v'", i, text::FirstChars(*id, 8), title);
    if (title.empty()) {
      log::Warnf("Geometry feature %v has empty title", *id);
    } else {
      titles.emplace(*id, std::move(title));
    }
  }
  log::Infof("Found %d geometry features with titles for destination %v", titles.size(),
             destination.GlobalID);

  const std::string orphan = OrphanHeading();
  int updated = 0;
  int orphaned = 0;
  std::set<std::string, std::less<>> present;
  for (CountRow& row : rows) {
    const std::string stand(row.Attribute(jobs::kGeomGlobalId));
    // Adds the attribute if the row lacks it, so every row leaves this loop with a heading to be
    // grouped under.
    std::string& shown = row.attributes[std::string(kStandKey)];
    if (stand.empty()) {
      log::Warnf("Count entry missing _geomGlobalId - grouping under 'Ukjent tiltak/bestand'");
      shown = orphan;
      ++orphaned;
      continue;
    }
    present.insert(stand);
    // The stored title may be older than the stand's present one. Counts saved under "Nordlia" and
    // under "Nordlia sør" get the same current title here and so land in one section.
    if (const auto title = titles.find(stand); title != titles.end()) {
      if (shown != title->second) {
        log::Infof("Updated bestand_str from '%v' to '%v' for geomId %v", shown, title->second,
                   stand);
        shown = title->second;
        ++updated;
      }
    } else {
      log::Warnf(
          "Count entry has _geomGlobalId %v but no matching geometry found - grouping under "
          "'Ukjent tiltak/bestand'",
          stand);
      // The row keeps its stand id, so counts of two unknown stands form two sections under the
      // same heading.
      shown = orphan;
      ++orphaned;
    }
  }
  log::Infof(
      "Updated %d existing count entries with geometry titles, %d orphaned entries grouped under "
      "'Ukjent tiltak/bestand'",
      updated, orphaned);

  std::vector<CountRow> placeholders;
  for (int i = 0; i < children.size(); ++i) {
    const std::string& id = ids[i];
    if (id.empty() || present.contains(id)) continue;
    const auto title = titles.find(id);
    // A stand without a title gets no placeholder, as there would be nothing to head its section
    // with.
    if (title == titles.end()) continue;
    const std::string type =
        model::StringValueForAttrNameNoErr(stands, children[i].values(), jobs::kStandType);
    // The requirement depends on the kind of work, the stand's type and its area in decares. A
    // stand that needs no counts is left out unless it already has some.
    const int64_t required = controlcounts::numCountsRequired(app, destination.SubCollection, type,
                                                              controlcounts::Decares(children[i]));
    log::Infof("Geometry '%v' (geomId: %v) requires %d counts, already in list: %v", title->second,
               text::FirstChars(id, 8), required, false);
    if (required <= 0) continue;
    // The title and stand id stand in the same attributes as in a real row, so the grouping gives
    // it a key of the same form.
    CountRow placeholder{
        .collection = rows.empty() ? std::string() : rows.front().collection,
        .subCollection = rows.empty() ? destination.SubCollection : rows.front().subCollection,
        .attributes = {{std::string(kStandKey), title->second},
                       {std::string(jobs::kGeomGlobalId), id},
                       {"_parentGlobalId", destination.GlobalID}}};
    placeholders.push_back(std::move(placeholder));
    log::Infof("Added placeholder for geometry '%v' with %d required counts", title->second,
               required);
  }
  log::Infof("Added %d placeholder entries for bestand without counts", placeholders.size());
  std::ranges::move(placeholders, std::back_inserter(rows));
  result.rows = std::move(rows);
  result.numbers = controlcounts::NumControlCountsOfStands(app, destination, *job);
  return result;
}

// Shortens the name and adds how far the counting has come. The TR(...) marks are left in the
// text. With format false the name comes back untouched, including a "zzz_" prefix.
std::string formatSectionTitle(std::string_view name,
                               const std::optional<controlcounts::NumCounts>& numbers,
                               bool format) {
  if (!format) return std::string(name);
  // Taken off before the length is measured: "zzz_Ukjent tiltak/bestand" becomes "Ukjent
  // tiltak/bestand", which holds a blank and so is not cut.
  if (name.starts_with("zzz_")) name.remove_prefix(4);
  // A cut inside "æ", "ø" or "å" would leave a broken character.
  if (name.size() > 8 && !name.contains(' ')) name = text::TruncateUtf8(name, 8);
  std::string title(name);
  if (!numbers) return title;
  const int64_t required = numbers->NumCountsRequired;
  const int64_t performed = numbers->NumCountsPerformed;
  // Tested first, because zero performed of zero required would otherwise pass the next test and
  // read "0/0 TR(tellinger OK)".
  if (required == 0) return title + ", TR(ingen tellinger kreves)";
  // More counts than required also pass: 5 performed of 3 gives ", 5/3 TR(tellinger OK)".
  if (performed >= required)
    return title + Sprintf(", %v/%v TR(tellinger OK)", performed, required);
  if (performed > 0) return title + Sprintf(", %v/%v TR(tellinger)", performed, required);
  return title + Sprintf(", 0/%v TR(tellinger)", required);
}

// The parts follow the order of the collection's fields, not that of the attributes. The labels
// are in the given language, and the result is empty when no editable field has a value.
std::string renderFieldsEditedByUser(const model::Collection& col,
                                     const model::AttributeTexts& attributes,
                                     std::string_view language) {
  std::vector<std::string> parts;
  for (const pb::PBField& field : col.Fields.fields()) {
    // A name with a leading underscore is left out even when the field is marked editable.
    if (!field.editable() || field.name().starts_with("_")) continue;
    const auto value = attributes.find(field.name());
    if (value == attributes.end() || value->second.empty()) continue;
    parts.push_back(Sprintf("%v: %v", model::GetAliasForLan(field, language), value->second));
  }
  return text::Join(parts, ", ");
}

}  // namespace ovra::screens
