// The purchase orders that the planner holds locally, each one feature of the organisation's
// orders collection (the first sync collection of the app feature "Ordre"), found by its head id,
// which is the collection's global-id field. The feature holds the order's JSON in "_value" and
// its additional fields as shadow attributes (shadow_fields.h). Each order read or written adds a
// "_headId" alternative to the database's sync filter, so the device syncs exactly the orders it
// has touched. The user's preferences live in the same collection, under the user's e-mail.
//
// Free functions over the planner's state. Threads may call them at once: the store serialises its
// own work, two writes of one order both run and the later wins (the local purchase-order store
// guards each order), and the preferences are changed under the env's preference lock.
#pragma once

#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/value/value.h"
#include "planner/planner/env.h"
#include "planner/planner/results.h"
#include "rireroro/purchaseorder/purchase_order.h"
#include "rireroro/purchaseorder/stored.h"
#include "sync/client/sync_client_database.h"

namespace ovra::orderdb {

using planner::PlannerEnv;
using planner::PlannerStatePtr;

// The stored order feature's own attributes.
inline constexpr char kHeadIdAttribute[] = "_headId";
inline constexpr char kModifiedAttribute[] = "_modified_Date";
inline constexpr char kModifiedByAttribute[] = "_modifiedBy";
inline constexpr char kValueAttribute[] = "_value";

// The orders database, with the head id's filter added; it is created on first use.
Result<syncclient::SyncClientDatabasePtr> orderSyncDB(const PlannerStatePtr& state,
                                                      std::string_view head_id);

// The stored "_value". An order that is not stored is an EmptyResult error.
Result<std::string> getBytesFromLocalSyncDB(const PlannerStatePtr& state, std::string_view head_id);
// The same, read as an order; the bytes are in the current form.
Result<purchaseorder::StoredPurchaseOrder> getOrderFromLocalSyncDB(const PlannerStatePtr& state,
                                                                   std::string_view head_id);
// Every stored attribute but the four of the feature's own.
Result<ValueMap> getOrderAttributesFromLocalSyncDB(const PlannerStatePtr& state,
                                                   std::string_view head_id);

// Registers the order with the trade system's controller, then stores the feature: the order's
// JSON, and its shadow and contractor-order attributes, where an attribute stored before keeps
// its value. Without an order only the JSON is written.
Status persistOrderToSyncDb(const PlannerStatePtr& state, std::string_view head_id,
                            std::string_view json, const purchaseorder::SDPurchaseOrder* order);
Status persistOrderBytesToSyncDb(const PlannerStatePtr& state, std::string_view head_id,
                                 std::string_view json);

// Moves the "_headId" filter of every database that indexes it and has the old one, adding the new
// one first. A database that cannot tell whether it has the index, or whose filter cannot be
// moved, fails the call after the others are done, and keeps the old filter for another try.
Status changeSyncFilterForNewHeadID(const PlannerStatePtr& state, std::string_view old_head_id,
                                    std::string_view new_head_id);

// The user's preferences: key to base64 of the value. None stored is an empty map.
Result<ValueMap> userPrefMap(const PlannerStatePtr& state);
// Empty bytes for a key never set.
planner::ByteResult UserPrefForKey(PlannerEnv& env, const PlannerStatePtr& state,
                                   std::string_view key);
planner::BoolResult SetUserPrefForKey(PlannerEnv& env, const PlannerStatePtr& state,
                                      std::string_view key, std::string_view value);

}  // namespace ovra::orderdb
