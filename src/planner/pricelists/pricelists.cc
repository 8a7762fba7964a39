/*
 * Lists the price lists a buyer can choose, prices their assortments for a purchase order, and
 * reads and writes the two shared settings that alter both. Offers and price details come from the
 * state's trade client; the settings are JSON texts in the organisation's shared-objects
 * collection. A query fetches from the trade client first and then applies the settings:
 * switched-off rows remove lists, fixed prices replace prices. Settings that can't be read are
 * logged and the query goes on without them, whereas a failing trade client ends it. Nothing is
 * kept between calls, so a saved setting applies from the next query.
 */
#include "planner/pricelists/pricelists.h"

#include <utility>

#include "base/error/kinds.h"
#include "base/language/language.h"
#include "base/log/log.h"
#include "base/oqtime/clock.h"
#include "base/task/timer.h"
#include "base/text/strings.h"
#include "base/value/json.h"
#include "org/orgconfig/sync_collections.h"
#include "rireroro/model/base_log_price.h"
#include "rireroro/tradeclient/planner_client.h"
#include "store/features/ags_writes.h"
#include "store/queries/layer_queries.h"

namespace ovra::pricelists {
namespace {

constexpr char kSharedObjectsFeature[] = "SharedObjects";
constexpr char kPurchase[] = "Purchase";
constexpr char kPerUnit[] = "(enhet)";
// Looked for anywhere in a price list's description; see Priced.
constexpr char kZeroPriceList[] = "STANDARD KR 0";

// Reading and writing both find the collection here, so they can't drift apart. An empty name
// means that the feature is not configured, and the callers check for it.
std::string SharedObjectsCollection(const PlannerStatePtr& state) {
  return orgconfig::CollectionNameForFeature(state->orgConfig.get(), kSharedObjectsFeature);
}

// Without an organisation configuration the prefix is empty and the bare name is the key. Reading
// and saving must both go through this, or a saved setting would not be found again.
std::string Key(const PlannerStatePtr& state, std::string_view name) {
  const std::string prefix = state->orgConfig ? state->orgConfig->sync().orgprefix() : "";
  return text::Concat({prefix, name});
}

// The forest-owner price lists, which a buyer never picks: " K " inside, or " K" at the end.
bool IsForestOwnerList(std::string_view description) {
  // The spaces matter: "Gran K 2024" and "Gran K" are forest-owner lists, "Gran KL 2024" is not.
  // The text is tested untrimmed, so "Gran K " matches by the first test.
  return description.contains(" K ") || description.ends_with(" K");
}

// Both numbers must match: the row {2024, 17} switches off list 17 of 2024 and leaves list 17 of
// 2025 alone.
bool IsSwitchedOff(const std::vector<PriceListRow>& rows, int64_t year, int64_t num) {
  for (const PriceListRow& row : rows) {
    if (row.year == year && row.num == num) return true;
  }
  return false;
}

// The stored text of a setting, "[]" for none; `failure` names the setting when it can't be read.
planner::ByteResult StoredSetting(const PlannerStatePtr& state, std::string_view name,
                                  std::string_view failure) {
  // Two layers to tell apart: the outer result fails when the read fails, the inner optional is
  // empty when nothing is stored.
  const Result<std::optional<std::string>> stored = valueForSharedObject(state, Key(state, name));
  if (!stored) return planner::NewByteResultErr(stored.error(), "%s", failure);
  // A setting that was cleared by saving empty bytes reads the same as one never stored, and
  // callers that parse the text get a valid empty array.
  if (!stored->has_value() || (*stored)->empty()) return {.Bytes = "[]"};
  return {.Bytes = **stored};
}

// Decodes what StoredSetting returned. A failure there travels as text in the result, so it is
// turned back into an error before any parsing.
template <class Row>
Result<std::vector<Row>> StoredRows(const planner::ByteResult& stored) {
  if (!stored.Failure.empty()) return Error(stored.Failure);
  return ParseJson<std::vector<Row>>(stored.Bytes);
}

// Settings that are read back by every price query, so bytes of another form would silently drop
// the filter or the fixed prices for everyone. Empty bytes clear the setting.
template <class Row>
planner::BoolResult SaveSetting(const PlannerStatePtr& state, std::string_view name,
                                std::string_view json) {
  // The parse serves only as a check and its rows are thrown away; the bytes are stored exactly as
  // given. `Row` decides which form is accepted. Empty bytes skip the check, since they would not
  // parse as a list.
  if (!json.empty() && !ParseJson<std::vector<Row>>(json)) {
    const LocalizedError invalid{.Norwegian = "Ugyldige prisinnstillinger",
                                 .English = "Invalid price settings"};
    log::Errorf("Refused to store %v: not a list of its rows", name);
    return {.Failure = invalid.ErrorInLan(language::Current())};
  }
  return persistSharedObject(state, Key(state, name), json);
}

// The order's own seller number wins. Without one, delivery type 1 gives seller 1, another type is
// an error, and so is a missing type. The order of the tests matters, because the type is
// dereferenced after it is known to be there.
Result<int64_t> SellerNumber(const rireroro::SDExtPurchaseOrder& head) {
  if (head.SellerPartyVSYSNum) return *head.SellerPartyVSYSNum;
  if (!head.DeliveryTypeNum) return Errorf("mangler leveringsmetode og selgers vsys nummer");
  if (*head.DeliveryTypeNum != 1) return Errorf("mangler selgers vsys nummer for stokksalg");
  return 1;
}

// Tries the sources of a price in a fixed order and stops at the first that applies: a zero price
// list, the organisation's fixed price, the entry's own price, then the base-log prices. With a
// fixed price of 450 for the list and an own price of 500, the result is 450 "(enhet)".
PriceListAssortment Priced(const rireroro::SDPriceListDetails& details,
                           const rireroro::SDPriceListSort& entry,
                           const std::map<int64_t, int64_t>& overrides, int64_t price_list_num) {
  PriceListAssortment priced{
      .AssNum = entry.Sortnr, .AssName = entry.SortNavn, .Description = details.Description};
  // Comes before the fixed prices, so an override never puts a price on a zero list. The entry's
  // price is taken even when it is 0, and there is no annotation.
  if (details.Description.contains(kZeroPriceList)) {
    priced.Price = entry.Pris;
    return priced;
  }
  // The map is keyed by price list, not by assortment, so one row sets the same price for every
  // assortment of the list.
  if (const auto fixed = overrides.find(price_list_num); fixed != overrides.end()) {
    log::Debugf("Using price list override value %v for price list %v", fixed->second,
                price_list_num);
    priced.Price = static_cast<double>(fixed->second);
    priced.PriceAnnotation = kPerUnit;
    return priced;
  }
  // A price of 0 counts as no price here and sends the search on to the base-log prices.
  if (entry.Pris != 0) {
    log::Debugf("Using price list from main entry (not matrix) %v/%v: %f", entry.Sortnr,
                entry.SortNavn, entry.Pris);
    priced.Price = entry.Pris;
    priced.PriceAnnotation = kPerUnit;
    return priced;
  }
  const Result<rireroro::BaseLogPrice> base =
      rireroro::PriceListForBaseLog(details.PriceListAssortments, entry.Sortnr);
  // One assortment without a price does not fail the others: it stays in the list with `Price`
  // unset and the reason as its annotation.
  if (!base) {
    log::Errorf("Unable to get price list for %v %v: %v", price_list_num, entry.Sortnr,
                base.error());
    priced.PriceAnnotation = base.error().text();
    return priced;
  }
  priced.Price = base->price;
  priced.PriceAnnotation = base->dimension;
  return priced;
}

}  // namespace

// Checks its arguments, asks the trade client for offers and then drops those the buyer must not
// see. Failures are returned as text in the result, not as an error.
planner::PriceListResults GetPriceLists(const PlannerStatePtr& state, int64_t price_list_num,
                                        int64_t buyer_vsys_num, int64_t seller_vsys_num,
                                        bool use_disabled_filter) {
  const task::Timer timer(
      Sprintf("GetPriceLists(priceListNum: %v, buyerVsysNum: %v, useDisabledFilter: %v)",
              price_list_num, buyer_vsys_num, use_disabled_filter));
  timer.Inform("start");
  // A 0 here or for the buyer means not yet chosen, and is answered before the trade client is
  // asked.
  if (price_list_num == 0) return {.Failure = "Prisliste ikke angitt"};
  if (buyer_vsys_num == 0) return {.Failure = "Vennligst angi kjøper først"};
  if (!state->sdClient) return {.Failure = "no trade client"};

  // Delivery type and forest-owner agreement are fixed, as no purchase order is at hand to take
  // them from. Compare GetAssortmentForPriceListPO, which uses the order's delivery type.
  const Result<rireroro::SDRetroPriceListResults> offered =
      state->sdClient->GetRetroPriceLists({.order_type = kPurchase,
                                           .price_list_num = price_list_num,
                                           .buyer_vsys_num = buyer_vsys_num,
                                           .seller_vsys_num = seller_vsys_num,
                                           .delivery_type_num = 1,
                                           .forest_owner_agreement = true});
  if (!offered) return {.Failure = offered.error().text()};
  // No offers is a success with an empty list, and the settings need not be read.
  if (offered->empty()) return {};

  std::vector<PriceListRow> disabled;
  if (use_disabled_filter) {
    Result<std::vector<PriceListRow>> rows = DisabledPriceListRows(state);
    // An unreadable setting leaves `disabled` empty, so the buyer sees the switched-off lists too
    // rather than none at all.
    if (!rows) {
      log::Errorf("Unable to fetch disabled rows: %v", rows.error());
    } else {
      log::Debugf("There are %d disabled price lists", rows->size());
      disabled = *std::move(rows);
    }
  }

  std::vector<planner::PriceListResult> lists;
  for (const rireroro::SDRetroPriceListResult& offer : *offered) {
    if (IsForestOwnerList(offer.Description)) continue;
    // `price_list_num` stands in the place of the year and the offer's number in that of the list:
    // asking for 2024 with the row {2024, 17} hides offer 17.
    if (IsSwitchedOff(disabled, price_list_num, offer.PricelistNum)) continue;
    lists.push_back({.Description = std::string(text::TrimSpace(offer.Description)),
                     .Num = offer.PricelistNum,
                     .OwnerNum = offer.PrislistOwnerNum});
  }
  timer.Informf("found %v items", lists.size());
  return {.values = std::move(lists)};
}

// Prices a list on the terms of one order. What the order must hold is checked before the trade
// client is used, and the first thing missing decides the message.
Result<std::vector<PriceListAssortment>> GetAssortmentForPriceListPO(
    const PlannerStatePtr& state, const purchaseorder::SDPurchaseOrder& order,
    int64_t price_list_num, int64_t assortment_num) {
  const rireroro::SDExtPurchaseOrder& head = order.Head;
  if (!head.ContractDate) return Errorf("mangler kontraksdato for oppgjør denne IO-en");
  ASSIGN_OR_RETURN(const int64_t seller, SellerNumber(head));
  if (!head.BuyerPartyVSYSNum) return Errorf("mangler kjøpers vsysNum");
  // SellerNumber has already refused an order that lacks both seller and delivery type; this
  // catches one that names its seller but has no type, before it is dereferenced below.
  if (!head.DeliveryTypeNum) return Errorf("ordren mangler leveringsmetode");
  if (!state->sdClient) return Errorf("no trade client");

  const auto details =
      state->sdClient->GetPriceListDetails({.order_type = kPurchase,
                                            .price_list_num = price_list_num,
                                            .buyer_vsys_num = *head.BuyerPartyVSYSNum,
                                            .seller_vsys_num = seller,
                                            .delivery_type_num = *head.DeliveryTypeNum,
                                            .forest_owner_agreement = true},
                                           tradeclient::ReqParms{.Mode = cache::kCacheThenWeb});
  if (!details) {
    return Errorf("klarte ikke hente ut sortiment for prisliste %v: %v", price_list_num,
                  details.error());
  }

  std::map<int64_t, int64_t> overrides;
  // Fixed prices that can't be read leave the map empty, and the price list's own prices then
  // apply.
  if (Result<std::map<int64_t, int64_t>> rows = PriceListOverrideRows(state); !rows) {
    log::Errorf("Unable to read price list override rows: %v", rows.error());
  } else {
    overrides = *std::move(rows);
  }

  std::vector<PriceListAssortment> priced;
  for (const rireroro::SDPriceListSort& entry : details->value.PriceListAssortments) {
    // With 0 or a negative number nothing is skipped and the whole list is priced.
    if (assortment_num > 0 && entry.Sortnr != assortment_num) continue;
    priced.push_back(Priced(details->value, entry, overrides, price_list_num));
  }
  // A successful result therefore holds at least one entry, which
  // GetAssortmentForPriceList_AssortmentJSON relies on.
  if (priced.empty()) {
    return NewEmptyResult(
        Sprintf("Sortnr %d finnes ikke i prisliste %v", assortment_num, price_list_num));
  }
  return priced;
}

Result<std::vector<PriceListAssortment>> GetAssortmentsForPriceList(const PlannerStatePtr& state,
                                                                    const OrderReader& orders,
                                                                    std::string_view head_id,
                                                                    int64_t price_list_num,
                                                                    int64_t assortment_num) {
  log::Debugf("GetAssortmentsForPriceList_AssortmentsJSON %v %v %v", head_id, price_list_num,
              assortment_num);
  // The reader is tested first because calling an empty std::function throws. An absent reader and
  // a failed read both end in the same message below.
  const Result<purchaseorder::SDPurchaseOrder> order =
      orders ? orders(head_id) : Result<purchaseorder::SDPurchaseOrder>(Errorf("no local orders"));
  if (!order) return Errorf("mangler lokal IO");
  return GetAssortmentForPriceListPO(state, *order, price_list_num, assortment_num);
}

planner::ByteResult GetAssortmentsForPriceList_AssortmentJSON(const PlannerStatePtr& state,
                                                              const OrderReader& orders,
                                                              std::string_view head_id,
                                                              int64_t price_list_num,
                                                              int64_t assortment_num) {
  const auto priced =
      GetAssortmentsForPriceList(state, orders, head_id, price_list_num, assortment_num);
  if (!priced) return planner::NewByteResultErr(priced.error(), "");
  return planner::NewByteResultJSON(*priced);
}

// Takes the first of the priced entries. With an `assortment_num` above 0 that is the first entry
// with this number, otherwise the first of the whole list.
planner::ByteResult GetAssortmentForPriceList_AssortmentJSON(const PlannerStatePtr& state,
                                                             const OrderReader& orders,
                                                             std::string_view head_id,
                                                             int64_t price_list_num,
                                                             int64_t assortment_num) {
  const auto priced =
      GetAssortmentsForPriceList(state, orders, head_id, price_list_num, assortment_num);
  if (!priced) return planner::NewByteResultErr(priced.error(), "");
  // front() needs a list that is not empty; an empty one has already come back as an error.
  return planner::NewByteResultJSON(priced->front());
}

planner::ByteResult DisabledPriceLists(const PlannerStatePtr& state) {
  return StoredSetting(state, kDisabledPriceListsKey, "Feil ved lasting av deaktiverte prislister");
}

planner::ByteResult PriceListOverride(const PlannerStatePtr& state) {
  return StoredSetting(state, kPriceListOverridesKey,
                       "Feil ved lasting av egendefinerte prislister");
}

// The row type must be the one that DisabledPriceListRows decodes, and the key the one that
// DisabledPriceLists reads. The same pairing holds for the fixed prices below.
planner::BoolResult SaveDisabledPriceLists(const PlannerStatePtr& state, std::string_view json) {
  return SaveSetting<PriceListRow>(state, kDisabledPriceListsKey, json);
}

planner::BoolResult SavePriceListOverride(const PlannerStatePtr& state, std::string_view json) {
  return SaveSetting<PriceOverrideRow>(state, kPriceListOverridesKey, json);
}

Result<std::vector<PriceListRow>> DisabledPriceListRows(const PlannerStatePtr& state) {
  return StoredRows<PriceListRow>(DisabledPriceLists(state));
}

// Turns the rows into a lookup by price list number. Rows are applied in stored order, so {17,
// 400} followed by {17, 450} gives 450 for list 17.
Result<std::map<int64_t, int64_t>> PriceListOverrideRows(const PlannerStatePtr& state) {
  ASSIGN_OR_RETURN(const std::vector<PriceOverrideRow> rows,
                   StoredRows<PriceOverrideRow>(PriceListOverride(state)));
  std::map<int64_t, int64_t> prices;
  for (const PriceOverrideRow& row : rows) prices.insert_or_assign(row.num, row.price);
  return prices;
}

// Has three outcomes: the text, nothing when no record has the key, and an error when the
// configuration, the database or the record's value is not usable.
Result<std::optional<std::string>> valueForSharedObject(const PlannerStatePtr& state,
                                                        std::string_view key) {
  const std::string collection = SharedObjectsCollection(state);
  if (collection.empty() || !state->syncDbs) {
    return Errorf("bad config, missing value for SharedObjects");
  }
  ASSIGN_OR_RETURN(const syncdbs::SyncClientDatabasePtr db, state->syncDbs->GetSyncDb(collection),
                   "klarte ikke laste %v", key);
  ASSIGN_OR_RETURN(
      const model::AttributeFeatures found,
      store::GetAttributeFeaturesForDbQuery(db->db(), {.ObjectIds = {std::string(key)}}),
      "klarte ikke søke %v", key);
  // The normal state before a setting is first saved, so it is logged for debugging and not
  // reported as an error.
  if (found.empty()) {
    log::Debugf("No features found for %v", key);
    return std::nullopt;
  }
  // Unlike a missing record, a record without a value is an error. A cleared setting does not end
  // up here, as it holds an empty text and not null.
  const auto value = found.front().Attributes.find("_value");
  if (value == found.front().Attributes.end() || value->second.IsNull()) {
    return Errorf("%v mangler verdi", key);
  }
  // Only text is accepted; a value of another type is named in the error and not converted.
  const std::string* text = value->second.IfText();
  if (text == nullptr) {
    return Errorf("feil ved lasting av %v, ukjent type for %v (%v)", key, value->second,
                  value->second.TypeName());
  }
  return *text;
}

// Writes the whole record under the key. The bytes are not checked here: SaveSetting does that for
// the two settings, and another caller must do its own checking.
planner::BoolResult persistSharedObject(const PlannerStatePtr& state, std::string_view key,
                                        std::string_view bytes) {
  const std::string collection = SharedObjectsCollection(state);
  if (collection.empty() || !state->syncDbs) {
    return {.Failure = "Feil i konfig mangler SharedObjects"};
  }
  const Result<syncdbs::SyncClientDatabasePtr> db = state->syncDbs->GetSyncDb(collection);
  if (!db) {
    const Status failed = db.error();
    return planner::NewBoolResultErr(failed, "Klarte ikke laste %v", key);
  }
  // The key goes in as `_globalId`, and valueForSharedObject looks the record up by the same key.
  // A shared object has no place on the map, so the point is the same for all of them. The date
  // comes from the sync databases' clock, which keeps it in step with tests that set that clock.
  model::PointFeature feature{
      .Attributes = {{"_globalId", std::string(key)},
                     {"_value", std::string(bytes)},
                     {"_modified_Date", oqtime::EpochD(state->syncDbs->clock())},
                     {"_modifiedBy", state->clientId}},
      .Geometry = {.X = -1, .Y = -1, .SpatialReference = {.Wkid = 25833}},
  };
  const Status saved =
      store::PersistFeatures((*db)->db(), {model::Feature(std::move(feature))}, state->clientId)
          .status;
  // Reached after success as well as failure: `saved` carries the outcome, and the text is there
  // for the case that it failed.
  return planner::NewBoolResultErr(saved, "Feil ved lagring av %v", key);
}

}  // namespace ovra::pricelists
