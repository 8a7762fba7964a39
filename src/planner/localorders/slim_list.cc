/*
 * Keeps an organisation's order rows as one JSON value in the key/value store, and reads single
 * stored orders beside it. A caller's read goes through ListForCaller, which holds the shared
 * local-orders lock only while the list is fetched and parsed, and then fills gaps in sign state
 * on its own copy. Membership tests use ReadShared directly and so load no order. readSlimList and
 * writeSlimList take no lock, so a change must hold the lock exclusively from its read to its
 * write. slimFromOrder and copySignState derive a row from a stored order.
 */
#include "planner/localorders/slim_list.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "base/cache/values.h"
#include "base/error/kinds.h"
#include "base/log/log.h"
#include "base/value/json.h"
#include "planner/orderdb/orderdb.h"
#include "proxy/server/cache_server.h"
#include "rireroro/model/additional_fields.h"
#include "rireroro/purchaseorder/stored.h"
#include "sync/grabber/grabber.h"

namespace ovra::localorders {
namespace {

constexpr char kListKeyPrefix[] = "local_orders_";
constexpr char kLoadFailed[] = "Lasting av ordre feilet";

std::string ListKey(const PlannerStatePtr& state) { return kListKeyPrefix + state->orgNum; }

// The pointer points into the order's own map, so it must not be used after the order is gone.
const Value* Field(const SDPurchaseOrder& order, std::string_view name) {
  const auto found = order.AdditionalFields.find(name);
  return found == order.AdditionalFields.end() ? nullptr : &found->second;
}

// A stored false, a value of another type and an absent field all become none. Row fields set from
// this hold true or nothing, which lets populateMissingSigningRequirements test for presence
// alone.
std::optional<bool> TrueOrNone(const Value* value) {
  const bool* flag = value != nullptr ? value->IfBool() : nullptr;
  if (flag != nullptr && *flag) return true;
  return std::nullopt;
}

// Empty text counts as absent, so a row with an envelope key has one that can be used.
std::optional<std::string> NonEmptyText(const Value* value) {
  const std::string* text = value != nullptr ? value->IfText() : nullptr;
  if (text != nullptr && !text->empty()) return *text;
  return std::nullopt;
}

Result<PurchaseOrderSlims> ReadShared(PlannerEnv& env, const PlannerStatePtr& state) {
  const std::shared_lock lock(env.localOrdersLock());
  return readSlimList(state);
}

// The list for a caller: read under the shared lock, signing requirements filled in.
Result<PurchaseOrderSlims> ListForCaller(PlannerEnv& env, const PlannerStatePtr& state) {
  Result<PurchaseOrderSlims> rows = ReadShared(env, state);
  if (!rows) return rows;
  // The lock is already released here, so writers do not wait while orders are loaded. Only this
  // copy of the rows is changed.
  populateMissingSigningRequirements(*rows, [&](std::string_view head_id) {
    return getPurchaseOrderFromLocal(env, state, head_id);
  });
  return rows;
}

}  // namespace

Result<PurchaseOrderSlims> readSlimList(const PlannerStatePtr& state) {
  if (!state->cacheServer) return Errorf("no key/value store for the local orders");
  ASSIGN_OR_RETURN(const std::optional<std::string> bytes,
                   cache::BytesFromCache(*state->cacheServer, ListKey(state)));
  PurchaseOrderSlims rows;
  // An absent key is an organisation without orders. Bytes that do not parse are an error instead,
  // which keeps a writer from replacing a list it could not read.
  if (!bytes) return rows;
  ASSIGN_OR_RETURN(rows, ParseJson<PurchaseOrderSlims>(*bytes));
  return rows;
}

Status writeSlimList(const PlannerStatePtr& state, const PurchaseOrderSlims& rows) {
  if (!state->cacheServer) return Errorf("no key/value store for the local orders");
  // The whole list replaces the stored value. A row that another thread wrote after this caller's
  // read would be lost, hence the exclusive lock around both.
  ASSIGN_OR_RETURN(const std::string json, ToJson(rows));
  return cache::BytesToCache(*state->cacheServer, ListKey(state), json);
}

Result<SDPurchaseOrder> getPurchaseOrderFromLocal(PlannerEnv& env, const PlannerStatePtr& state,
                                                  std::string_view head_id) {
  (void)env;
  log::Debugf("getPurchaseOrderFromLocal %v", head_id);
  ASSIGN_OR_RETURN(const std::string bytes, orderdb::getBytesFromLocalSyncDB(state, head_id));
  if (bytes.empty()) {
    log::Warnf("Got empty result fetching local order: %v", head_id);
    return NewEmptyResult("mangler denne innkjøpsordren lokalt");
  }
  ASSIGN_OR_RETURN(purchaseorder::StoredPurchaseOrder stored, purchaseorder::PoFromBytes(bytes));
  return std::move(stored.order);
}

planner::ByteResult GetPurchaseOrderFromLocal_PurchaseOrderJson(PlannerEnv& env,
                                                                const PlannerStatePtr& state,
                                                                std::string_view head_id) {
  // Taken before the list is consulted, so a removal of the same order cannot start between the
  // membership test and the read of the record.
  const oqsync::Grab grab(head_id, "GetPurchaseOrderFromLocal_PurchaseOrderJson %v", head_id);
  if (!grab) return planner::NewByteResultMsg("Hentes allerede");
  const Result<bool> listed = isOrderListed(env, state, head_id);
  if (!listed) return planner::NewByteResultErr(listed.error(), kLoadFailed);
  // The list decides, not the record: a removal drops the row first and the record later, in the
  // background, and in between the order already counts as gone.
  if (!*listed) {
    log::Infof("Ordren %v er ikke aktivert", head_id);
    return {};
  }
  Result<purchaseorder::StoredPurchaseOrder> stored =
      orderdb::getOrderFromLocalSyncDB(state, head_id);
  if (!stored) return planner::NewByteResultErr(stored.error(), "fant ikke ordren lokalt");
  return {.Bytes = std::move(stored->bytes)};
}

Result<std::optional<Value>> valueForAdditionalField(PlannerEnv& env, const PlannerStatePtr& state,
                                                     std::string_view head_id,
                                                     std::string_view name) {
  const Result<SDPurchaseOrder> order = getPurchaseOrderFromLocal(env, state, head_id);
  if (!order) return Errorf("feil ved lasting av oppdrag %v: %v", head_id, order.error());
  const Value* value = Field(*order, name);
  // Absent and null are answered alike, as a success without a value; an order that cannot be
  // loaded is an error. The list is not consulted.
  if (value == nullptr || value->IsNull()) return std::nullopt;
  return *value;
}

planner::ByteResult LocalPurchaseOrders_SlimJSON(PlannerEnv& env, const PlannerStatePtr& state) {
  const Result<PurchaseOrderSlims> rows = ListForCaller(env, state);
  if (!rows) return planner::NewByteResultErr(rows.error(), kLoadFailed);
  // Written out so that the app gets an array whatever the encoder makes of an empty list.
  if (rows->empty()) return {.Bytes = "[]"};
  Result<std::string> json = ToJson(*rows);
  if (!json) return planner::NewByteResultErr(json.error(), kLoadFailed);
  return {.Bytes = *std::move(json)};
}

Result<PurchaseOrderSlims> localPurchaseOrders(PlannerEnv& env, const PlannerStatePtr& state) {
  Result<PurchaseOrderSlims> rows = ListForCaller(env, state);
  if (!rows) return Error(Sprintf("%s. %v", kLoadFailed, rows.error().text()));
  return rows;
}

Result<PurchaseOrderSlim> _slimOrderForHeadID(PlannerEnv& env, const PlannerStatePtr& state,
                                              std::string_view head_id) {
  ASSIGN_OR_RETURN(PurchaseOrderSlims rows, localPurchaseOrders(env, state));
  for (PurchaseOrderSlim& row : rows) {
    if (row.HeadID == head_id) return std::move(row);
  }
  return NewEmptyResult(Sprintf("ukjent ordre %v", head_id));
}

planner::ByteResult SlimOrderForHeadID(PlannerEnv& env, const PlannerStatePtr& state,
                                       std::string_view head_id) {
  const Result<PurchaseOrderSlim> row = _slimOrderForHeadID(env, state, head_id);
  if (!row) return planner::NewByteResultErr(row.error(), "Feil ved lasting av ordre");
  return planner::NewByteResultJSON(*row);
}

Result<bool> isOrderListed(PlannerEnv& env, const PlannerStatePtr& state,
                           std::string_view head_id) {
  // Only head ids are compared, so the rows are used as stored, without loading orders for their
  // sign state.
  ASSIGN_OR_RETURN(const PurchaseOrderSlims rows, ReadShared(env, state));
  return std::ranges::find(rows, head_id, &PurchaseOrderSlim::HeadID) != rows.end();
}

bool hasOrderLocally(PlannerEnv& env, const PlannerStatePtr& state, std::string_view head_id) {
  // Callers that must tell an unreadable list from a missing row use isOrderListed.
  return isOrderListed(env, state, head_id).value_or(false);
}

// Each of the five fields is overwritten, with none too, so a sign state that the order no longer
// has also leaves the row.
void copySignState(const SDPurchaseOrder& order, PurchaseOrderSlim& row) {
  row.ContractSignedInVerified = TrueOrNone(Field(order, "contractSignedInVerified"));
  row.ContractIsSignedManually = TrueOrNone(Field(order, "contractIsSignedManually"));
  row.VerifiedContractEnvelopeKey = NonEmptyText(Field(order, "verifiedContractEnvelopeKey"));
  row.ExportedForManualSigningAt = NonEmptyText(Field(order, "exportedForManualSigningAt"));
  row.ExpectedCoSignerCount =
      static_cast<int64_t>(rireroro::CoSigners(order.AdditionalFields).size());
}

void populateMissingSigningRequirements(PurchaseOrderSlims& rows, const OrderLoader& load) {
  for (PurchaseOrderSlim& row : rows) {
    if (row.ExpectedCoSignerCount) continue;
    // Only an envelope key or a verified signature leads to a load; a row marked just as manually
    // signed is passed over.
    if (!row.VerifiedContractEnvelopeKey && !row.ContractSignedInVerified) continue;
    // A failed load leaves the row as it was and goes on with the next one, so one missing order
    // does not fail the list.
    if (const Result<SDPurchaseOrder> order = load(row.HeadID)) copySignState(*order, row);
  }
}

PurchaseOrderSlim slimFromOrder(const SDPurchaseOrder& order) {
  const rireroro::SDExtPurchaseOrder& head = order.Head;
  // A missing status becomes -1, which keeps it apart from a stored 0.
  PurchaseOrderSlim row{
      .HeadStatusNum = head.HeadStatusNum.value_or(-1),
      .HeadID = head.PurchaseHeadID,
      .OrderNum = head.OrderNum,
      .SellerName = head.SellerName.value_or(""),
      .Message = head.Message,
      .MuniName = head.MuniName,
      .MuniNum = head.MuniNum,
      .ContractDate = head.ContractDate,
  };
  // The nickname is an additional field, not part of the head. A value that is not text leaves the
  // row without one.
  if (const Value* nick = Field(order, "nickName"); nick != nullptr && nick->IfText()) {
    row.NickName = *nick->IfText();
  }
  copySignState(order, row);
  return row;
}

}  // namespace ovra::localorders
