// Searches in a collection on this device, through the indexes of one attribute.

#include "base/log/log.h"
#include "base/text/strings.h"
#include "base/text/utf8.h"
#include "model/collection/read_values.h"
#include "model/collection/value_texts.h"
#include "model/stored/convert.h"
#include "services/mapsearch/back_ends.h"

namespace ovra::mapsearch {
namespace {

using store::IndexKind;

// What Open hands out once the index is known to exist. The database finds the features, and the
// collection is needed beside it to look up attributes by name and to render the templates.
struct IndexedCollection {
  std::shared_ptr<store::Database> db;
  model::CollectionPtr col;
};

// The checks that both searches share. The kind decides which index must exist: SearchCollection
// asks for the plain one and SuggestFromCollection for the full-text one, so a field that has just
// one of them serves one search and fails the other.
Result<IndexedCollection> Open(const Context& ctx, const DatabaseLookup& databases,
                               const pb::ConfigSearch& search, IndexKind kind) {
  const std::string& field = search.autocompletefield();
  // Both callers read fields(0) without a check of their own, so an empty list has to be turned
  // away here.
  if (search.collection().empty() || field.empty() || search.fields().empty()) {
    return Errorf("search missing collection and/or autocomplete field");
  }
  if (!databases) return Errorf("sync database lookup not configured");
  RETURN_IF_ERROR(ctx.Err());
  ASSIGN_OR_RETURN(std::shared_ptr<store::Database> db, databases(search.collection()));
  // Asked again after the lookup, so that a call cancelled in the meantime ends before the index
  // is looked for.
  RETURN_IF_ERROR(ctx.Err());

  ASSIGN_OR_RETURN(const bool indexed, db->AttributeIndexExistsForName(field, kind));
  ASSIGN_OR_RETURN(model::CollectionPtr col, db->GetTheCollection());
  if (!indexed || !col)
    return Errorf("unable to search, fts index for field '%v' not found", field);
  return IndexedCollection{std::move(db), std::move(col)};
}

// A short word matches much of a collection, so only as many features are read as are needed.
Result<pb::PBStrings> Suggestions(const Context& ctx, const store::Reader& db,
                                  const model::Collection& col, std::string_view word,
                                  const pb::ConfigSearch& search) {
  ASSIGN_OR_RETURN(const int32_t field_id, col.IdForAttributeName(search.autocompletefield()));
  // The word is matched against the autocomplete field, but the text offered below is that of the
  // first search field. The two may be different attributes.
  ASSIGN_OR_RETURN(const std::vector<int64_t> ids, db.GetGeometryIdsByIndexedAttributeValue(
                                                       ctx, field_id, word, IndexKind::kFullText));
  pb::PBStrings suggestions;
  for (const int64_t id : ids) {
    RETURN_IF_ERROR(ctx.Err());
    // Tested before the values are read, so a full list costs no further read. It counts the texts
    // added and not the ids: three ids with the texts "Elv", "" and "Eng" take up two places.
    if (IsFull(suggestions.strings_size(), search)) break;
    ASSIGN_OR_RETURN(const std::optional<pb::PBValues> values, db.GetValues(id));
    // An id without stored values is passed over and does not fail the whole list.
    if (!values) continue;
    std::string text = model::StringValueForAttrNameNoErr(col, *values, search.fields(0).title());
    if (!text.empty()) suggestions.add_strings(std::move(text));
  }
  return suggestions;
}

}  // namespace

Result<pb::PBMapSearchResults> SearchCollection(const DatabaseLookup& databases,
                                                const MapSearchInput& input) {
  JSONDump(ForTheLog(input), "SyncDB search input");
  const pb::ConfigSearch& search = input.Search;
  ASSIGN_OR_RETURN(const IndexedCollection source, Open({}, databases, search, IndexKind::kPlain));
  // A maximum of 0 or less means no limit, while 25 asks for 25 features at most.
  const int64_t limit =
      search.maxautocompleteresults() > 0 ? search.maxautocompleteresults() : store::kNoLimit;
  // The value is the one filled in under the first field's title, and the attribute it is looked
  // up in is the autocomplete field. The context is empty because this search is given none.
  ASSIGN_OR_RETURN(
      const model::DBFeatures features,
      source.db->GetFeaturesByIndexedAttribute({}, search.autocompletefield(),
                                               input.StringValueForKey(search.fields(0).title()),
                                               IndexKind::kPlain, limit));

  pb::PBMapSearchResults results;
  for (const model::DBFeature& feature : features) {
    pb::PBMapSearchResult& hit = *results.add_geometryresults();
    hit.set_title(model::RenderedString(*source.col, feature.Values, search.resulttitletemplate()));
    hit.set_subtitle(
        model::RenderedString(*source.col, feature.Values, search.resultsubtitletemplate()));
    hit.set_geometry(model::ToAgsAnyGeometryString(feature, /*to_4326=*/false));
    hit.set_symbol(search.symbol());
  }
  return results;
}

Result<pb::PBStrings> SuggestFromCollection(const Context& ctx, const DatabaseLookup& databases,
                                            std::string_view word, const pb::ConfigSearch& search) {
  // The word is what the user typed, so its length is logged in its place.
  log::Debugf("SyncDB search input of %d characters", text::CharCount(word));
  ASSIGN_OR_RETURN(const IndexedCollection source,
                   Open(ctx, databases, search, IndexKind::kFullText));
  RETURN_IF_ERROR(ctx.Err());
  // The ids and the values that belong to them are read through the same view.
  return source.db->Snapshot("autocomplete", [&](const store::Reader& view) {
    // Full stops are taken out before the lookup, so "St. Olavs" is searched for as "St Olavs".
    return Suggestions(ctx, view, *source.col, text::ReplaceAll(word, ".", ""), search);
  });
}

}  // namespace ovra::mapsearch
