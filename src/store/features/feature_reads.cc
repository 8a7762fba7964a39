// Reads of features: geometry rows with their attribute values.
#include <unordered_map>

#include "store/features/file.h"
#include "store/features/reader.h"
#include "store/features/rows.h"

namespace ovra::store {
namespace {

using internal::Loan;

Result<std::unordered_map<int64_t, std::string>> ReadValueBytes(sqlite::Connection& connection,
                                                                const sqlite::IdList& ids) {
  std::unordered_map<int64_t, std::string> by_id;
  RETURN_IF_ERROR(connection.QueryIn(
      "SELECT geometryid, attributes FROM attributes WHERE geometryid IN (?*)", ids, {},
      [&](const sqlite::Row& row) { by_id.emplace(row.Int(0), row.View(1)); }));
  return by_id;
}

}  // namespace

Result<std::optional<pb::PBValues>> Reader::GetValues(int64_t geometry_id) const {
  const Loan loan(*this, "GetValues");
  std::optional<pb::PBValues> values;
  const Status read = loan->Query("SELECT attributes FROM attributes WHERE geometryid = ?",
                                  {geometry_id}, [&](const sqlite::Row& row) -> Status {
                                    ASSIGN_OR_RETURN(values, internal::DecodeValues(row.View(0)));
                                    return {};
                                  });
  RETURN_IF_ERROR(internal::Logged(read, "Error in rows for attributes"));
  return values;
}

Result<model::DBFeatures> Reader::getFeaturesForGeometries(const Context& ctx,
                                                           DBGeometries rows) const {
  std::vector<int64_t> ids;
  for (const model::DBGeometry& row : rows) ids.push_back(row.GeometryId);
  ASSIGN_OR_RETURN(const auto stored,
                   ReadValueBytes(*Loan(*this, "getFeaturesForGeometries"), ids));

  model::DBFeatures features;
  features.reserve(rows.size());
  for (model::DBGeometry& row : rows) {
    RETURN_IF_ERROR(ctx.Err());
    model::DBFeature& feature = features.emplace_back();
    if (const auto bytes = stored.find(row.GeometryId); bytes != stored.end()) {
      ASSIGN_OR_RETURN(feature.Values, internal::DecodeValues(bytes->second));
    }
    feature.Geometry = std::move(row);
  }
  return features;
}

Result<std::optional<model::DBFeature>> Reader::GetFeatureForGlobalId(
    std::string_view global_id) const {
  return GetFeatureForGlobalId(Context(), global_id);
}

Result<std::optional<model::DBFeature>> Reader::GetFeatureForGlobalId(
    const Context& ctx, std::string_view global_id) const {
  const Loan loan(*this, "GetFeatureForGlobalId");
  ASSIGN_OR_RETURN(auto found,
                   internal::SelectFeatures(ctx, *loan, "WHERE globalid = ?", {global_id}));
  if (found.empty()) return std::nullopt;
  return std::move(found.front());
}

Result<FeaturesByGlobalId> Reader::GetFeaturesForGlobalIds(
    const Context& ctx, std::span<const std::string> global_ids) const {
  if (global_ids.empty()) return {};
  const Loan loan(*this, "GetFeaturesForGlobalIds");
  ASSIGN_OR_RETURN(auto found,
                   internal::SelectFeaturesIn(ctx, *loan, "WHERE globalid IN (?*)", global_ids));
  FeaturesByGlobalId by_id;
  for (model::DBFeature& feature : found) {
    std::string global_id = feature.Geometry.GlobalId;
    by_id.emplace(std::move(global_id), std::move(feature));
  }
  return by_id;
}

Result<model::DBFeatures> Reader::GetLatestFeatures(const Context& ctx, int64_t limit) const {
  const Loan loan(*this, "GetLatestFeatures");
  return internal::SelectFeatures(ctx, *loan, "ORDER BY geometryid DESC LIMIT ?",
                                  {internal::SqlLimit(limit)});
}

}  // namespace ovra::store
