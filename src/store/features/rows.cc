/*
 * Turns rows of the geometry table, alone or joined with their attributes, into lists of
 * geometries and features. Each select puts a fixed column list in front of the caller's clause
 * and hands the query to Collect, which runs it and has the matching Scan fill one new element per
 * row. Attribute bytes go through the caller's decoder or, without one, through the default
 * decoding. A failure on the way gives up the whole list.
 */
#include "store/features/rows.h"

#include "base/text/strings.h"
#include "schema/wire/wire.h"
#include "store/features/file.h"

namespace ovra::store::internal {
namespace {

using sqlite::Row;

// Scan reads columns by position, so their order must match it. The space at the end keeps the
// clause apart from the table name.
constexpr std::string_view kSelectGeometries =
    "SELECT geometryid, globalid, geom, styleid FROM geometry ";
// The left join keeps a feature that has no attributes row. The first four columns repeat those
// above, which lets both Scans share the geometry part.
constexpr std::string_view kSelectFeatures =
    "SELECT geometryid, globalid, geom, styleid, attributes "
    "FROM geometry LEFT JOIN attributes USING (geometryid) ";

Status Scan(const Row& row, model::DBGeometry& geometry) {
  geometry.GeometryId = row.Int(0);
  geometry.GlobalId = row.View(1);
  geometry.GeomBytes = row.View(2);
  geometry.StyleId = static_cast<int32_t>(row.Int(3));
  return {};
}

Status Scan(const Row& row, model::DBFeature& feature, const ValuesDecoder& decode) {
  // The geometry comes first because a decoder may read it, for instance for the global id.
  RETURN_IF_ERROR(Scan(row, feature.Geometry));
  return DecodeValues(row.View(4), feature, decode);
}

// `query` runs a statement with the visitor that it is handed.
template <class List, class Query, class... Decoder>
Result<List> Collect(const Context& ctx, const Query& query, const Decoder&... decode) {
  // Asked before the query as well as at each row, or an ended context would go unnoticed when no
  // row matches.
  RETURN_IF_ERROR(ctx.Err());
  List list;
  const Status read = query([&](const Row& row) -> Status {
    RETURN_IF_ERROR(ctx.Err());
    // The element is added before it is filled, so a failed Scan leaves a half-made one, which is
    // dropped with the list when the error is returned.
    return Scan(row, list.emplace_back(), decode...);
  });
  RETURN_IF_ERROR(Logged(read, "Error in rows for collection"));
  return list;
}

}  // namespace

Result<DBGeometries> SelectGeometries(const Context& ctx, sqlite::Connection& connection,
                                      std::string_view clause, const sqlite::Params& params) {
  return Collect<DBGeometries>(ctx, [&](const sqlite::RowVisitor& visit) {
    return connection.Query(text::Concat({kSelectGeometries, clause}), params, visit);
  });
}

Result<DBGeometries> SelectGeometriesIn(const Context& ctx, sqlite::Connection& connection,
                                        std::string_view clause, const sqlite::IdList& ids) {
  return Collect<DBGeometries>(ctx, [&](const sqlite::RowVisitor& visit) {
    return connection.QueryIn(text::Concat({kSelectGeometries, clause}), ids, {}, visit);
  });
}

Result<model::DBFeatures> SelectFeatures(const Context& ctx, sqlite::Connection& connection,
                                         std::string_view clause, const sqlite::Params& params,
                                         const ValuesDecoder& decode) {
  return Collect<model::DBFeatures>(
      ctx,
      [&](const sqlite::RowVisitor& visit) {
        return connection.Query(text::Concat({kSelectFeatures, clause}), params, visit);
      },
      decode);
}

Result<model::DBFeatures> SelectFeaturesIn(const Context& ctx, sqlite::Connection& connection,
                                           std::string_view clause, const sqlite::IdList& ids,
                                           const ValuesDecoder& decode) {
  return Collect<model::DBFeatures>(
      ctx,
      [&](const sqlite::RowVisitor& visit) {
        return connection.QueryIn(text::Concat({kSelectFeatures, clause}), ids, {}, visit);
      },
      decode);
}

Result<std::vector<int64_t>> SelectIntsIn(sqlite::Connection& connection, std::string_view sql,
                                          const sqlite::IdList& ids) {
  std::vector<int64_t> numbers;
  RETURN_IF_ERROR(
      connection.QueryIn(sql, ids, {}, [&](const Row& row) { numbers.push_back(row.Int(0)); }));
  return numbers;
}

Result<std::vector<std::string>> SelectTextsIn(sqlite::Connection& connection, std::string_view sql,
                                               const sqlite::IdList& ids) {
  std::vector<std::string> texts;
  RETURN_IF_ERROR(
      connection.QueryIn(sql, ids, {}, [&](const Row& row) { texts.push_back(row.Text(0)); }));
  return texts;
}

Status DecodeValues(std::string_view bytes, model::DBFeature& feature,
                    const ValuesDecoder& decode) {
  // A decoder takes over completely: nothing else sets feature.Values, and what it returns decides
  // whether the read goes on.
  if (decode) return decode(bytes, feature);
  // Needs the qualifier, as the function being defined hides the one of the same name in the outer
  // namespace.
  ASSIGN_OR_RETURN(feature.Values, store::DecodeValues(bytes));
  return {};
}

}  // namespace ovra::store::internal

namespace ovra::store {

// Bytes that do not parse are an error and never empty values, so a caller can tell damage from a
// feature without values.
Result<pb::PBValues> DecodeValues(std::string_view attributes) {
  auto values = wire::Decode<pb::PBValues>(attributes);
  if (!values) return log::Failure(values.error(), "Unable to unmarshal attributes: ");
  return values;
}

}  // namespace ovra::store
