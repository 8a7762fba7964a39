// The sync filter of one timber order in one collection, made from the collection's configured
// filter, and the two trade-system values that a filter may need.

#include "org/orgconfig/sync_filter.h"
#include "base/log/log.h"
#include "base/text/strings.h"
#include "rireroro/controller/controller.h"
#include "sync/messages/filters.h"

namespace ovra::controller {
namespace {

// Stands for the work team's organisation number, taken from the order's seller party, and not for
// the organisation number that the caller passes in.
constexpr char kOrgNumPlaceholder[] = "{{orgNum}}";

// With the placeholder mapped to 123, "team-{{orgNum}}" becomes "team-123". Text without a
// placeholder comes back as it was.
std::string Replaced(std::string text, const Replacements& replacements) {
  for (const auto& [key, value] : replacements) text = text::ReplaceAll(text, key, value);
  return text;
}

pb::PBSyncInputFilter FilterWith(pb::PBAttributeQueryFilter alternative,
                                 const std::vector<pb::PBAttributeQueryFilter>& required) {
  pb::PBSyncInputFilter filter = syncmessages::FilterOf(std::move(alternative));
  for (const pb::PBAttributeQueryFilter& condition : required) {
    *filter.add_requiredvaluefilter() = condition;
  }
  return filter;
}

// The zero bytes keep the parts apart: without them, org 12 with order 3 and org 1 with order 23
// would share a key. Their length is given explicitly because a view made from "\0" alone would be
// empty. The mode is part of the key, so an answer found under one mode is not used for another.
std::string HeadCacheKey(std::string_view org_num, std::string_view order_id,
                         cache::CollectionMode mode) {
  return text::Concat(
      {org_num, std::string_view("\0", 1), order_id, std::string_view("\0", 1), mode});
}

Error MissingClient(std::string_view order_id, std::string_view org_num) {
  return Errorf("missing rireroro client for order %v in org %v", order_id, org_num);
}

}  // namespace

// Sets exactly one value: the string if there is one, else the contained string, else the integer.
// A configured value with both texts empty is thus taken as an integer, even when that is 0.
pb::PBAttributeQueryFilter pbAttributeQueryFilterFromConfig(const pb::ConfigSyncFilterValue& value,
                                                            const Replacements& replacements) {
  pb::PBAttributeQueryFilter filter;
  filter.set_key(value.attributename());
  filter.set_operator_(value.operator_());
  if (!value.stringvalue().empty()) {
    filter.set_stringval(Replaced(value.stringvalue(), replacements));
  } else if (!value.containsvalue().empty()) {
    filter.set_containsstringval(Replaced(value.containsvalue(), replacements));
  } else {
    // The low 32 bits, as the server's field is 32 bits wide.
    filter.set_int32val(static_cast<int32_t>(value.intvalue()));
  }
  return filter;
}

// The configured values become alternatives, and the required conditions are added beside them. No
// value is returned for a missing filter or one without alternatives, so a caller must not read
// that as a filter that matches nothing.
std::optional<pb::PBSyncInputFilter> pbSyncInputFilterFromConfigOrs(
    const pb::ConfigSyncFilter* filter, const Replacements& replacements,
    const std::vector<pb::PBAttributeQueryFilter>& required) {
  if (filter == nullptr || filter->ors().empty()) return std::nullopt;
  pb::PBSyncInputFilter made;
  for (const pb::ConfigSyncFilterValue& value : filter->ors()) {
    *made.add_attributequeryfilter() = pbAttributeQueryFilterFromConfig(value, replacements);
  }
  for (const pb::PBAttributeQueryFilter& condition : required) {
    *made.add_requiredvaluefilter() = condition;
  }
  return made;
}

// Looks at the two text fields in which pbAttributeQueryFilterFromConfig makes replacements. It
// lets the caller skip the trade-system lookup when no value would use the answer.
bool syncFilterNeedsOrgNum(const pb::ConfigSyncFilter* filter) {
  if (filter == nullptr) return false;
  for (const pb::ConfigSyncFilterValue& value : filter->ors()) {
    if (value.stringvalue().find(kOrgNumPlaceholder) != std::string::npos ||
        value.containsvalue().find(kOrgNumPlaceholder) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// Picks the filter by the first rule that applies: no collection gives the order id, then come
// syncing everything, configured alternatives, the service-order id, and last the order id again.
// A result without a filter is a success and means that the collection is not restricted; a failed
// lookup is an error. head_cache may be null, and the lookups then go directly to the controller.
Result<std::optional<pb::PBSyncInputFilter>> Controller::syncFilterForAddWithOrderHeadCache(
    std::string_view org_num, std::string_view order_id, pb::ConfigSyncCollection* collection,
    ContractorOrderHeadCache* head_cache) const {
  const auto by_order_id = [&](const std::vector<pb::PBAttributeQueryFilter>& required) {
    return FilterWith(syncmessages::StringFilter(f_.defaultFieldName, order_id), required);
  };
  if (collection == nullptr) return by_order_id({});

  // Kept in the configuration, so later steps on the same object see it.
  const pb::ConfigSyncFilter& filter = *collection->mutable_syncfilter();
  const std::vector<pb::PBAttributeQueryFilter> required = orgconfig::RequiredValueFilter(filter);

  // Comes before the other settings, so alternatives or a service-order setting in the same
  // configuration have no effect.
  if (filter.synceverything()) {
    log::Debugf("Syncing all features for %v", collection->name());
    return std::nullopt;
  }
  if (!filter.ors().empty()) {
    Replacements replacements;
    // A failed lookup ends the call, so no filter is made with the placeholder still in it.
    if (syncFilterNeedsOrgNum(&filter)) {
      ASSIGN_OR_RETURN(const std::string work_team,
                       workTeamOrgNumForSyncFilter(order_id, org_num, head_cache));
      replacements.emplace(kOrgNumPlaceholder, work_team);
      log::Debugf("syncFilterForAdd collection=%s configured filters %s=%s orderID=%s",
                  collection->name(), kOrgNumPlaceholder, work_team, order_id);
    } else {
      log::Debugf("syncFilterForAdd collection=%s configured filters orderID=%s",
                  collection->name(), order_id);
    }
    return pbSyncInputFilterFromConfigOrs(&filter, replacements, required);
  }
  // There is no falling back to the order id when the lookup fails. The caller gets the error
  // instead of a filter on another key.
  if (filter.useserviceorderid()) {
    const Result<std::string> service_order =
        serviceOrderIdForSyncFilter(order_id, org_num, head_cache);
    if (!service_order) {
      log::Errorf("Unable to sync %v by _serviceOrderId: %v", collection->name(),
                  service_order.error());
      return service_order.error();
    }
    return FilterWith(syncmessages::StringFilter(kServiceOrderIdKey, *service_order), required);
  }
  return by_order_id(required);
}

// The lookup behind both the service-order id and the work team's number. The mode decides how
// cache and web are used and is passed on as it stands.
Result<rireroro::SDContractorOrder> Controller::contractorOrder(std::string_view order_id,
                                                                std::string_view org_num,
                                                                cache::CollectionMode mode) const {
  if (!f_.sdClient) return MissingClient(order_id, org_num);
  ASSIGN_OR_RETURN(tradeclient::ContractorOrderWithBody found,
                   f_.sdClient->GetContractorOrderWithHead(
                       org_num, order_id, tradeclient::ReqParms{.Mode = std::string(mode)}));
  // Only the order is wanted, so it is moved out and the rest of the answer is dropped. The move
  // has to be written out, since a member of a local is not moved on return by itself.
  return std::move(found.order);
}

// Treats an empty id as a failure, so that no filter is made that looks for an empty service
// order. The mode is used only in the log.
Result<std::string> serviceOrderIdFromHead(std::string_view order_id, std::string_view org_num,
                                           cache::CollectionMode mode,
                                           const rireroro::SDContractorOrder& order) {
  if (order.ServiceOrderID.empty()) {
    log::Warnf("serviceOrderId empty orderID=%s orgNum=%s mode=%s", order_id, org_num, mode);
    return Errorf("unable to get service order ID for %v in org %v", order_id, org_num);
  }
  log::Debugf("serviceOrderId resolved orderID=%s soId=%s mode=%s", order_id, order.ServiceOrderID,
              mode);
  return order.ServiceOrderID;
}

// The seller party of the order is taken as the work team. An empty number is an error, as it
// would otherwise replace the placeholder with nothing.
Result<std::string> workTeamOrgNumFromHead(std::string_view order_id, std::string_view org_num,
                                           const rireroro::SDContractorOrder& order) {
  if (order.Order.SellerParty.OrgNum.empty()) {
    return Errorf("unable to get work team org num for %v in org %v", order_id, org_num);
  }
  return order.Order.SellerParty.OrgNum;
}

Result<std::string> Controller::serviceOrderId(std::string_view order_id, std::string_view org_num,
                                               cache::CollectionMode mode) const {
  // Tested before the lookup, so that nothing is fetched when orders are identified by another
  // field.
  if (f_.defaultFieldName != "_orderId") {
    return Errorf("fetching service order id by '%v' is not supported", f_.defaultFieldName);
  }
  const Result<rireroro::SDContractorOrder> order = contractorOrder(order_id, org_num, mode);
  if (!order) {
    log::Warnf("serviceOrderId failed orderID=%s orgNum=%s mode=%s: %v", order_id, org_num, mode,
               order.error());
    return order.error();
  }
  return serviceOrderIdFromHead(order_id, org_num, mode, *order);
}

// Without a head cache the web is asked first; with one, the cache mode comes first.
// workTeamOrgNumForSyncFilter uses the same mode and the same key parts, so one fetched order
// answers both questions while the head cache lives.
Result<std::string> Controller::serviceOrderIdForSyncFilter(
    std::string_view order_id, std::string_view org_num,
    ContractorOrderHeadCache* head_cache) const {
  if (head_cache == nullptr) return serviceOrderId(order_id, org_num, cache::kWebThenCache);
  const Result<rireroro::SDContractorOrder> order =
      head_cache->get(org_num, order_id, cache::kCacheThenWeb);
  if (!order) {
    log::Warnf("serviceOrderId failed orderID=%s orgNum=%s mode=%s: %v", order_id, org_num,
               cache::kCacheThenWeb, order.error());
    return order.error();
  }
  return serviceOrderIdFromHead(order_id, org_num, cache::kCacheThenWeb, *order);
}

Result<std::string> Controller::workTeamOrgNumForOrder(std::string_view order_id,
                                                       std::string_view org_num,
                                                       cache::CollectionMode mode) const {
  const Result<rireroro::SDContractorOrder> order = contractorOrder(order_id, org_num, mode);
  if (!order) {
    log::Warnf("workTeamOrgNumForOrder failed orderID=%s orgNum=%s mode=%s: %v", order_id, org_num,
               mode, order.error());
    return order.error();
  }
  return workTeamOrgNumFromHead(order_id, org_num, *order);
}

// The counterpart of serviceOrderIdForSyncFilter. The two must keep the same mode for the head
// cache, or an order needed by both would be fetched twice.
Result<std::string> Controller::workTeamOrgNumForSyncFilter(
    std::string_view order_id, std::string_view org_num,
    ContractorOrderHeadCache* head_cache) const {
  if (head_cache == nullptr) return workTeamOrgNumForOrder(order_id, org_num, cache::kWebThenCache);
  const Result<rireroro::SDContractorOrder> order =
      head_cache->get(org_num, order_id, cache::kCacheThenWeb);
  if (!order) {
    log::Warnf("workTeamOrgNumForOrder failed orderID=%s orgNum=%s mode=%s: %v", order_id, org_num,
               cache::kCacheThenWeb, order.error());
    return order.error();
  }
  return workTeamOrgNumFromHead(order_id, org_num, *order);
}

// Fetches an order once for each organisation, order and mode. If three collections ask for the
// same order, the first call fetches it and the other two get copies of the kept one.
Result<rireroro::SDContractorOrder> ContractorOrderHeadCache::get(std::string_view org_num,
                                                                  std::string_view order_id,
                                                                  cache::CollectionMode mode) {
  if (!controller_.fields().sdClient) return MissingClient(order_id, org_num);
  const std::string key = HeadCacheKey(org_num, order_id, mode);
  if (const auto found = orders_.find(key); found != orders_.end()) return found->second;
  // A failure returns here, before anything is stored, so the next call tries again.
  // ServiceOrderMemo differs in that it keeps failures.
  ASSIGN_OR_RETURN(rireroro::SDContractorOrder order,
                   controller_.contractorOrder(order_id, org_num, mode));
  return orders_.emplace(key, std::move(order)).first->second;
}

// Adds an alternative for rows marked as always visible to a collection that is restricted by a
// filter. Where everything is synced, or no filter is configured, those rows need no alternative
// of their own. Problems are only logged, so the caller cannot tell whether the filter was added.
void Controller::ensureVisibilityModeSet(const pb::ConfigSyncCollection& collection,
                                         syncclient::SyncClientDatabase* db) const {
  if (db == nullptr || !collection.has_syncfilter() || collection.syncfilter().synceverything()) {
    return;
  }
  const pb::PBAttributeQueryFilter always =
      syncmessages::StringFilter(kVisibilityModeKey, "always");
  // The stored filter serves twice: to see whether the alternative is already there, and as the
  // source of the required conditions.
  const Result<pb::PBSyncInputFilter> stored = db->GetSyncFilter();
  if (!stored) {
    log::Errorf("Unable to add filter for always visible for %v: %v", collection.name(),
                stored.error());
    return;
  }
  // Makes repeated calls harmless: once the alternative is stored, its rows are not fetched again.
  if (syncmessages::ContainsFilter(*stored, always)) return;
  // Fetched with its rows: the server delimiter is past the older ones, so an alternative stored
  // alone would never bring them. They meet the same requirements as the order's own rows.
  pb::PBSyncInputFilter wanted = syncmessages::FilterOf(always);
  *wanted.mutable_requiredvaluefilter() = stored->requiredvaluefilter();
  if (const auto added = db->AddSyncFilters(Context(), wanted); !added) {
    log::Errorf("Unable to add filter for always visible for %v: %v", collection.name(),
                added.error());
    return;
  }
  log::Debugf("Added filter for always visible features for %v: ", collection.name());
}

}  // namespace ovra::controller
