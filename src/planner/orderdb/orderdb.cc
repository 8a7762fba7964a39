/*
 * Reads and writes purchase orders and the user's preferences as features of one sync collection
 * in the local database. Every read or write of a record goes through orderSyncDB, which adds a
 * filter on the record's id, so even a lookup that finds nothing leaves the id subscribed.
 * StoredFeature fetches the row, and StoredBytes and StoredAttributes take the JSON or the other
 * attributes from it. Persist merges those attributes with what the order yields and writes the
 * feature whole. Orders reach Persist only after the controller has accepted them, while
 * preferences go there directly under the preference lock.
 */
#include "planner/orderdb/orderdb.h"

#include <mutex>
#include <utility>
#include <vector>

#include "base/error/kinds.h"
#include "base/log/log.h"
#include "base/oqtime/clock.h"
#include "base/text/encoding.h"
#include "base/value/json.h"
#include "org/orgconfig/sync_collections.h"
#include "planner/orderdb/shadow_fields.h"
#include "rireroro/model/contractor_orders.h"
#include "rireroro/tradeclient/order_controller.h"
#include "store/features/ags_writes.h"
#include "store/queries/layer_queries.h"
#include "sync/features/filter_move.h"
#include "sync/features/search.h"

namespace ovra::orderdb {
namespace {

constexpr uint32_t kOrderBatchSize = 100;

// An id as log lines and error texts show it: the preferences' id is the user's e-mail address,
// which is left out.
struct Shown {
  // A borrowed view: the id's text must outlive this object, so it is built from a caller's
  // argument or the state's e-mail and passed down the call.
  std::string_view head_id;
  bool personal = false;

