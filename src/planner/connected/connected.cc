/*
 * Finds earlier orders under a geometry through the sync server, keeps the user's choices from one
 * search to the next, and moves a chosen order's registrations into and out of the local
 * databases. A reload compares the hash of the geometry text with the one in the document passed
 * in, and goes on to the search only when they differ. Connecting and disconnecting walk the same
 * list of collections in the same order and stop at the first failure; what was done in the
 * collections before it stays done. No state is kept here between calls: documents, databases and
 * configuration come in with the arguments.
 */
#include "planner/connected/connected.h"

#include <algorithm>
#include <set>
#include <utility>

#include "base/crypto/hash.h"
#include "base/jsonrequest/json_request.h"
#include "base/log/log.h"
#include "base/text/strings.h"
#include "base/value/json.h"
#include "model/collection/collection.h"
#include "model/logic/write_values.h"
#include "org/companies/registry.h"
#include "planner/planner/http_client.h"
#include "sync/client/stored_state.h"
#include "sync/features/indexed.h"
#include "sync/registry/sync_dbs.h"

namespace ovra::planner {
namespace {

constexpr char kHeadIdField[] = "_headId";
constexpr char kParentField[] = "_parentGlobalId";

// The prefix is joined directly to the bare collection name, so UM and Sporlogg give UMSporlogg.
std::string companyPrefix(const PlannerState& state) {
  return companies::PrefixForOrgNum(state.orgNum);
}

// The user's choices carry over by order and kind; the first match decides.
void FlagExistingConnections(ConnectedFeatures& fresh, const ConnectedFeatures& existing) {
  // A null list on either side leaves nothing to carry over, and dereferencing it would be
  // undefined.
  if (!fresh.orders || !existing.orders) return;
  for (ConnectedFeaturesOrder& order : *fresh.orders) {
    const auto same =
        std::ranges::find_if(*existing.orders, [&](const ConnectedFeaturesOrder& old) {
          return old.globalId == order.globalId && old.orderType == order.orderType;
        });
    // Only a true flag is copied. With h-1 and h-3 connected before and a new list of h-2 and h-1,
    // h-1 becomes connected, h-2 keeps the false it was built with, and the choice for h-3 goes
    // with the order.
    if (same != existing.orders->end() && same->connected) order.connected = true;
  }
}

Result<syncdbs::SyncClientDatabasePtr> connectedDb(const PlannerState& state,
                                                   std::string_view collection) {
  // Tested here so that connecting and disconnecting both answer an error when there are no
  // databases, instead of dereferencing null.
  if (state.syncDbs == nullptr) return Errorf("no sync databases");
  return state.syncDbs->GetSyncDb(companyPrefix(state) + std::string(collection));
}

// Stamps each received registration with the job as its parent before it is stored.
class syncOutputHandler {
 public:
  explicit syncOutputHandler(std::string parent) : parent_(std::move(parent)) {}

  // Works in place on the output. The first feature that cannot be stamped ends the batch with its
  // error, and an id is noted only after its feature has been stamped.
  Status Do(pb::PBSyncOutput& output, const model::Collection& col) {
    for (pb::PBSlimFeature& feature : *output.mutable_features()) {
      RETURN_IF_ERROR(
          model::SetValueForAttrName(col, *feature.mutable_values(), kParentField, Value(parent_)));
      received_.push_back(feature.geometry().globalid());
    }
    return {};
  }
  const std::vector<std::string>& received() const { return received_; }

