// SetParentGlobalID() of sync_collections.h.
#include "base/log/log.h"
#include "model/messages/features.h"
#include "org/orgconfig/sync_collections.h"

namespace ovra::orgconfig {

Status SetParentGlobalID(const pb::ConfigSync& sync, std::string_view parent,
                         std::string_view parent_global_id, std::string_view child,
                         pb::PBFeature& feature) {
  if (parent_global_id.empty()) {
    log::Errorf("SetParentGlobalID missing parentGlobalID %v/%v", parent, child);
    return {};
  }
  const auto* entry = GetCollection(sync, parent);
  const auto* relation = entry ? ChildReference(*entry, child) : nullptr;
  if (relation == nullptr) {
    log::Errorf("Collection %v does not have child %v", parent, child);
    return {};
  }
  return model::SetValue(feature, Value(parent_global_id), relation->referencefield());
}

}  // namespace ovra::orgconfig
