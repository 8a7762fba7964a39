// Reads of features: geometry rows with their attribute values.
#include <unordered_map>

#include "store/features/file.h"
#include "store/features/reader.h"
#include "store/features/rows.h"

namespace ovra::store {
namespace {

using internal::Loan;

}  // namespace

// An empty optional means that there is no attributes row. A row whose bytes decode to no values
// still gives an engaged optional, so callers can tell the two apart.
Result<std::optional<pb::PBValues>> Reader::GetValues(int64_t geometry_id) const {
  const Loan loan(*this, "GetValues");
  std::optional<pb::PBValues> values;
  const Status read = loan->Query("SELECT attributes FROM attributes WHERE geometryid = ?",
                                  {geometry_id}, [&](const sqlite::Row& row) -> Status {
                                    ASSIGN_OR_RETURN(values, DecodeValues(row.View(0)));
                                    return {};
                                  });
  RETURN_IF_ERROR(internal::Logged(read, "Error in rows for attributes"));
  return values;
}

// Answers one feature for each row given, in the same order, repeats included. A row without an
// attributes row keeps its geometry and has empty values.
Result<model::DBFeatures> Reader::getFeaturesForGeometries(const Context& ctx, DBGeometries rows,
                                                           const ValuesDecoder& decode) const {
  // Each row's values are decoded as they are read, into their feature: no copy of the bytes is
  // kept meanwhile.
  model::DBFeatures features(rows.size());
  std::unordered_map<int64_t, size_t> position;
  position.reserve(rows.size());
  std::vector<int64_t> ids;
  ids.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    // Only the first place of a geometry id is noted, and the id is queried once. Rows with ids 5,
    // 8, 5 give the positions 5 at 0 and 8 at 1, and the query asks for 5 and 8.
    if (position.try_emplace(rows[i].GeometryId, i).second) ids.push_back(rows[i].GeometryId);
    features[i].Geometry = std::move(rows[i]);
  }
  const Loan loan(*this, "getFeaturesForGeometries");
  RETURN_IF_ERROR(
      loan->QueryIn("SELECT geometryid, attributes FROM attributes WHERE geometryid IN (?*)", ids,
                    {}, [&](const sqlite::Row& row) -> Status {
                      // Checked at each row, so that a long read stops soon after the context
                      // ends.
                      RETURN_IF_ERROR(ctx.Err());
                      const auto at = position.find(row.Int(0));
                      if (at == position.end()) return {};
                      return internal::DecodeValues(row.View(1), features[at->second], decode);
                    }));
  // The check in the callback does not run when no row is read, and cannot see a context that ends
  // after the last one.
  RETURN_IF_ERROR(ctx.Err());
  // A row given twice has the values of its first.
  for (size_t i = 0; i < features.size(); ++i) {
    // With ids 5, 8, 5 the third feature finds position 0 and takes its values from there. They
    // are copied, not moved, because the first feature keeps them and further repeats need them
    // too.
    const size_t first = position.at(features[i].Geometry.GeometryId);
    if (first != i) features[i].Values = features[first].Values;
  }
  return features;
}

Result<std::optional<model::DBFeature>> Reader::GetFeatureForGlobalId(
    std::string_view global_id) const {
  return GetFeatureForGlobalId(Context(), global_id);
}

// A missing feature is a success with an empty optional; an error means that the read itself
// failed. Callers must check both before using the feature.
Result<std::optional<model::DBFeature>> Reader::GetFeatureForGlobalId(
    const Context& ctx, std::string_view global_id, const ValuesDecoder& decode) const {
  const Loan loan(*this, "GetFeatureForGlobalId");
  ASSIGN_OR_RETURN(auto found,
                   internal::SelectFeatures(ctx, *loan, "WHERE globalid = ?", {global_id}, decode));
  if (found.empty()) return std::nullopt;
  return std::move(found.front());
}

// An id without a row is simply absent from the map, so the result may be smaller than the list.
// An empty list returns before any lock is taken.
Result<FeaturesByGlobalId> Reader::GetFeaturesForGlobalIds(const Context& ctx,
                                                           std::span<const std::string> global_ids,
                                                           const ValuesDecoder& decode) const {
  if (global_ids.empty()) return {};
  const Loan loan(*this, "GetFeaturesForGlobalIds");
  ASSIGN_OR_RETURN(auto found, internal::SelectFeaturesIn(ctx, *loan, "WHERE globalid IN (?*)",
                                                          global_ids, decode));
  FeaturesByGlobalId by_id;
  for (model::DBFeature& feature : found) {
    // The key is a copy because the feature keeps its own GlobalId when it is moved into the map.
    std::string global_id = feature.Geometry.GlobalId;
    by_id.emplace(std::move(global_id), std::move(feature));
  }
  return by_id;
}

// Latest means the highest geometry id, not the time of a change. SqlLimit turns a limit of 0 or
// less into -1, which SQLite takes as no limit, so such a call reads every feature.
Result<model::DBFeatures> Reader::GetLatestFeatures(const Context& ctx, int64_t limit) const {
  const Loan loan(*this, "GetLatestFeatures");
  return internal::SelectFeatures(ctx, *loan, "ORDER BY geometryid DESC LIMIT ?",
                                  {internal::SqlLimit(limit)});
}

}  // namespace ovra::store
