/*
 * Reads the rows of a table from the synced database of its collection and hangs their child
 * features on them. SourceOfPage() finds the collection and config for a page, ReadTable() or
 * ReadTableForGlobalIDs() reads the parents, and appendChildrenContext() reads the child
 * collections side by side and then deals the children out by the parents' global ids. Rows are
 * kept as stored or in a compact form, which is read in shares to hold memory down. The functions
 * at the end list the ids of jobs by their date of change. Errors, and an ended context, are
 * passed up to the caller.
 */
#include "zedavudav/tables/reading.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/log/log.h"
#include "base/task/task.h"
#include "base/text/lists.h"
#include "base/text/strings.h"
#include "model/collection/read_values.h"

namespace ovra::tables {
namespace {

// The rows of this feature are read for one parent, where those of other features are read from
// the whole collection.
constexpr std::string_view kPlantCountsFeature = "PlantelagerTelling";
// Features read at a time when they are made compact: a share small enough that their values as
// stored are little beside the compact table.
constexpr size_t kFeaturesPerRead = 1000;

// Its name, or its number when it has none.
std::string PageName(svc::DetailsPageType page) {
  // Protobuf gives an empty name for a number that the enum does not define.
  std::string name = svc::DetailsPageType_Name(page);
  return name.empty() ? std::to_string(static_cast<int>(page)) : name;
}

// Empty, with a log line, for a page without a table.
std::string_view AppFeatureOf(svc::DetailsPageType page) {
  switch (page) {
    case svc::SilviCultureJobs:
      return kJobsFeature;
    case svc::SilviCulturePlantStorages:
      return "Plantelager";
    case svc::SilviCulturePlantCounts:
      return kPlantCountsFeature;
    default:
      log::Errorf("Unknown details page type %v", PageName(page));
      return "";
  }
}

// The reads go through the client's db(), so this is held until they are done.
struct OpenCollection {
  syncdbs::SyncClientDatabasePtr client;
  model::CollectionPtr col;  // Never null.
};

// A missing collection is turned into an error here, which is why the callers use col without a
// check.
Result<OpenCollection> Open(const appstate::Snapshot& app, const std::string& name) {
  ASSIGN_OR_RETURN(auto client, app.GetSyncDb(name));
  ASSIGN_OR_RETURN(auto col, client->db().GetTheCollection());
  if (!col) return Errorf("missing collection for %v", name);
  return OpenCollection{std::move(client), std::move(col)};
}

// The parent id matters for the plant counts alone, and they ignore the limit. With a limit above
// 0 a job collection gives its latest features; other reads take the geometries first and then
// their features.
Result<model::DBFeatures> ReadRows(const Context& ctx, const store::Reader& db,
                                   const TableSource& source, const std::string& parent_global_id,
                                   int64_t limit) {
  if (source.config.AppFeature == kPlantCountsFeature) {
    // As a list, so that the value is compared as it is: the host's id is no pattern.
    return db.GetFeaturesByIndexedAttribute(ctx, "_locationGlobalId", TextList{parent_global_id});
  }
  if (limit > 0 && IsJobCollection(source.collection)) return db.GetLatestFeatures(ctx, limit);
  // Both steps see the same state of the database, so a save between them cannot pair a geometry
  // with attributes from another moment.
  return db.Snapshot("ReadTable", [&](const store::Reader& view) -> Result<model::DBFeatures> {
    ASSIGN_OR_RETURN(auto rows, view.GetGeometries(ctx, limit));
    return view.getFeaturesForGeometries(ctx, std::move(rows));
  });
}

// Decodes values compact where they allow it, and keeps the geometry ids of the features that are.
class CompactDecoder {
 public:
  explicit CompactDecoder(const model::Collection& col) : col_(col) {}

  store::ValuesDecoder Decode() {
    // The function holds a pointer to this decoder, so the decoder must stay in place until the
    // read has ended. It also needs the geometry id to be set before the values are decoded,
    // because that id is what gets remembered.
    return [this](std::string_view bytes, model::DBFeature& feature) -> Status {
      ASSIGN_OR_RETURN(const bool compact, DecodeCompactValues(col_, bytes, feature.Values));
      if (compact) compact_.insert(feature.Geometry.GeometryId);
      return {};
    };
  }

