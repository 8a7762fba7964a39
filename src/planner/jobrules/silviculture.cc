/*
 * Answers which collections hold silviculture jobs and their measures, and which job a set of
 * values belongs to. The answers rest on the organisation configuration in the state: the app
 * feature gives the parent collection, and the parent's entry gives its children. Without a
 * configuration the lookups answer empty, false or null instead of failing, so callers test for
 * that.
 */
#include "planner/jobrules/silviculture.h"

#include "model/collection/read_values.h"
#include "org/orgconfig/sync_collections.h"

namespace ovra::planner {

std::vector<std::string> PlannerCollectionsForFeature(const PlannerState& state,
                                                      std::string_view feature) {
  if (state.orgConfig == nullptr) return {};
  return orgconfig::CollectionsForFeature(state.orgConfig->sync(), feature);
}

bool PlannerCollectionHasFeature(const PlannerState& state, std::string_view collection,
                                 std::string_view feature) {
  return state.orgConfig != nullptr &&
         orgconfig::CollectionHasFeature(state.orgConfig->sync(), collection, feature);
}

std::string SkogkulturParentCollection(const PlannerState& state) {
  const std::vector<std::string> parents = PlannerCollectionsForFeature(state, kSkogkulturFeature);
  // With several collections serving the feature, the first alone counts as the parent, and
  // children of the others are not found through it.
  return parents.empty() ? std::string() : parents.front();
}

const pb::ConfigSyncCollectionChild* SkogkulturChildEntry(const PlannerState& state,
                                                          std::string_view parent,
                                                          std::string_view collection) {
  if (state.orgConfig == nullptr || parent.empty()) return nullptr;
  const pb::ConfigSyncCollection* entry = orgconfig::GetCollection(state.orgConfig->sync(), parent);
  return entry == nullptr ? nullptr : orgconfig::ChildReference(*entry, collection);
}

bool isSkogkulturChildCollection(const PlannerState& state, std::string_view collection) {
  // An empty parent gives a null entry, so without a parent collection the answer is false.
  return SkogkulturChildEntry(state, SkogkulturParentCollection(state), collection) != nullptr;
}

std::string SkogkulturJobKey(const PlannerState& state, const model::Collection& col,
                             const pb::PBValues& values) {
  const std::string parent = SkogkulturParentCollection(state);
  // The parent's own id is final, even when empty: a job never falls back to the reference fields
  // below.
  if (!parent.empty() && col.Name == parent) return model::GlobalIdFromValuesNoErr(col, values);
  if (const auto* child = SkogkulturChildEntry(state, parent, col.Name)) {
    std::string reference =
        model::StringValueForAttrNameNoErr(col, values, child->referencefield());
    // A measure whose configured field holds "A1" gives "A1". If that field is empty and
    // "_parentGlobalId" holds "B2", the key is "B2".
    if (!reference.empty()) return reference;
  }
  return model::StringValueForAttrNameNoErr(col, values, kParentGlobalIdField);
}

}  // namespace ovra::planner