  std::string String() const { return personal ? "" : std::string(head_id); }
};

// The filter added on access and the one moved later are both built here, so the two have the same
// key and form.
pb::PBAttributeQueryFilter HeadIdFilter(std::string_view head_id) {
  pb::PBAttributeQueryFilter filter;
  filter.set_key(kHeadIdAttribute);
  filter.set_stringval(std::string(head_id));
  return filter;
}

// On success the list has at least one feature, which is why the callers take front() without a
// check. A missing row is an EmptyResult, which userPrefMap relies on to tell a first use from a
// real failure.
Result<model::AttributeFeatures> StoredFeature(const PlannerStatePtr& state,
                                               std::string_view head_id, Shown shown,
                                               std::string_view failure) {
  ASSIGN_OR_RETURN(const syncclient::SyncClientDatabasePtr db, orderSyncDB(state, head_id));
  Result<model::AttributeFeatures> found =
      store::GetAttributeFeaturesForDbQuery(db->db(), {.ObjectIds = {std::string(head_id)}});
  // The store's failure becomes a new error made from its text, with the caller's own prefix, and
  // so stays apart from the EmptyResult below.
  if (!found) return Error(Sprintf("%s %v: %v", failure, shown.String(), found.error().text()));
  if (found->empty()) {
    return NewEmptyResult(Sprintf("local sync DB does not know about %v", shown.String()));
  }
  return found;
}

Result<std::string> StoredBytes(const PlannerStatePtr& state, std::string_view head_id,
                                Shown shown) {
  ASSIGN_OR_RETURN(const model::AttributeFeatures found,
                   StoredFeature(state, head_id, shown, "unable to get order from sync db for"));
  // An absent attribute is read as a null Value, so absent and stored null end in the same error.
  // The conditional makes a temporary that the const reference keeps alive to the end of the
  // function, so the text pointer below stays valid until it is copied out.
  const Value& value = found.front().Attributes.contains(kValueAttribute)
                           ? found.front().Attributes.at(kValueAttribute)
                           : Value();
  if (value.IsNull()) return Errorf("order feature missing _value");
  const std::string* text = value.IfText();
  if (text == nullptr) return Errorf("order feature has incorrect _value type %v", value);
  return *text;
}

Result<ValueMap> StoredAttributes(const PlannerStatePtr& state, std::string_view head_id,
                                  Shown shown) {
  ASSIGN_OR_RETURN(model::AttributeFeatures found,
                   StoredFeature(state, head_id, shown, "unable to get order attributes for"));
  ValueMap attributes = std::move(found.front().Attributes);
  // Persist lays these attributes over the ones it has just set, so leaving the old "_value" in
  // here would put the previous JSON back over the new one.
  for (const char* own :
       {kValueAttribute, kHeadIdAttribute, kModifiedAttribute, kModifiedByAttribute}) {
    attributes.erase(own);
  }
  return attributes;
}

// Only text can be empty here. A stored zero or false does not count, and so wins over the order's
// value in Persist.
bool IsEmptyText(const Value& value) {
  const std::string* text = value.IfText();
  return text != nullptr && text->empty();
}

// The attributes that the order's contents give: its shadow fields, and who works it.
ValueMap ExtractedAttributes(const purchaseorder::SDPurchaseOrder& order, Shown shown) {
  // If no shadow fields can be extracted, the map starts empty and the order is still stored, with
  // its contractor attributes.
  ValueMap extracted = ExtractShadowFieldsMap(order.AdditionalFields).value_or(ValueMap());
  const rireroro::SDContractorOrders& contractors = order.ContractorOrders;
  if (!contractors.empty()) {
    // Taken from the first contractor order alone, and written even when it is empty text. Persist
    // lets a later save replace such an empty value.
    extracted["_serviceOrderId"] = contractors.front().ServiceOrderID;
    const std::pair<const char*, std::optional<std::string>> found[] = {
        {"_workTeamOrgNumHOGST", rireroro::WorkTeamOrgNumHOGST(contractors)},
        {"_workTeamOrgNumLASS", rireroro::WorkTeamOrgNumLASS(contractors)},
        {"_orderId", rireroro::OrderID(contractors)},
        {"_forwarderOrderId", rireroro::ForwarderOrderID(contractors)},
    };
    // A value that was not found adds no name at all, so the merge in Persist leaves whatever is
    // stored under that name.
    for (const auto& [name, value] : found) {
      if (value) extracted[name] = *value;
    }
  }
  log::Debugf("Extracted %d shadow fields for order %v", extracted.size(), shown.String());
  return extracted;
}

// Takes no lock between the read of the stored attributes and the write. A caller that needs the
// two as one step, as SetUserPrefForKey does, must hold its own.
Status Persist(const PlannerStatePtr& state, std::string_view head_id, std::string_view json,
               const purchaseorder::SDPurchaseOrder* order, Shown shown) {
  ASSIGN_OR_RETURN(const syncclient::SyncClientDatabasePtr db, orderSyncDB(state, head_id));

  Result<ValueMap> stored = StoredAttributes(state, head_id, shown);
  // A first save has no stored feature, so a failed read is expected here and the merge goes on
  // with an empty map.
  if (!stored) {
    log::Debugf("Could not read existing attributes for %v (may be new order): %v", shown.String(),
                stored.error());
    stored = ValueMap();
  }
  // What is stored already keeps its value; the order adds names, and fills in those stored
  // empty (a contractor order's service order id before the trade system gave one).
  ValueMap merged = order != nullptr ? ExtractedAttributes(*order, shown) : ValueMap();
  // Counted before the loop below adds the stored names, so that the log can tell the two sources
  // apart.
  const size_t extracted = merged.size();
  for (const auto& [name, value] : *stored) {
    // With "note" stored as "first" and "_serviceOrderId" as "", an order giving "second" and
    // "so-1" ends as "first" and "so-1". An empty stored value whose name the order lacks is kept
    // as it is.
    if (!IsEmptyText(value) || !merged.contains(name)) merged.insert_or_assign(name, value);
  }
  log::Debugf("Merged %d total shadow fields for order %v (existing: %d, new: %d)", merged.size(),
              shown.String(), stored->size(), extracted);

  model::AttributeFeature feature{.Attributes = {
                                      {kHeadIdAttribute, std::string(head_id)},
                                      {kModifiedAttribute, oqtime::EpochD(state->syncDbs->clock())},
                                      {kModifiedByAttribute, state->email},
                                      {kValueAttribute, std::string(json)},
                                  }};
  for (auto& [name, value] : merged) feature.Attributes.insert_or_assign(name, std::move(value));
  return store::PersistFeatures(db->db(), {model::Feature(std::move(feature))}, state->clientId)
      .status;
}

}  // namespace

Result<syncclient::SyncClientDatabasePtr> orderSyncDB(const PlannerStatePtr& state,
                                                      std::string_view head_id) {
  if (!state->syncDbs) return Errorf("no sync databases");
  // An empty name is refused before AddSyncDatabase could be asked for a database without a
  // collection.
  const std::string collection = orgconfig::CollectionNameOrdre(state->orgConfig.get());
  if (collection.empty()) return Errorf("the organisation has no orders collection");
  pb::PBSyncInputFilter filter;
  *filter.add_attributequeryfilter() = HeadIdFilter(head_id);
  // A filter is stored for the background sync to pull; only a new database syncs at once, to
  // learn its collection.
  ASSIGN_OR_RETURN(syncdbs::AddedSyncDatabase added,
                   state->syncDbs->AddSyncDatabase(Context(), {.Collection = collection,
                                                               .Filter = std::move(filter),
                                                               .BatchSize = kOrderBatchSize,
                                                               .SkipFilterSync = true}));
  return std::move(added.client);
}

Result<std::string> getBytesFromLocalSyncDB(const PlannerStatePtr& state,
                                            std::string_view head_id) {
  return StoredBytes(state, head_id, {head_id});
}

// The errors of the read are handed on as they are, so an order that is not stored is still an
// EmptyResult to the caller.
Result<purchaseorder::StoredPurchaseOrder> getOrderFromLocalSyncDB(const PlannerStatePtr& state,
                                                                   std::string_view head_id) {
  ASSIGN_OR_RETURN(const std::string bytes, getBytesFromLocalSyncDB(state, head_id));
  return purchaseorder::PoFromBytes(bytes);
}

Result<ValueMap> getOrderAttributesFromLocalSyncDB(const PlannerStatePtr& state,
                                                   std::string_view head_id) {
  return StoredAttributes(state, head_id, {head_id});
}

Status persistOrderToSyncDb(const PlannerStatePtr& state, std::string_view head_id,
                            std::string_view json, const purchaseorder::SDPurchaseOrder* order) {
  // The controller gives the order's other collections their filters.
  if (!state->sdCtrl) return Errorf("the timber-order controller is not set up");
  // Must come before Persist: when the controller refuses the order, the call returns here and no
  // feature is written. The last argument asks it to skip the sync.
  RETURN_IF_ERROR(state->sdCtrl->AddOrder(state->orgNum, head_id, state->syncDbs, true));
  return Persist(state, head_id, json, order, {head_id});
}

Status persistOrderBytesToSyncDb(const PlannerStatePtr& state, std::string_view head_id,
                                 std::string_view json) {
  // With a null order nothing is extracted, so the shadow attributes stored earlier survive the
  // merge unchanged beside the new JSON.
  return persistOrderToSyncDb(state, head_id, json, nullptr);
}

Status changeSyncFilterForNewHeadID(const PlannerStatePtr& state, std::string_view old_head_id,
                                    std::string_view new_head_id) {
  if (!state->syncDbs) return Errorf("no sync databases");
  const pb::PBAttributeQueryFilter old_filter = HeadIdFilter(old_head_id);
  const pb::PBAttributeQueryFilter new_filter = HeadIdFilter(new_head_id);
  // Every database that may filter on the old id, or the order's rows there would stop coming.
  ASSIGN_OR_RETURN(
      const std::vector<syncclient::SyncClientDatabasePtr> dbs,
      syncfeatures::CheckedDatabasesWithAttributeIndexForField(*state->syncDbs, kHeadIdAttribute));
  // Failed moves are gathered instead of returned at once, so one database's failure does not keep
  // the later ones from being tried.
  std::vector<Error> failures;
  for (const syncclient::SyncClientDatabasePtr& db : dbs) {
    // There are three outcomes: an error, true for a moved filter, and false for a database that
    // never had the old one. The last is no failure, so an id that nobody filters on gives
    // success.
    const Result<bool> moved = syncfeatures::MoveSyncFilter(*db, old_filter, new_filter);
    if (!moved) {
      log::Errorf("Unable to move attribute filter _headId=%v in %v: %v", old_head_id,
                  db->Collection, moved.error());
      failures.push_back(moved.error());
    } else if (*moved) {
      log::Debugf("Moved attribute sync filter for %v in %v to %v", old_head_id, db->Collection,
                  new_head_id);
    } else {
      log::Debugf("%v did not have sync filter for old headId %v", db->Collection, old_head_id);
    }
  }
  RETURN_IF_ERROR(JoinErrors(std::move(failures)), "unable to move the sync filter of %v to %v",
                  old_head_id, new_head_id);
  return {};
}

Result<ValueMap> userPrefMap(const PlannerStatePtr& state) {
  // The second member of the braces marks the id as personal, which keeps the e-mail address out
  // of the error text. The read also adds a filter for the user's record, as for an order.
  const Result<std::string> bytes = StoredBytes(state, state->email, {state->email, true});
  if (!bytes) {
    // Only a missing record counts as no preferences. Any other error must be returned, because
    // SetUserPrefForKey would otherwise write a map holding just its new key over all those
    // stored.
    if (bytes.error().As<EmptyResult>() == nullptr) return bytes.error();
    log::Debug("User prefs empty");
    return ValueMap();
  }
  ASSIGN_OR_RETURN(Value prefs, ParseJson(*bytes));
  // A stored JSON null is read as no preferences, not as a record of the wrong type.
  if (prefs.IsNull()) return ValueMap();
  ValueMap* map = prefs.IfMap();
  if (map == nullptr)
    return Errorf("the user preferences are a %s, not an object", prefs.TypeName());
  return std::move(*map);
}

planner::ByteResult UserPrefForKey(PlannerEnv& env, const PlannerStatePtr& state,
                                   std::string_view key) {
  (void)env;
  const Result<ValueMap> prefs = userPrefMap(state);
  if (!prefs) return planner::NewByteResultErr(prefs.error(), "Feil ved lesing av %v", key);
  const auto found = prefs->find(key);
  if (found == prefs->end()) {
    log::Debugf("No value exist for user pref %v", key);
    // Both the bytes and the failure are empty, so a caller sees a key that was never set as a
    // success without content.
    return {};
  }
  const std::string* text = found->second.IfText();
  if (text == nullptr) {
    return planner::NewByteResultMsg("Ugyldig datatype lagret %v (%v)", found->second.TypeName(),
                                     found->second);
  }
  // Base64 carries bytes that are awkward in JSON text: "YQBi" decodes to the three bytes a, zero
  // and b.
  Result<std::string> bytes = text::Base64Decode(*text);
  if (!bytes) return planner::NewByteResultErr(bytes.error(), "Ugyldig base64-streng");
  return {.Bytes = *std::move(bytes)};
}

planner::BoolResult SetUserPrefForKey(PlannerEnv& env, const PlannerStatePtr& state,
                                      std::string_view key, std::string_view value) {
  // One lock from the read to the write, so that preferences set at once are all kept.
  const std::lock_guard lock(env.prefLock());
  Result<ValueMap> prefs = userPrefMap(state);
  if (!prefs) {
    return planner::NewBoolResultErr(prefs.error(), "Feil ved lesing av eksisterendeav %v: %v", key,
                                     prefs.error());
  }
  (*prefs)[std::string(key)] = text::Base64Encode(value);
  // All preferences share one JSON object, so setting one key rewrites the whole record. That is
  // why the lock has to cover the read as well.
  const Result<std::string> json = ToJson(*prefs);
  if (!json) return planner::NewBoolResultErr(json.error(), "Feil ved serialisering av user prefs");
  // The record is no order, so the trade system's controller is not told of it.
  return planner::NewBoolResultErr(
      Persist(state, state->email, *json, nullptr, {state->email, true}),
      "Feil ved oppdatering/lagring av user prefs");
}

}  // namespace ovra::orderdb
