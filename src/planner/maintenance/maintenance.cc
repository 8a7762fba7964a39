/*
 * Runs the planner's one-time migrations and a set of separate upkeep tasks: sync filters, order
 * ids on features, the clearing of credentials and cache, and lookups passed on to the trade
 * client. Migration drives the first part and remembers finished steps as markers in the key/value
 * store. It reaches the local orders only through the LocalOrders hooks. Upkeep failures are
 * mostly logged and passed over, while lookups return theirs to the caller. Services in the state
 * snapshot may be absent, and most functions test for the one they need before using it.
 */
#include "planner/maintenance/maintenance.h"

#include <vector>

#include "base/cache/values.h"
#include "base/error/kinds.h"
#include "base/log/log.h"
#include "base/text/strings.h"
#include "base/version/version.h"
#include "model/collection/read_values.h"
#include "model/logic/write_values.h"
#include "org/companies/registry.h"
#include "org/orgconfig/sync_collections.h"
#include "planner/credentials/credentials.h"
#include "planner/offline/offline.h"
#include "schema/wire/log_text.h"

namespace ovra::planner {
namespace {

constexpr int kSignStatusBuild = 715;
constexpr int kEnvelopeIdBuild = 722;
constexpr char kEnvelopeKeyField[] = "verifiedContractEnvelopeKey";

Error NotReady() { return Errorf("sdclient not yet ready (missing auth)"); }
Error NoLocalOrders() { return Errorf("the local purchase-order store is not available"); }

// A marker counts as set when it reads as a value, whichever.
bool MarkerSet(cache::CacheRequestHandler& store, std::string_view key) {
  // WriteMarker stores the integer 1, and here it is enough that something reads back. A failed
  // read counts as not set, so a step may run more than once and must tolerate that.
  const Result<std::optional<bool>> marker = cache::BoolFromCache(store, key);
  return marker && marker->has_value();
}

void WriteMarker(cache::CacheRequestHandler& store, std::string_view key) {
  // A marker that cannot be written is not fatal: its step runs again at the next migration.
  if (const Status written = cache::IntToCache(store, key, 1); !written) {
    log::Errorf("Unable to write migration marker %v: %v", key, written.error());
  }
}

Result<PurchaseOrderSlims> ReadSummaries(const LocalOrders& orders) {
  // A hook may be unset, and is tested before the call so that its absence becomes an ordinary
  // error. The two helpers below do the same.
  if (!orders.localPurchaseOrders) return NoLocalOrders();
  return orders.localPurchaseOrders();
}

Result<purchaseorder::SDPurchaseOrder> ReadOrder(const LocalOrders& orders,
                                                 std::string_view head_id) {
  if (!orders.getPurchaseOrderFromLocal) return NoLocalOrders();
  return orders.getPurchaseOrderFromLocal(head_id);
}

Status StoreOrder(const LocalOrders& orders, const purchaseorder::SDPurchaseOrder& order) {
  if (!orders.persistPurchaseOrderLocally) return NoLocalOrders();
  return orders.persistPurchaseOrderLocally(order);
}

std::string Text(const BoolResult& result) {
  return Sprintf("{%v %v}", result.Success, result.Failure);
}

// Reads each listed order and stores it again with no change of its own; the write itself is the
// purpose, as storing an order renews its row and sign state.
void ReSaveWithSignStatus(PlannerEnv& env, const PlannerStatePtr& state,
                          const LocalOrders& orders) {
  const std::string_view marker = kSignStatusMarker;
  // The cached map data is deleted inside the argument of this log call, so removing the line
  // would remove the deletion too. Its outcome is only logged.
  log::Debugf("%v: Empty cache: %v", marker, Text(DeleteAllCachedMapData(env, state)));
  log::Debugf("%v: Making sure all local purchase orders have sign status set", marker);
  const Result<PurchaseOrderSlims> summaries = ReadSummaries(orders);
  if (!summaries) {
    log::Errorf("%v: Unable to fetch local POs: %v", marker, summaries.error());
    return;
  }
  for (const PurchaseOrderSlim& summary : *summaries) {
    const Result<purchaseorder::SDPurchaseOrder> order = ReadOrder(orders, summary.HeadID);
    if (!order) {
      log::Errorf("%v: Unable to get %v from local: %v", marker, summary.HeadID, order.error());
      // One unreadable order does not stop the others. As the marker is written afterwards
      // regardless, this order gets no second try from this step.
      continue;
    }
    if (const Status stored = StoreOrder(orders, *order); !stored) {
      log::Errorf("%v: Unable to persist slim with sign status: %v", marker, stored.error());
    } else {
      log::Infof("%v added sign state for %v", marker, summary.HeadID);
    }
  }
}

// An absent field, a value that is not text and empty text all count as no key, the same reading
// that copySignState applies to the row.
bool HasEnvelopeKey(const purchaseorder::SDPurchaseOrder& order) {
  const auto found = order.AdditionalFields.find(kEnvelopeKeyField);
  return found != order.AdditionalFields.end() && found->second.IfText() != nullptr &&
         !found->second.IfText()->empty();
}

// Looks up an envelope id for orders that lack one, then stores every order it could read.
void RepairEnvelopeIds(const LocalOrders& orders) {
  const std::string_view marker = kEnvelopeIdMarker;
  log::Debugf("%v: Making sure all local purchase orders VerifiedID", marker);
  const Result<PurchaseOrderSlims> summaries = ReadSummaries(orders);
  if (!summaries) {
    log::Errorf("%v: Unable to fetch local POs: %v", marker, summaries.error());
    return;
  }
  for (const PurchaseOrderSlim& summary : *summaries) {
    Result<purchaseorder::SDPurchaseOrder> order = ReadOrder(orders, summary.HeadID);
    if (!order) {
      log::Warnf("%v: Unable to get local PO for headID %v: %v", marker, summary.HeadID,
                 order.error());
      continue;
    }
    // The order number comes from the list row, not from the order. A missing number, 0 or a
    // negative one has no envelope to look up.
    if (!HasEnvelopeKey(*order) && summary.OrderNum && *summary.OrderNum > 0) {
      // An unset hook is turned into a failure text, so it takes the same path as a lookup that
      // failed.
      const StringResult envelope =
          orders.EnvelopeIdForOrderNum
              ? orders.EnvelopeIdForOrderNum(*summary.OrderNum)
              : StringResult{.Failure = "the e-signing service is not available"};
      // The failure is tested first because Success is empty then as well; only an empty Success
      // without a failure means that no envelope exists.
      if (!envelope.Failure.empty()) {
        log::Warnf("%v: Unable to get envelopeID for headID %v: %v", marker, summary.HeadID,
                   envelope.Failure);
      } else if (envelope.Success.empty()) {
        log::Debugf("%v: No envelopeID found for %v", marker, *summary.OrderNum);
      } else {
        log::Infof("%v: Order %v has no envelope, setting %v", marker, summary.HeadID,
                   envelope.Success);
        order->AdditionalFields[kEnvelopeKeyField] = Value(envelope.Success);
      }
    } else {
      log::Debugf("%v: Not setting EnvelopeID for %v", marker, summary.HeadID);
    }
    // Outside the condition above, so an order is stored again also when its lookup failed, found
    // nothing or was not needed.
    if (const Status stored = StoreOrder(orders, *order); !stored) {
      log::Errorf("%v: Unable to persist envelope ID: %v", marker, stored.error());
    } else {
      log::Infof("%v Re-persisted %v", marker, summary.HeadID);
    }
  }
}

// The list moves to the key of the organisation. Without an organisation number it stays where
// it is: under "local_orders_" alone no organisation would ever find it again.
void RenameOrderList(const PlannerState& state) {
  const std::string old_key = "local_orders";
  if (state.orgNum.empty()) {
    log::Debugf("Cache migration from %v waits for an organisation number", old_key);
    return;
  }
  // For organisation "123" the list moves from "local_orders" to "local_orders_123", the key that
  // ListKey in slim_list.cc reads.
  const std::string new_key = "local_orders_" + state.orgNum;
  // No marker guards the rename, so it is tried at each migration that has an organisation number.
  // The result is logged at info level whether it succeeded or not.
  const Status renamed = state.cacheServer->Rename(old_key, new_key, cache::kLocalObjects);
  log::Infof("Cache migration from %v to %v result: '%v'", old_key, new_key,
             renamed ? std::string("<nil>") : renamed.error().text());
}

// The pointer is borrowed: the state owns the client, so the caller must hold the state for as
// long as it uses the pointer.
Result<tradeclient::PlannerClient*> TradeClient(const PlannerState& state) {
  if (!state.sdClient) return NotReady();
  return state.sdClient.get();
}

}  // namespace

void Migration(PlannerEnv& env, const PlannerStatePtr& state, const LocalOrders& orders) {
  // The markers live in this store. Without it no step could tell whether it had already run, so
  // none is tried.
  if (!state->cacheServer) {
    log::Errorf("Unable to migrate: %v", "no cache server");
    return;
  }
  cache::CacheRequestHandler& store = *state->cacheServer;
  // This step depends on its marker alone, while the two later ones also need a minimum build.
  if (!MarkerSet(store, kSluttrapportFilterMarker)) {
    log::Debugf("Handling migration %v", kSluttrapportFilterMarker);
    maintainSyncDbFiltersForActiveSkogkulturJobs(env, state, "SluttrapportUngskogpleie",
                                                 "_globalId");
    maintainSyncDbFiltersForActiveSkogkulturJobs(env, state, "SluttrapportPlanting", "_globalId");
    // Both calls above only log their failures, so the marker is written even if no filter was
    // added.
    WriteMarker(store, kSluttrapportFilterMarker);
  }

  // Comes before the two steps that read the list, since the list is looked up under the
  // organisation's key.
  RenameOrderList(*state);

  // A step's marker is written once it has begun, whatever it meets; step 4's before step 3's.
  const int build = version::DevavuzBuild();
  // Both conditions are settled before either step runs. On an install without markers, build 714
  // runs neither step, 715 to 721 only the sign status, and 722 or later both.
  const bool sign_status = build >= kSignStatusBuild && !MarkerSet(store, kSignStatusMarker);
  const bool envelope_ids = build >= kEnvelopeIdBuild && !MarkerSet(store, kEnvelopeIdMarker);
  if (sign_status) ReSaveWithSignStatus(env, state, orders);
  if (envelope_ids) RepairEnvelopeIds(orders);
  // Both markers wait until both steps have returned. If the process ends earlier, neither is set
  // and the steps that were due run again next time.
  if (envelope_ids) WriteMarker(store, kEnvelopeIdMarker);
  if (sign_status) WriteMarker(store, kSignStatusMarker);
}

// Gives the child collection one sync filter for each global id in the source collection, so that
// the child's sync follows the jobs held on the device. Each early return leaves the filters as
// they were.
void maintainSyncDbFiltersForActiveSkogkulturJobs(PlannerEnv&, const PlannerStatePtr& state,
                                                  std::string_view child_feature,
                                                  std::string_view attribute_key) {
  const std::vector<std::string> jobs =
      state->orgConfig ? orgconfig::CollectionsForFeature(state->orgConfig->sync(), "Skogkultur")
                       : std::vector<std::string>();
  if (jobs.empty()) {
    log::Warnf("No collections found for skogkultur feature");
    return;
  }
  // Only the first collection configured for the feature serves as the source; others are not
  // read.
  const std::string& source_name = jobs.front();
  // Missing sync databases become a null pointer inside a successful result, which is why the test
  // below checks both the result and the pointer. Once past it, syncDbs is known to be set and is
  // used further down without another test.
  const Result<syncdbs::SyncClientDatabasePtr> source =
      state->syncDbs ? state->syncDbs->GetSyncDbMaybe(source_name)
                     : Result<syncdbs::SyncClientDatabasePtr>(nullptr);
  if (!source || !*source) {
    log::Warnf("No source col found for %s", source_name);
    return;
  }
  const Result<std::vector<std::string>> ids = (*source)->db().GetAllGlobalIds();
  if (!ids) {
    log::Warnf("Unable to get global ids for %s", source_name);
    return;
  }
  // The child collection's name is the organisation's prefix followed directly by the feature
  // name.
  const std::string child_name =
      companies::PrefixForOrgNum(state->orgNum) + std::string(child_feature);
  const Result<syncdbs::SyncClientDatabasePtr> child = state->syncDbs->GetSyncDb(child_name);
  if (!child) {
    log::Warnf("Unable to get child col for %s", child_feature);
    return;
  }
  // Filters are added one call at a time: ids "a" and "b" give two filters, each with a single
  // condition on the attribute key. An id that fails is logged and the next one is tried.
  for (const std::string& id : *ids) {
    pb::PBSyncInputFilter filter;
    pb::PBAttributeQueryFilter* condition = filter.add_attributequeryfilter();
    condition->set_key(std::string(attribute_key));
    condition->set_stringval(id);
    const Result<syncclient::SyncClientSummary> summary =
        (*child)->AddSyncFilters(Context(), filter);
    if (!summary) {
      log::Warnf("Unable to add filters for %s", child_feature);
      continue;
    }
    summary->LogIfInteresting({"maintainSyncDbFiltersForActiveSkogkulturJobs"});
  }
}

// Copies the order ids known to the trade system into the feature's own values. The feature is
// changed in place and no status is returned, so every failure leaves it with the values set so
// far.
void setServiceAndContractorOrderIDs(PlannerEnv&, const PlannerStatePtr& state,
                                     const LocalOrders& orders, const model::Collection& collection,
                                     pb::PBSlimFeature& feature) {
  const Result<std::optional<std::string>> read =
      model::StringValueForAttrName(collection, feature.values(), "_headId");
  // A feature without a usable head id belongs to no order and is left alone without a log line.
  if (!read || !*read || (*read)->empty()) return;
  const std::string* head = &**read;
  const Result<purchaseorder::SDPurchaseOrder> order = ReadOrder(orders, *head);
  if (!order) {
    log::Infof("Unable to get purchase order for %v: %v", *head, order.error());
    return;
  }
  // An order that is not activated is left before the trade client is asked.
  if (!order->IsActivated()) return;
  // A missing client is folded into the result, so it is logged in the same way as a failed
  // request.
  Result<model::OrderNumBundle> bundle =
      state->sdClient ? state->sdClient->OrderNumBundleByHeadID(*head, std::nullopt)
                      : Result<model::OrderNumBundle>(NotReady());
  if (!bundle) {
    log::Infof("Unable to get service- and contractor order id for %v: %v", *head, bundle.error());
    return;
  }
  std::vector<std::string> updated;
  for (const auto& [key, value] : bundle->KeyValueMap()) {
    // Each key is set on its own, so one that fails does not undo or prevent the others.
    const Status set =
        model::SetValueForAttrName(collection, *feature.mutable_values(), key, value);
    if (!set) {
      // A NoOpError is passed over without a warning, and the key is not counted as updated. Other
      // errors are logged.
      if (set.error().As<NoOpError>() == nullptr) {
        log::Warnf("Unable to set %v order ID for %v: %v", key, *head, set.error());
      }
      continue;
    }
    // Collected for the log only; the feature already holds the value.
    updated.push_back(Sprintf("'%v':'%v'", key, value));
  }
  if (updated.empty()) {
    log::Debugf("Did not update contractor- or service order ids for %v", *head);
  } else {
    log::Debugf("Updated ids for feature in %v: [%v]", collection.Name, text::Join(updated, ", "));
  }
}

// Clears three places in turn: the token in the key/value store, the trade client's cached token
// and the stored credential list. A failure in one is logged and does not keep the next from being
// tried; a missing store or client is skipped.
void removeCredentials(PlannerEnv&, const PlannerStatePtr& state) {
  if (state->cacheServer) {
    if (const Result<int64_t> deleted =
            state->cacheServer->DeleteUrl(cache::kLocalObjects, "oq_auth_token");
        !deleted) {
      log::Warnf("Unable to delete auth token from cache: %v", deleted.error());
    }
  }
  if (state->sdClient) {
    if (const Status removed = state->sdClient->RemoveCachedToken(); !removed) {
      log::Warnf("Unable to remove cached token: %v", removed.error());
    }
  }
  // The stored list is reached without the endpoint list, so that a logout without network
  // still forgets every credential.
  const Result<tradeendpoints::CredentialStore> credentials = TradeCredentials(*state);
  if (!credentials) {
    log::Warnf("Unable to create endpointsfetcher: %v", credentials.error());
    return;
  }
  // The stored list is cleared by persisting an empty one over it.
  if (const Status deleted = credentials->doPersistCredentials({}); !deleted) {
    log::Warnf("Unable to delete credentials: %v", deleted.error());
  }
}

IntResult ClearVsysCache(PlannerEnv&, const PlannerStatePtr& state) {
  if (!state->cacheServer) return {.Failure = "no cache server"};
  // An organisation number that is not set names no collection.
  if (state->orgNum.empty()) return {.Success = 0};
  // The organisation number is itself the name of the collection. The count that the store reports
  // becomes Success, and an error is passed on as text.
  const Result<int64_t> removed = state->cacheServer->DeleteCollection(state->orgNum);
  if (!removed) return {.Failure = removed.error().text()};
  return {.Success = *removed};
}

// Asks the sync server directly instead of reading a local database, so it needs a server
// connection each time. The query is for features in the organisation's polygon collection whose
// _headId equals the given one.
Result<std::string> ProductionPlaceAsGeoJSON(PlannerEnv&, const PlannerStatePtr& state,
                                             std::string_view head_id) {
  pb::PBSyncInput input;
  input.set_collection(companies::PrefixForOrgNum(state->orgNum) + "PEUDRPolygon");
  pb::PBAttributeQueryFilter* condition = input.mutable_filter()->add_attributequeryfilter();
  condition->set_key("_headId");
  condition->set_stringval(std::string(head_id));
  condition->set_operator_("==");
  input.set_clientid(state->clientId);
  // Either the databases or their server client may be absent; both cases end in the same error
  // through the result below.
  const std::shared_ptr<syncserver::SyncServerClient> server =
      state->syncDbs ? state->syncDbs->Server() : nullptr;
  Result<pb::PBSyncOutput> output = server
                                        ? server->PerformSync(Context(), input)
                                        : Result<pb::PBSyncOutput>(Errorf("no sync server client"));
  if (!output) return Errorf("unable to get simplified EUDR polygon: %v", output.error());
  // A reply can succeed and still hold nothing to use. No features, a first feature without
  // geometry and an empty geometry are all errors here, so a success carries text that is not
  // empty.
  if (output->features().empty() || !output->features(0).has_geometry() ||
      output->features(0).geometry().geom().empty()) {
    return Errorf("unable to get simplified EUDR polygon for %v", head_id);
  }
  // Only the first feature is answered, its geometry passed on as the server sent it.
  return output->features(0).geometry().geom();
}

// The unnamed text parameter is not used: the order id alone selects the order. As in the three
// lookups below, a missing client returns the not-ready error before any request.
Result<tradeclient::ContractorOrderWithBody> GetContractorOrderWithHead(
    PlannerEnv&, const PlannerStatePtr& state, std::string_view, std::string_view order_id,
    const tradeclient::OptParms& parms) {
  ASSIGN_OR_RETURN(tradeclient::PlannerClient* const client, TradeClient(*state));
  return client->GetContractorOrderWithHead(order_id, parms);
}

Result<tradeclient::Fetched<rireroro::SDContractorOrderSearchResultRow>>
GetContractorOrderWithCache(PlannerEnv&, const PlannerStatePtr& state, std::string_view org_num,
                            std::string_view order_id, const tradeclient::OptParms& parms) {
  ASSIGN_OR_RETURN(tradeclient::PlannerClient* const client, TradeClient(*state));
  // Here the organisation number is passed on to the client, unlike in the neighbouring lookups.
  return client->GetContractorOrderWithCache(org_num, order_id, parms);
}

// Selects by the order reference only; the text parameter before it is ignored, as it is in
// GetRetroLocalLocation.
Result<rireroro::SDRetroSupplyPoints> GetRetroSupplyPoints(PlannerEnv&,
                                                           const PlannerStatePtr& state,
                                                           std::string_view,
                                                           std::string_view order_ref,
                                                           const tradeclient::OptParms& parms) {
  ASSIGN_OR_RETURN(tradeclient::PlannerClient* const client, TradeClient(*state));
  return client->GetRetroSupplyPoints(order_ref, parms);
}

Result<rireroro::SDRetroLocalLocations> GetRetroLocalLocation(PlannerEnv&,
                                                              const PlannerStatePtr& state,
                                                              std::string_view,
                                                              std::string_view order_ref,
                                                              const tradeclient::OptParms& parms) {
  ASSIGN_OR_RETURN(tradeclient::PlannerClient* const client, TradeClient(*state));
  return client->GetRetroLocalLocation(order_ref, parms);
}

syncdbs::SyncDbsPtr GetSynkDbsForTest(PlannerEnv&, const PlannerStatePtr& state) {
  // May be null when the state has no sync databases. The caller shares them with the state and
  // does not get a copy.
  return state->syncDbs;
}

// The answer is a text of length 1 holding a single zero byte, which is not the same as an empty
// text. The count and character form is needed because building it from the literal "\0" would
// stop at the zero byte and give length 0.
Result<std::string> PanicIssue(PlannerEnv&, const PlannerStatePtr&) { return std::string(1, '\0'); }

}  // namespace ovra::planner
