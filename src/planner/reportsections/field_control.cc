/*
 * Looks up a form's feature by the order's head id, in a collection whose name comes from the
 * organisation's configuration, and turns its values into maps that templates can print. The
 * pre-notice hands its errors to the caller, while the field controls log theirs and return
 * nothing. Both pass their maps through Reportify as the last step.
 */
#include "planner/reportsections/field_control.h"

#include "base/log/log.h"
#include "base/reportify/reportify.h"
#include "base/value/json_util.h"
#include "model/messages/report_values.h"
#include "org/orgconfig/sync_collections.h"
#include "sync/features/lookup.h"
#include "sync/views/struct_feature.h"

namespace ovra::planner {

// Three outcomes are kept apart: an error when the databases are missing or the lookup fails, an
// empty optional when the order has no such feature, and otherwise the values.
Result<std::optional<ValueMap>> foreVarReportMap(PlannerEnv&, const PlannerStatePtr& state,
                                                 std::string_view head_id) {
  if (state->syncDbs == nullptr) return Errorf("no sync databases");
  const std::string collection = orgconfig::CollectionNameForeVar(state->orgConfig.get());
  ASSIGN_OR_RETURN(const syncfeatures::FoundFeature found,
                   syncfeatures::PBFeatureForGlobalID(*state->syncDbs, head_id, collection));
  if (!found.Feature) return std::optional<ValueMap>();
  ValueMap values = model::ReportValues(*found.Feature);
  Reportify(values);
  return std::optional<ValueMap>(std::move(values));
}

// The match is exact, so "drift" in lower case is logged as unknown and gets the "Avsluttet"
// collection.
std::string fieldControlCollection(const PlannerStatePtr& state, std::string_view control_type) {
  const pb::Config* config = state->orgConfig.get();
  if (control_type == "Drift") return orgconfig::CollectionNameOvrakontrollDrift(config);
  if (control_type != "Avsluttet") log::Errorf("Unknown ovrakontroll suffix %v", control_type);
  return orgconfig::CollectionNameOvrakontrollAvsluttet(config);
}

bool isFieldControlCollection(const PlannerStatePtr& state, std::string_view collection) {
  const pb::Config* config = state->orgConfig.get();
  if (config == nullptr || collection.empty()) return false;  // An unconfigured one is "".
  return collection == orgconfig::CollectionNameOvrakontrollDrift(config) ||
         collection == orgconfig::CollectionNameOvrakontrollAvsluttet(config);
}

std::optional<std::vector<ValueMap>> fieldControlReportMap(PlannerEnv&,
                                                           const PlannerStatePtr& state,
                                                           std::string_view head_id,
                                                           std::string_view control_type) {
  // Resolved before the databases are checked, so an unknown type is logged even when there is
  // nothing to read from.
  const std::string collection = fieldControlCollection(state, control_type);
  if (state->syncDbs == nullptr) {
    log::Infof("Unable to create ovrakontroll struct feature for %v %v: %v", head_id, control_type,
               "no sync databases");
    return std::nullopt;
  }
  const Result<syncviews::StructFeature> feature =
      syncviews::StructFeatureForGlobalID(*state->syncDbs, head_id, collection);
  if (!feature) {
    log::Infof("Unable to create ovrakontroll struct feature for %v %v: %v", head_id, control_type,
               feature.error());
    return std::nullopt;
  }
  Result<std::vector<ValueMap>> rows = StructToArrMap(feature->Rows);
  if (!rows) {
    log::Infof("Unable to create ovrakontroll struct map for %v %v: %v", head_id, control_type,
               rows.error());
    return std::nullopt;
  }
  // Rows are changed in place, then moved out with the vector, so they are not copied.
  for (ValueMap& row : *rows) Reportify(row);
  return std::move(*rows);
}

}  // namespace ovra::planner
