/*
 * Shows a contractor's positions on the planner's map by adding a layer for one service order, and
 * filters what the local feature server answers for that collection. For the layer, the service
 * order id is looked up in the local order first and then in the trade system, and it goes into
 * both the sync filter and the layer's definition expression. The rewriter is installed separately
 * and does not look at the sharing switch. It repeats the visibility test of the expression and
 * adds those for type and age. It keeps the configuration and databases it was made with, so after
 * a change of these it has to be installed again.
 */
#include "planner/contractorpositions/contractorpositions.h"

#include <utility>

#include "base/log/log.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "map/viewmodel/layers.h"
#include "org/orgconfig/sync_collections.h"
#include "planner/orderdb/orderdb.h"
#include "rireroro/tradeclient/planner_client.h"
#include "store/ags/route.h"

namespace ovra::planner {
namespace {

constexpr char kSharingSwitch[] = "contractorPositionPlannerSharing";
constexpr char kPositionsFeature[] = "ContractorPoints";
constexpr char kServiceOrderField[] = "_serviceOrderId";
constexpr char kVisibleField[] = "visibleForPlanner_Boolean";
constexpr char kTypeField[] = "type";
constexpr char kModifiedField[] = "_modified_Date";
// Must stay in lower case, since the type is lowered before the comparison. The leading space asks
// for a word of its own after some other text, so a type that is just "usynlig" does not match.
constexpr std::string_view kHiddenTypeSuffix = " usynlig";

// The first switch of the feature decides; without one the sharing is off.
bool SharingOn(const pb::Config& config) {
  for (const pb::ConfigFeatureSwitch& entry : config.featureswitches()) {
    if (entry.feature() == kSharingSwitch) return entry.enabled();
  }
  return false;
}

std::string PositionCollection(const pb::Config* config) {
  return orgconfig::CollectionNameForFeature(config, kPositionsFeature);
}

// The id comes from the trade system, so a quote in it must not end the literal.
std::string QuotedLiteral(std::string_view value) {
  // Doubling keeps the quote inside the literal: a'b becomes 'a''b'.
  return "'" + text::ReplaceAll(value, "'", "''") + "'";
}

std::string DefinitionExpression(std::string_view service_order_id) {
  // For the id 4711 this gives _serviceOrderId='4711' AND visibleForPlanner_Boolean=1. Type and
  // age are not part of it; the rewriter tests them.
  return Sprintf("%s=%s AND %s=1", kServiceOrderField, QuotedLiteral(service_order_id),
                 kVisibleField);
}

const Value* Attribute(const model::PointFeature& feature, std::string_view name) {
  const auto found = feature.Attributes.find(name);
  // The pointer leads into the feature's own attributes and holds only as long as they do; null
  // means that the attribute is missing.
  return found == feature.Attributes.end() ? nullptr : &found->second;
}

bool HiddenType(const Value* type) {
  const std::string* text = type ? type->IfText() : nullptr;
  // A missing type, or one that is no text, does not hide the position.
  return text != nullptr && text::ToLower(*text).ends_with(kHiddenTypeSuffix);
}

// Seconds since 1970, when above 0.
std::optional<double> PositionSeconds(const Value* modified) {
  if (modified == nullptr) return std::nullopt;
  // Texts and booleans are turned away here, before Number() is asked for a conversion.
  if (modified->IfInt() == nullptr && modified->IfDouble() == nullptr) return std::nullopt;
  const std::optional<double> seconds = modified->Number();
  // Written as a negated comparison so that NaN is turned away too; a test for <= 0 would let it
  // through.
  if (!seconds || !(*seconds > 0)) return std::nullopt;
  return seconds;
}

}  // namespace

void considerAddingContractorPositionLayer(PlannerEnv&, const PlannerStatePtr& state,
                                           pb::PBMapViewModel* map, std::string_view head_id) {
  // The map, the head id and the configuration may be missing, but the state itself must be there.
  // Each return before the layer is added leaves the map as it was.
  if (map == nullptr || head_id.empty() || !state->orgConfig) return;
  if (!SharingOn(*state->orgConfig)) return;
  const std::string collection = PositionCollection(state->orgConfig.get());
  if (collection.empty()) return;

  const Result<std::string> service_order_id =
      contractorPositionServiceOrderIDForHeadID(state, head_id);
  if (!service_order_id) {
    log::Warnf("Unable to resolve contractor position service order id for %s: %v", head_id,
               service_order_id.error());
    return;
  }
  // An empty id would make a filter and an expression that match an empty service order, so
  // nothing is added.
  if (service_order_id->empty()) {
    log::Debugf("No service order id for contractor positions on %s", head_id);
    return;
  }
  // A failure is only logged and the layer is added all the same, so positions that are already in
  // the local database can still be shown.
  if (const Status filtered =
          ensureContractorPositionSyncFilter(state, collection, *service_order_id);
      !filtered) {
    log::Warnf("Unable to add contractor position sync filter for %s: %v", *service_order_id,
               filtered.error());
  }
  const int port = state->featureServer ? state->featureServer->Port() : 0;
  mapmodel::AddLocalFeatureLayer(*map, collection, DefinitionExpression(*service_order_id), port);
  // Relies on the layer just added being the last one in the map.
  map->mutable_featurelayers()->rbegin()->set_alias(kContractorPositionAlias);
}

Result<std::string> contractorPositionServiceOrderIDForHeadID(const PlannerStatePtr& state,
                                                              std::string_view head_id) {
  const Result<ValueMap> attributes = orderdb::getOrderAttributesFromLocalSyncDB(state, head_id);
  if (!attributes) {
    // A failed local read is no error for the caller, because the trade client can still answer.
    log::Debugf("Unable to read local order attrs for contractor position layer: %v",
                attributes.error());
  } else if (const auto found = attributes->find(kServiceOrderField);
             found != attributes->end() && found->second.IfText() != nullptr) {
    // An empty text is returned as well, and the trade client is not asked then. An id stored as
    // anything but text is passed over.
    return *found->second.IfText();
  }
  if (!state->sdClient) return Errorf("no trade client");
  ASSIGN_OR_RETURN(const std::optional<std::string> answer,
                   state->sdClient->GetServiceOrderIdForHeadID(head_id, std::nullopt));
  // No answer becomes an empty id and not an error, so the caller can tell an order without a
  // service order from a failed lookup.
  return answer.value_or("");
}

Status ensureContractorPositionSyncFilter(const PlannerStatePtr& state, std::string_view collection,
                                          std::string_view service_order_id) {
  if (!state->syncDbs) return Errorf("no sync databases");
  ASSIGN_OR_RETURN(const syncdbs::SyncClientDatabasePtr db, state->syncDbs->GetSyncDb(collection));
  pb::PBSyncInputFilter filter;
  pb::PBAttributeQueryFilter& by_service_order = *filter.add_attributequeryfilter();
  // The key and value must match the layer's definition expression, otherwise the layer asks for
  // rows that this filter does not bring in.
  by_service_order.set_key(kServiceOrderField);
  by_service_order.set_stringval(std::string(service_order_id));
  RETURN_IF_ERROR(db->AddSyncFilters(Context(), filter));
  return {};
}

// Accepts 1, 1.0, true and the texts "1" and "true" in either case. Other values, such as 2 or
// "yes", count as false, which fits the "=1" of the definition expression.
bool contractorPositionAttributeTruthy(const Value* value) {
  if (value == nullptr) return false;
  if (const std::string* text = value->IfText()) {
    return *text == "1" || text::EqualFoldAscii(*text, "true");
  }
  if (const int64_t* number = value->IfInt()) return *number == 1;
  if (const double* number = value->IfDouble()) return *number == 1.0;
  if (const bool* flag = value->IfBool()) return *flag;
  return false;
}

// Whatever is missing or unreadable hides the position: no feature, no visible flag, or no usable
// time of change.
bool contractorPositionVisibleForPlanner(const model::PointFeature* feature, Time now) {
  if (feature == nullptr) return false;
  if (!contractorPositionAttributeTruthy(Attribute(*feature, kVisibleField))) return false;
  if (HiddenType(Attribute(*feature, kTypeField))) return false;
  const std::optional<double> seconds = PositionSeconds(Attribute(*feature, kModifiedField));
  if (!seconds) return false;
  // Compared in seconds: a time stored far out of range must not overflow the clock's type.
  const double now_seconds = std::chrono::duration<double>(now.time_since_epoch()).count();
  const double fresh_for = std::chrono::duration<double>(kContractorPositionFreshFor).count();
  // A position that is exactly as old as the limit is dropped already, while one stamped ahead of
  // the clock passes.
  return *seconds + fresh_for > now_seconds;
}

ContractorPositionRewriter::ContractorPositionRewriter(orgconfig::ConfigPtr config,
                                                       syncdbs::SyncDbsPtr dbs)
    : config_(std::move(config)), dbs_(std::move(dbs)) {}

std::optional<std::string> ContractorPositionRewriter::ShouldRewriteQueryResponse(
    const http::Request& request) const {
  if (!config_ || request.url.empty()) return std::nullopt;
  const std::string collection = PositionCollection(config_.get());
  if (collection.empty()) return std::nullopt;
  // Read as the server reads it: no form of the path that it answers as this query passes
  // unfiltered.
  const Result<ags::Route> route = ags::Route::Of(request);
  // A request that cannot be read as a route, is no query or asks for another collection is not
  // marked for rewriting.
  if (!route || !route->IsQuery() || route->collection != collection) return std::nullopt;
  return collection;
}

void ContractorPositionRewriter::RewriteResponseForRequest(model::PointQueryResult& result,
                                                           std::string_view) const {
  // Read once, so that all features of one answer are judged by the same time. The databases'
  // clock goes first, and the system clock is used only without them.
  const Time now = dbs_ ? dbs_->clock().Now() : SystemClock().Now();
  std::erase_if(result.Features, [now](const model::PointFeature& feature) {
    return !contractorPositionVisibleForPlanner(&feature, now);
  });
}

void InstallContractorPositionRewriter(PlannerEnv&, const PlannerStatePtr& state) {
  if (!state->featureServer) return;
  // Stays null without a configuration, and the last call hands over that null as well instead of
  // being skipped.
  std::shared_ptr<const ContractorPositionRewriter> rewriter;
  if (state->orgConfig) {
    rewriter = std::make_shared<ContractorPositionRewriter>(state->orgConfig, state->syncDbs);
    // The server answers only the attributes that it is told of, and the filter reads these.
    if (const std::string collection = PositionCollection(state->orgConfig.get());
        !collection.empty()) {
      // Has to list each attribute that contractorPositionVisibleForPlanner reads. Without the
      // visible flag or the time of change in the answer, the filter would drop every position.
      state->featureServer->AddIncludeFields(collection,
                                             {kVisibleField, kTypeField, kModifiedField});
    }
  }
  state->featureServer->SetFurtherResponseRewriter(kContractorPositionRewriterName,
                                                   std::move(rewriter));
}

}  // namespace ovra::planner
