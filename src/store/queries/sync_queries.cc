/*
 * Answers one page of changed features, or the deletes in a range of versions, for a caller that
 * passes its last position back in. Geometry ids serve as the object versions, so the id of a
 * page's last row is where the next page begins.
 */
#include "store/queries/sync_queries.h"

#include "base/text/lists.h"
#include "model/agsfeature/codec.h"
#include "model/stored/convert.h"
#include "store/queries/collection_reads.h"

namespace ovra::store {

Result<SyncQueryResult> GetJsonFeaturesForSyncQuery(const Reader& db, const Context& ctx,
                                                    const SyncQuery& query) {
  RETURN_IF_ERROR(ctx.Err());
  ASSIGN_OR_RETURN(const model::CollectionPtr col, RequireCollection(db));
  const int64_t after = query.AfterObject ? query.AfterObject->objectversion() : 0;
  ASSIGN_OR_RETURN(
      const model::DBFeatures rows,
      db.GetFeaturesForGeometryIdDelimiter(after, query.ExcludeClientId, query.BatchSize));
  SyncQueryResult result;
  // An empty page has no `LastObject`, so it gives no new position.
  if (rows.empty()) return result;

  ASSIGN_OR_RETURN(const model::Features features,
                   model::AgsFeaturesFromDbFeatures(rows, model::AttributeIdMaps(col->Fields)));
  ASSIGN_OR_RETURN(result.Features, model::FeaturesToJson(features));
  for (const model::DBFeature& row : rows) result.GlobalIds.insert(row.Geometry.GlobalId);
  pb::PBSyncObjectDelimiter& last = result.LastObject.emplace();
  last.set_globalid(rows.back().Geometry.GlobalId);
  last.set_objectversion(rows.back().Geometry.GeometryId);
  // If exactly `BatchSize` rows remained, this is true and the next page is empty. With a size of
  // 0 it is false, as `rows` is not empty here.
  result.MoreResults = rows.size() == query.BatchSize;
  return result;
}

Result<std::vector<std::string>> GetDeletesForSyncQuery(const Reader& db, const Context& ctx,
                                                        const SyncQuery& query) {
  if (!query.AfterObject) return Errorf("after object not set");
  RETURN_IF_ERROR(ctx.Err());
  std::optional<int64_t> until;
  // Zero or less sets no upper limit.
  if (query.UntilObjectVersion > 0) until = query.UntilObjectVersion;
  ASSIGN_OR_RETURN(
      const DeletedGlobalIds deleted,
      db.GetDeletedGlobalIds(query.AfterObject->objectversion(), query.ExcludeClientId, until));
  return text::Unique(deleted.global_ids);
}

}  // namespace ovra::store
