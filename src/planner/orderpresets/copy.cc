/*
 * Copies additional fields and environment values from one stored order to another, in two
 * separate writes. CopyPurchaseOrderData loads both orders through LocalOrder, merges their fields
 * in CopiedFields and stores the target. CopyEnvironment then does the same for the two
 * environment features, with CopyValues as the merge. In both halves source and target are loaded
 * before the write, so one that cannot be found stops that half before it changes anything.
 */
#include "planner/orderpresets/copy.h"

#include <string>
#include <utility>

#include "base/error/kinds.h"
#include "base/log/log.h"
#include "base/value/json.h"
#include "model/collection/read_values.h"
#include "org/orgconfig/sync_collections.h"
#include "planner/featuresave/featuresave.h"
#include "planner/localorders/slim_list.h"
#include "planner/localorders/store.h"
#include "schema/wire/wire.h"
#include "sync/features/by_global_id.h"

namespace ovra::orderpresets {
namespace {

using purchaseorder::SDPurchaseOrder;

// The additional fields that say how far the order's contract is signed, but the co-signers: the
// copy's own state, and its own signing envelope.
constexpr std::string_view kSignStateFields[] = {
    "contractSignedInVerified",
    "contractIsSignedManually",
    "verifiedContractEnvelopeKey",
    "exportedForManualSigningAt",
};

// An EmptyResult error is replaced by a message that names the head ID. Other errors pass through
// as they are, so their cause is kept.
Result<SDPurchaseOrder> LocalOrder(PlannerEnv& env, const PlannerStatePtr& state,
                                   std::string_view head_id) {
  Result<SDPurchaseOrder> order = localorders::getPurchaseOrderFromLocal(env, state, head_id);
  if (!order && order.error().As<EmptyResult>() != nullptr) {
    return Errorf("kunne ikke finne ordre for %v", head_id);
  }
  return order;
}

// Starts from all of the source's fields and then restores the sign state of the target. From
// {nickName: Kilde, verifiedContractEnvelopeKey: env-1} to {nickName: Mål} the result is
// {nickName: Kilde}. A field outside the sign state that only the target had is gone afterwards.
rireroro::AdditionalFields CopiedFields(const SDPurchaseOrder& from, const SDPurchaseOrder& to) {
  rireroro::AdditionalFields copied = from.AdditionalFields;
  for (const std::string_view field : kSignStateFields) {
    const std::string key(field);
    if (const auto own = to.AdditionalFields.find(key); own != to.AdditionalFields.end()) {
      copied[key] = own->second;
    } else {
      // A sign field that the target lacks is part of its state too: without the erase the
      // source's value would stay in the copy.
      copied.erase(key);
    }
  }
  return copied;
}

Result<pb::PBFeature> EnvironmentFeature(const PlannerStatePtr& state, std::string_view collection,
                                         std::string_view head_id) {
  if (!state->syncDbs) return Errorf("no sync databases");
  ASSIGN_OR_RETURN(syncfeatures::FoundFeature found,
                   syncfeatures::PBFeatureForGlobalIDParams(*state->syncDbs, head_id, collection));
  // The lookup can succeed and still hold no feature, so this is tested apart from its error.
  if (!found.Feature) return Errorf("kunne ikke finne miljø for %v", head_id);
  return *std::move(found.Feature);
}

// The field's first entry, which the form shows and edits, when it holds a value. A later entry of
// the field, which a row from the server may hold, is never copied nor copied over.
pb::PBValue* ValueFor(pb::PBFeature& feature, int32_t field_id) {
  // An entry can be present with no value set. It is treated like an absent one.
  pb::PBValue* value = model::MutableValueForFieldID(*feature.mutable_values(), field_id);
  if (value == nullptr || value->value_case() == pb::PBValue::VALUE_NOT_SET) return nullptr;
  return value;
}

// The source's values of its fields that are not the system's own ("_..."), where both have one.
void CopyValues(pb::PBFeature& from, pb::PBFeature& to) {
  for (const pb::PBField& field : from.fields().fields()) {
    if (field.name().starts_with("_")) continue;
    pb::PBValue* source = ValueFor(from, field.fieldid());
    pb::PBValue* target = ValueFor(to, field.fieldid());
    // A source without a value never clears the target's, and a target without a value stays
    // without one.
    if (source != nullptr && target != nullptr) *target = *source;
  }
}

Status CopyEnvironment(PlannerEnv& env, const PlannerStatePtr& state, std::string_view from_head_id,
                       std::string_view to_head_id) {
  const std::string collection = orgconfig::CollectionNameMiljo(state->orgConfig.get());
  // Both features come from the one collection, and CopyValues counts on that: it uses the
  // source's field IDs to find the values in the target.
  ASSIGN_OR_RETURN(pb::PBFeature from, EnvironmentFeature(state, collection, from_head_id));
  ASSIGN_OR_RETURN(pb::PBFeature to, EnvironmentFeature(state, collection, to_head_id));
  CopyValues(from, to);
  ASSIGN_OR_RETURN(const std::string bytes, wire::Encode(to));
  const planner::ByteResult saved =
      planner::SavePBSlimFeature_PBSlimFeature(env, state, bytes, collection);
  // The save reports through text: an empty Failure means that it went well.
  if (!saved.Failure.empty()) return Errorf("kunne ikke kopiere Miljo %v", saved.Failure);
  return {};
}

}  // namespace

Status CopyPurchaseOrderData(PlannerEnv& env, const PlannerStatePtr& state,
                             std::string_view from_head_id, std::string_view to_head_id) {
  log::Infof("CopyPurchaseOrderData %v -> %v", from_head_id, to_head_id);
  ASSIGN_OR_RETURN(const SDPurchaseOrder from, LocalOrder(env, state, from_head_id));
  ASSIGN_OR_RETURN(SDPurchaseOrder to, LocalOrder(env, state, to_head_id));
  // Only this member of the loaded target is replaced; its head is stored again as it was read.
  to.AdditionalFields = CopiedFields(from, to);
  ASSIGN_OR_RETURN(const std::string json, ToJson(to));
  const planner::ByteResult stored =
      localorders::PersistPurchaseOrderLocally(env, state, to_head_id, json);
  if (!stored.Failure.empty()) {
    return Errorf("kunne ikke kopiere AdditionalFields %v", stored.Failure);
  }
  return CopyEnvironment(env, state, from_head_id, to_head_id);
}

Status CopySkogkulturData(PlannerEnv&, const PlannerStatePtr&, std::string_view from_head_id,
                          std::string_view to_head_id) {
  log::Infof("CopySkogkulturData %v -> %v", from_head_id, to_head_id);
  return {};
}

}  // namespace ovra::orderpresets