  // Whether the feature's values were decoded compact. One without an attributes row, which was
  // not decoded, is made compact where CompactValues() would.
  bool IsCompact(model::DBFeature& feature) const {
    // CompactValues() runs just for features that are not in the set, so values that were decoded
    // compact are not worked on twice.
    return compact_.contains(feature.Geometry.GeometryId) || CompactValues(col_, feature.Values);
  }

 private:
  // Held by reference: the collection must outlive the decoder.
  const model::Collection& col_;
  std::unordered_set<int64_t> compact_;
};

// All rows of the collection, compact where they allow it.
Result<std::vector<featureWithChildren>> ReadCompactRows(const Context& ctx,
                                                         const store::Reader& db,
                                                         const model::Collection& col,
                                                         int64_t limit) {
  using RowList = std::vector<featureWithChildren>;
  // One snapshot spans all the shares, so a table of several shares still shows a single state of
  // the collection.
  return db.Snapshot("ReadTable", [&](const store::Reader& view) -> Result<RowList> {
    ASSIGN_OR_RETURN(auto geometries, view.GetGeometries(ctx, limit));
    RowList rows;
    rows.reserve(geometries.size());
    // With 2500 geometries the shares start at 0, 1000 and 2000, and the last one holds 500. An
    // empty collection skips the loop and gives no rows.
    for (size_t from = 0; from < geometries.size(); from += kFeaturesPerRead) {
      const auto first = geometries.begin() + static_cast<ptrdiff_t>(from);
      const auto last =
          first + static_cast<ptrdiff_t>(std::min(kFeaturesPerRead, geometries.size() - from));
      // A new decoder for each share keeps its set of ids no larger than that share.
      CompactDecoder decoder(col);
      // The geometries are moved out of the list and not copied. Their slots are not read again,
      // and the list keeps its size, on which the loop depends.
      ASSIGN_OR_RETURN(auto features, view.getFeaturesForGeometries(
                                          ctx,
                                          store::DBGeometries(std::make_move_iterator(first),
                                                              std::make_move_iterator(last)),
                                          decoder.Decode()));
      for (model::DBFeature& feature : features) {
        // This must come before the push, which moves the feature away and would leave nothing to
        // inspect.
        const bool compact = decoder.IsCompact(feature);
        rows.push_back({std::move(feature), {}, compact});
      }
    }
    return rows;
  });
}

// Reads the children whose reference field holds one of the parent ids. The order of the features
// is that of the store's answer and need not follow parent_ids. Without a decoder the values are
// read as stored.
Result<colFeatures> ReadChildrenOf(const Context& ctx, const OpenCollection& open,
                                   const std::string& reference,
                                   std::span<const std::string> parent_ids,
                                   const store::ValuesDecoder& decode = {}) {
  colFeatures found{open.col, {}};
  // The result still names its collection, so a caller can use it like any other.
  if (parent_ids.empty()) return found;
  const store::Reader& db = open.client->db();
  // Where the reference is the child's own global id, parent and child share one id, and the
  // lookup goes by global id instead of by an attribute index.
  if (reference == open.col->GlobalIdField) {
    ASSIGN_OR_RETURN(auto by_id, db.GetFeaturesForGlobalIds(ctx, parent_ids, decode));
    for (auto& [id, feature] : by_id) found.features.push_back(std::move(feature));
  } else {
    // The ids go in as one list value, so a share of parents takes one query and not one for each
    // parent.
    const Value ids(TextList(parent_ids.begin(), parent_ids.end()));
    ASSIGN_OR_RETURN(found.features,
                     db.GetFeaturesByIndexedAttribute(ctx, reference, ids, store::IndexKind::kPlain,
                                                      store::kNoLimit, decode));
  }
  return found;
}

// The features of the parents, all compact or, where one of them does not allow it, none.
Result<colFeatures> ReadCompactChildrenOf(const Context& ctx, const OpenCollection& open,
                                          const std::string& reference,
                                          std::span<const std::string> parent_ids) {
  // The decoder is declared outside the read because its record of compact features is needed
  // again just below.
  CompactDecoder decoder(*open.col);
  ASSIGN_OR_RETURN(colFeatures found,
                   ReadChildrenOf(ctx, open, reference, parent_ids, decoder.Decode()));
  // A share without children counts as compact, since all_of() is true for an empty range. The
  // test ends at the first feature that does not allow it.
  found.compact = std::ranges::all_of(
      found.features, [&](model::DBFeature& feature) { return decoder.IsCompact(feature); });
  // The compact flag applies to the whole share, so a mix of compact and stored values may not
  // leave this function.
  if (found.compact) return found;
  // The store writes one entry per field, so this is rare: the share is read again, whole.
  return ReadChildrenOf(ctx, open, reference, parent_ids);
}

// One share of the features for each share of the parents. The features of one parent are in one
// share, so that all of them are compact or none.
Result<std::vector<colFeatures>> ReadChildren(const Context& ctx, const appstate::Snapshot& app,
                                              const pb::ConfigSyncCollectionChild& child,
                                              const std::vector<std::string>& parent_ids,
                                              Rows rows) {
  RETURN_IF_ERROR(ctx.Err());
  ASSIGN_OR_RETURN(const OpenCollection open, Open(app, child.collectionname()));
  const std::string& reference = child.referencefield();
  // A reference field that the child collection lacks is a config error and fails the read, rather
  // than giving parents that seem to have no children.
  if (open.col->FieldForName(reference) == nullptr) {
    return Errorf("unknown field %v in col %v", reference, open.col->Name);
  }
  // Rows as stored need no shares, so the children of all parents come back as a single one, even
  // when it is empty.
  if (rows == Rows::kAsStored) {
    ASSIGN_OR_RETURN(colFeatures found, ReadChildrenOf(ctx, open, reference, parent_ids));
    return std::vector<colFeatures>{std::move(found)};
  }
  std::vector<colFeatures> shares;
  const std::span ids(parent_ids);
  // The parents are split, not the children: 2001 parents make shares of 1000, 1000 and 1, and
  // each can hold more children than parents. No parents give no shares at all.
  for (size_t from = 0; from < ids.size(); from += kFeaturesPerRead) {
    const auto share = ids.subspan(from, std::min(kFeaturesPerRead, ids.size() - from));
    ASSIGN_OR_RETURN(colFeatures found, ReadCompactChildrenOf(ctx, open, reference, share));
    shares.push_back(std::move(found));
  }
  return shares;
}

using RowsByGlobalId = std::unordered_map<std::string, std::vector<featureWithChildren*>>;

// Takes the children by value and moves them into the rows, so the caller gives up its share. The
// pointers in the map must still be valid here.
Status Attach(const Context& ctx, colFeatures children, const std::string& reference,
              const RowsByGlobalId& rows) {
  const auto addChild = [&](featureWithChildren& row, model::DBFeature child) {
    colFeatures& siblings = row.children[children.col->Name];
    // Looking up the name has just made an empty entry if this is the row's first child from the
    // collection. The entry then takes over the collection and the compact flag of the share.
    if (!siblings.col) {
      siblings.col = children.col;
      siblings.compact = children.compact;
    }
    siblings.features.push_back(std::move(child));
  };
  for (model::DBFeature& child : children.features) {
    RETURN_IF_ERROR(ctx.Err());
    const auto found =
        rows.find(model::StringValueForAttrNameNoErr(*children.col, child.Values, reference));
    // A child whose reference matches no row of the table is dropped.
    if (found == rows.end()) continue;
    // An id is put in the map together with its first row, so the list is never empty and front()
    // exists.
    const std::span parents(found->second);
    // The same id can stand on several rows, and each gets the child. The copies must be made
    // before the last step moves the child away: with three rows there are two copies and one
    // move.
    for (featureWithChildren* twin : parents.subspan(1)) addChild(*twin, child);
    addChild(*parents.front(), std::move(child));
  }
  return {};
}

}  // namespace

// The names stand in brackets with spaces between them, as "[a b]", and an empty list gives "[]".
// It is used in error messages.
std::string CollectionNames(std::span<const pb::ConfigSyncCollection* const> collections) {
  std::vector<std::string> names;
  for (const pb::ConfigSyncCollection* collection : collections)
    names.push_back(collection->name());
  return "[" + text::Join(names, " ") + "]";
}

// The result points into configs and is valid only as long as they are. It is null both for a page
// without a table and for one whose config is missing; either case is logged. If two configs name
// the same feature, the first one counts.
const TableConfig* tableConfig(std::span<const TableConfig> configs, svc::DetailsPageType page) {
  const std::string_view feature = AppFeatureOf(page);
  if (feature.empty()) return nullptr;
  const auto found = std::ranges::find(configs, feature, &TableConfig::AppFeature);
  if (found != configs.end()) return &*found;
  log::Errorf("Missing table config for page type %v with feature name %v", PageName(page),
              feature);
  return nullptr;
}

Result<TableSource> SourceOfPage(const appstate::Snapshot& app,
                                 std::span<const TableConfig> configs, svc::DetailsPageType page) {
  const std::string_view feature = AppFeatureOf(page);
  const auto collections = orgconfig::CollectionsForFeature(app.login().SyncConfig, feature);
  // None and several are both refused, because a table is read from exactly one collection.
  if (collections.size() != 1) {
    return Errorf("invalid config for %v, invalid collection setup '%v' (expected one collection)",
                  feature, CollectionNames(collections));
  }
  const TableConfig* config = tableConfig(configs, page);
  if (config == nullptr) return Errorf("no table for page type %v", PageName(page));
  return TableSource{collections.front()->name(), *config};
}

Result<allFeatures> ReadTable(const Context& ctx, const appstate::Snapshot& app,
                              const TableSource& source, const std::string& parent_global_id,
                              Children children, int64_t limit, Rows rows) {
  ASSIGN_OR_RETURN(const OpenCollection open, Open(app, source.collection));
  allFeatures table{{}, open.col, source.config};
  // The compact path reads the collection as a whole: it uses neither the parent id nor the
  // latest-first read of jobs that ReadRows() offers.
  if (rows == Rows::kCompact) {
    ASSIGN_OR_RETURN(table.features, ReadCompactRows(ctx, open.client->db(), *open.col, limit));
  } else {
    ASSIGN_OR_RETURN(auto read, ReadRows(ctx, open.client->db(), source, parent_global_id, limit));
    table.features.reserve(read.size());
    for (model::DBFeature& row : read) table.features.push_back({std::move(row), {}});
  }
  // The children come last, because they are attached through pointers to the rows, and the list
  // of rows must have stopped growing by then.
  if (children == Children::kWith) RETURN_IF_ERROR(appendChildrenContext(ctx, app, table, rows));
  return table;
}

Result<allFeatures> ReadTableForGlobalIDs(const Context& ctx, const appstate::Snapshot& app,
                                          const TableSource& source,
                                          std::span<const std::string> global_ids,
                                          Children children) {
  ASSIGN_OR_RETURN(const OpenCollection open, Open(app, source.collection));
  RETURN_IF_ERROR(ctx.Err());
  ASSIGN_OR_RETURN(const auto by_id, open.client->db().GetFeaturesForGlobalIds(ctx, global_ids));
  allFeatures table{{}, open.col, source.config};
  // The rows follow the order of the ids asked for. An id that is not in the database is left out,
  // and one that is asked for twice gives two rows, which is why the feature is copied from the
  // map and not moved.
  for (const std::string& id : global_ids) {
    RETURN_IF_ERROR(ctx.Err());
    const auto found = by_id.find(id);
    if (found != by_id.end()) table.features.push_back({found->second, {}});
  }
  if (children == Children::kWith) RETURN_IF_ERROR(appendChildrenContext(ctx, app, table));
  return table;
}

Status appendChildrenContext(const Context& ctx, const appstate::Snapshot& app, allFeatures& table,
                             Rows rows_kept) {
  const auto& children = orgconfig::Children(app.login().SyncConfig, table.col->Name);
  // Each id is kept once. The same parent in two shares would have its children read, and then
  // attached, twice.
  const std::vector<std::string> parent_ids = text::Unique(table.globalIDs());

  // The list gets its full size before the tasks start. Each task writes to its own slot, so they
  // need no lock and no slot moves under them.
  std::vector<std::vector<colFeatures>> read(static_cast<size_t>(children.size()));
  task::ErrorGroup readers;
  for (int i = 0; i < children.size(); ++i) {
    // The index is captured by value, as the loop changes it while tasks run. The rest is captured
    // by reference and must live until the tasks have ended.
    readers.Spawn([&, i]() -> Status {
      ASSIGN_OR_RETURN(read[i], ReadChildren(ctx, app, children[i], parent_ids, rows_kept));
      return {};
    });
  }
  RowsByGlobalId rows;
  // The map is built on this thread while the readers work, which do not touch it. It holds
  // pointers into table.features, so no row may be added or removed until the children are
  // attached.
  for (featureWithChildren& row : table.features) {
    rows[model::GlobalIdFromValuesNoErr(*table.col, row.feature.Values)].push_back(&row);
  }
  // Nothing in the slots may be read before this wait, and after an error no child is attached at
  // all.
  RETURN_IF_ERROR(readers.WaitFirstError());

  // Attaching runs on one thread and in the order of the config, so the result does not depend on
  // which reader finished first.
  for (int i = 0; i < children.size(); ++i) {
    for (colFeatures& share : read[i]) {
      RETURN_IF_ERROR(Attach(ctx, std::move(share), children[i].referencefield(), rows));
    }
  }
  return {};
}

namespace {

// The jobs changed at `unix_seconds` or later, newest first, and then with `undated` those whose
// record has no date of change.
Result<std::vector<std::string>> JobsChangedSince(const Context& ctx, const appstate::Snapshot& app,
                                                  double unix_seconds, bool undated) {
  const auto collections = orgconfig::CollectionsForFeature(app.login().SyncConfig, kJobsFeature);
  if (collections.size() != 1) {
    return Errorf("expected one collection for SilviCultureJobs, got %v",
                  CollectionNames(collections));
  }
  ASSIGN_OR_RETURN(const OpenCollection open, Open(app, collections.front()->name()));
  // The index is searched by the field's number, which is looked up in the collection by name
  // first.
  const pb::PBField* modified = open.col->FieldForName("_modified_Date");
  if (modified == nullptr) return Errorf("_modified_Date field not found in %v", open.col->Name);

  // In one snapshot, or a job that is saved between the two reads would be missed.
  const auto read = [&](const store::Reader& db) -> Result<std::vector<std::string>> {
    ASSIGN_OR_RETURN(const auto ids,
                     db.GetGeometryIdsByIndexedAttributeMin(modified->fieldid(), unix_seconds));
    RETURN_IF_ERROR(ctx.Err());
    ASSIGN_OR_RETURN(auto rows, db.GetGeometriesByIds(ctx, ids));
    // The order in which the geometries come back is not relied on. They are put in a map, and the
    // loop below goes by the ids from the index, which keeps the newest job first.
    std::unordered_map<int64_t, std::string> by_id;
    for (model::DBGeometry& row : rows) by_id[row.GeometryId] = std::move(row.GlobalId);

    std::vector<std::string> global_ids;
    for (const int64_t id : ids) {
      RETURN_IF_ERROR(ctx.Err());
      // An index entry without a geometry row has no global id to give and is passed over.
      if (const auto found = by_id.find(id); found != by_id.end()) {
        global_ids.push_back(found->second);
      }
    }
    if (!undated) return global_ids;
    // The index holds no entry for a job without a date, which the table shows all the same.
    ASSIGN_OR_RETURN(const std::vector<std::string> all, db.GetAllGlobalIds());
    // Holds the ids found through the index, so that the second pass adds just the others. With A
    // and B dated and A, B and C stored, C is appended at the end.
    const std::unordered_set<std::string> dated(global_ids.begin(), global_ids.end());
    for (const std::string& id : all) {
      if (!id.empty() && !dated.contains(id)) global_ids.push_back(id);
    }
    return global_ids;
  };
  return open.client->db().Snapshot("JobsModifiedSince", read);
}

}  // namespace

// A job changed exactly at the given time is included, so asking again with the time of the last
// change seen returns that job once more.
Result<std::vector<std::string>> raravadadedGlobalIDsModifiedSinceContext(
    const Context& ctx, const appstate::Snapshot& app, double unix_seconds) {
  return JobsChangedSince(ctx, app, unix_seconds, /*undated=*/false);
}

// The bound 0 is the start of 1970. A job with an earlier date is not found through the index, but
// it is still listed, at the end among those without a date.
Result<std::vector<std::string>> raravadadedGlobalIDsContext(const Context& ctx,
                                                             const appstate::Snapshot& app) {
  return JobsChangedSince(ctx, app, 0, /*undated=*/true);
}

}  // namespace ovra::tables