 private:
  const std::string parent_;
  // Adds up over repeated calls of Do on the same handler, so one event can name what came in
  // several outputs.
  std::vector<std::string> received_;
};

// The result follows the order of the second list: {1, 2, 3} and {3, 4, 1} give {3, 1}. The set
// makes each lookup logarithmic instead of a walk through the first list.
std::vector<int64_t> intersection(const std::vector<int64_t>& first,
                                  const std::vector<int64_t>& second) {
  const std::set<int64_t> in_first(first.begin(), first.end());
  std::vector<int64_t> both;
  for (const int64_t id : second) {
    if (in_first.contains(id)) both.push_back(id);
  }
  return both;
}

// Neither lookup is narrow enough alone: the head id also finds registrations that the order has
// lent to another job, and the parent also finds the job's registrations from other orders. Only
// ids found by both are deleted.
Status disconnectIn(PlannerEnv& env, const PlannerState& state, std::string_view name,
                    const std::string& job_global_id, const std::string& other_head_id) {
  ASSIGN_OR_RETURN(const syncdbs::SyncClientDatabasePtr client, connectedDb(state, name));
  ASSIGN_OR_RETURN(const model::CollectionPtr col, client->db().GetTheCollection());
  // A null collection gives two null fields, so the single test below covers an unknown collection
  // as well as an unknown field. Either case is logged and answered as success, which lets the
  // caller go on to the next collection.
  const pb::PBField* head = col ? col->FieldForName(kHeadIdField) : nullptr;
  const pb::PBField* parent = col ? col->FieldForName(kParentField) : nullptr;
  if (head == nullptr || parent == nullptr) {
    log::Errorf("Unable to disconnect, unknown fields in %v", name);
    return {};
  }
  ASSIGN_OR_RETURN(
      const std::vector<int64_t> of_order,
      client->db().GetGeometryIdsByIndexAttributeValues(head->fieldid(), other_head_id));
  ASSIGN_OR_RETURN(
      const std::vector<int64_t> of_job,
      client->db().GetGeometryIdsByIndexAttributeValues(parent->fieldid(), job_global_id));
  const std::vector<int64_t> ids = intersection(of_order, of_job);
  // A registration changed here and not yet pushed is spared: forgetting it would lose the change.
  ASSIGN_OR_RETURN(const pb::PBSyncClientState sync_state, client->getSyncClientState());
  RETURN_IF_ERROR(
      client->db().DeleteGeometriesNoSyncByGeometryIds(ids, syncclient::UnpushedOf(sync_state)));
  // Sent even when no id matched, and without ids, unlike the event after connecting, which lists
  // what was received.
  env.events()->SyncCollectionUpdated(client->Collection, {}, {});
  return {};
}

// A blank head id is no order: the sync server would answer every registration of no order.
Error NoOrderHead() {
  return NewLocalizedError(
      {.Norwegian = "Ordren mangler ordrehode", .English = "The order has no order head"});
}

// A blank job id is no job: what is stamped with it belongs to no job, and the registrations that
// carry no parent would be searched around and forgotten as if they were one job's.
Error NoJob() {
  return NewLocalizedError(
      {.Norwegian = "Jobben mangler global id", .English = "The job has no global id"});
}

}  // namespace

// Hashes the text and not the shape: the same polygons written with different spacing count as a
// new geometry and lead to a new search.
std::string geometryHash(std::string_view geometry) { return crypto::Sha256Hex(geometry); }

ConnectedFeatures newConnectedFeatures(const ConnectedFeaturesResponse& response,
                                       std::string_view geometry, std::string_view company_prefix) {
  // The list is set even when the server found nothing, so a search without hits is written as an
  // empty list and not as null.
  ConnectedFeatures document{.orders = std::vector<ConnectedFeaturesOrder>(),
                             .geometryHash = geometryHash(geometry)};
  for (const OrderSummary& summary : response.summaries) {
    document.orders->push_back({.title = summary.title,
                                .subtitle = summary.subTitle,
                                .globalId = summary.headId,
                                .orderType = kConnectedFeaturesPurchaseOrder,
                                .companyPrefix = std::string(company_prefix),
                                .fieldName = kHeadIdField});
  }
  return document;
}

Result<ConnectedFeaturesResponse> getConnectedFeaturesForGeometry(const PlannerState& state,
                                                                  const std::string& geometry) {
  ConnectedFeaturesRequest request{.companyPrefix = companyPrefix(state)};
  // Parsed before anything is sent, so a text that is no list of polygons fails without a request.
  ASSIGN_OR_RETURN(request.polygons, ParseJson<geometry::PolygonGeometries>(geometry));
  ASSIGN_OR_RETURN(std::string body, ToJson(request));
  if (state.appConfig == nullptr) return Errorf("no application configuration");
  ASSIGN_OR_RETURN(
      const http::Response response,
      PlannerHttpClient()->Do({.method = "POST",
                               .url = state.appConfig->SyncServerRoot + "/connectedfeatures",
                               .headers = {{"Content-Type", "application/json"}},
                               .body = std::move(body)}));
  // An error, or any answer with an empty body, would otherwise read as no orders at all, and
  // the user's connections would be dropped with them.
  if (!response.IsSuccess()) return Errorf("the sync server answered %v", response.StatusLine());
  RETURN_IF_ERROR(jsonrequest::RequireContent(
      response.body,
      {"synkroniseringstjeneren svarte uten innhold", "the sync server answered without content"}));
  ConnectedFeaturesResponse answer;
  RETURN_IF_ERROR(jsonrequest::UnmarshalBody(response, answer));
  return answer;
}

// Any failure on the way answers an error and no document, so the caller still has the old one
// with its choices. The new list is built with nothing connected, and the flags are copied onto it
// last.
ByteResult ReloadConnectedFeatures(PlannerEnv&, const PlannerStatePtr& state,
                                   const std::string& existing, const std::string& geometry) {
  ConnectedFeatures current;
  // Without an existing document there is no earlier hash to match and no choice to carry over, so
  // the search is made.
  if (!existing.empty()) {
    Result<ConnectedFeatures> decoded = ParseJson<ConnectedFeatures>(existing);
    if (!decoded)
      return NewByteResultErr(decoded.error(), "Lesing av eksisterende features feilet");
    current = *std::move(decoded);
  }
  // Answers the caller's own bytes rather than a new encoding of them, so an unchanged geometry
  // leaves the document identical.
  if (geometryHash(geometry) == current.geometryHash) return {.Bytes = existing};
  const Result<ConnectedFeaturesResponse> response =
      getConnectedFeaturesForGeometry(*state, geometry);
  if (!response) return NewByteResultErr(response.error(), "Søk etter gamle hogster feilet");
  ConnectedFeatures fresh = newConnectedFeatures(*response, geometry, companyPrefix(*state));
  FlagExistingConnections(fresh, current);
  return NewByteResultJSON(fresh);
}

// The geometry handed on is the box around the children, so the stored hash follows the box. A
// child that moves without changing the box causes no new search, while one that stretches it
// does.
ByteResult ReloadSkogkulturOrderConnectedFeatures(PlannerEnv& env, const PlannerStatePtr& state,
                                                  const std::string& existing,
                                                  const std::string& parent_global_id) {
  log::Debugf(
      "PCF ReloadSkogkulturOrderConnectedFeatures(existingConnections: %v, parentGlobalID: %v)",
      existing, parent_global_id);
  if (text::IsBlank(parent_global_id)) return internal::ByteFailure(NoJob().text());
  if (state->syncDbs == nullptr) return internal::ByteFailure("no sync databases");
  const Result<syncfeatures::CollectionResults> children =
      syncfeatures::AllPBFeaturesForIndexedStringAttributeValue(*state->syncDbs, kParentField,
                                                                parent_global_id, true);
  if (!children) return internal::ByteFailure(children.error().text());
  const std::optional<geometry::Extent> extent = children->Extent();
  // With no box there is nothing to search, so the answer is a document with null orders, and
  // choices in `existing` are not carried into it.
  if (!extent) return NewByteResultJSON(ConnectedFeatures{});
  const Result<std::string> polygon = ToJson(geometry::NewPolygonFromExtent(*extent));
  if (!polygon) return internal::ByteFailure(polygon.error().text());
  // The brackets make a list of the single polygon, which is the form the parser of the search
  // expects.
  return ReloadConnectedFeatures(env, state, existing, "[" + *polygon + "]");
}

// The collections are handled one by one and nothing is rolled back. If the second one fails, the
// registrations of the first are already stored under the job and its event has been sent, yet the
// answer is only the failure.
StringResult ConnectFeature(PlannerEnv& env, const PlannerStatePtr& state,
                            const std::string& job_global_id, const std::string& other_head_id) {
  log::Debugf("PCF ConnectFeature skGlobalID: %v, otherHeadID: %v", job_global_id, other_head_id);
  if (text::IsBlank(job_global_id)) return {.Failure = NoJob().text()};
  if (text::IsBlank(other_head_id)) return {.Failure = NoOrderHead().text()};
  int64_t total = 0;
  for (const std::string_view name : kConnectedFeatureCollections) {
    const Result<syncdbs::SyncClientDatabasePtr> client = connectedDb(*state, name);
    if (!client) return {.Failure = client.error().text()};
    // The server selects by head id alone; the job is not part of the question and is put on by
    // the handler as the answer arrives.
    pb::PBSyncInputFilter filter;
    pb::PBAttributeQueryFilter& by_order = *filter.add_attributequeryfilter();
    by_order.set_key(kHeadIdField);
    by_order.set_stringval(other_head_id);
    // A new handler for each collection keeps the ids in an event to that collection. The lambda
    // holds a reference to it, so it must outlive the sync call.
    syncOutputHandler handler(job_global_id);
    const Result<int64_t> received = (*client)->SyncNewAttribute(
        Context(), filter, [&handler](pb::PBSyncOutput& output, const model::Collection& col) {
          return handler.Do(output, col);
        });
    if (!received) return {.Failure = received.error().text()};
    env.events()->SyncCollectionUpdated((*client)->Collection, handler.received(), {});
    total += *received;
  }
  return {.Success = Sprintf("La til %v kartobjekter", total)};
}

// Success means that the whole list was walked, not that something was forgotten: a collection
// without a match, or without the two fields, also passes.
BoolResult DisconnectFeature(PlannerEnv& env, const PlannerStatePtr& state,
                             const std::string& job_global_id, const std::string& other_head_id) {
  log::Debugf("PCF DisconnectFeature otherHeadID %v", other_head_id);
  if (text::IsBlank(job_global_id)) return NewBoolResultJustErr(NoJob());
  if (text::IsBlank(other_head_id)) return NewBoolResultJustErr(NoOrderHead());
  for (const std::string_view name : kConnectedFeatureCollections) {
    const Status done = disconnectIn(env, *state, name, job_global_id, other_head_id);
    if (!done) return NewBoolResultJustErr(done);
  }
  return {.Success = true};
}

}  // namespace ovra::planner
