/*
 * Runs the configured count operations for one feature and stores the feature if at least one of
 * them ran. Each operation takes a reference value from the feature and hands it to
 * HandleCountOperation together with the collection to search. They share one set of values in
 * memory, which is written once after the last, and only then is the host told.
 */
#include "devadav/projections/count_operations.h"

#include <string>
#include <utility>

#include "base/log/log.h"
#include "base/text/strings.h"
#include "devadav/hooks/collection_events.h"
#include "devadav/jobs/company.h"
#include "model/collection/read_values.h"
#include "model/stored/convert.h"
#include "store/counts/count_operation.h"
#include "sync/features/persist.h"

namespace ovra::projections {
namespace {

using appstate::Snapshot;
using Operation = pb::ConfigCustomConfigObjectsCountOperation;

// A preferred name of only spaces counts as not given. The chosen one is trimmed, so " ref "
// becomes "ref".
std::string_view countOperationReferenceField(std::string_view preferred,
                                              std::string_view fallback) {
  return text::TrimSpace(text::IsBlank(preferred) ? fallback : preferred);
}

std::string countOperationReferenceValue(const model::Collection& col, const pb::PBValues& values,
                                         std::string_view name) {
  return std::string(text::TrimSpace(model::StringValueForAttrNameNoErr(col, values, name)));
}

// False when the target has nothing that other features could refer to.
Result<bool> Run(const Snapshot& app, const Operation& operation, const model::Collection& col,
                 pb::PBValues& target) {
  ASSIGN_OR_RETURN(const auto search, app.GetSyncDb(operation.searchcollection()),
                   "kan ikke åpne %s for opptelling", operation.searchcollection());
  // With neither field configured, both fall back to the collection's global id field: the target
  // field directly, and the search field by way of the target field.
  const std::string_view target_field =
      countOperationReferenceField(operation.targetreferencefield(), col.GlobalIdField);
  const std::string reference = countOperationReferenceValue(col, target, target_field);
  // Skipping gives false and not an error, so the operations after this one still run.
  if (reference.empty()) {
    log::Warnf("COPS Skipping count operation for %v because target feature is missing %v",
               col.Name, target_field);
    return false;
  }
  const std::string_view search_field =
      countOperationReferenceField(operation.searchreferencefield(), target_field);
  store::HandleCountOperation(search->db(), search_field, reference, operation, col, target);
  return true;
}

}  // namespace

Status updateConfiguredCountOperationsForFeature(const Snapshot& app, std::string_view collection,
                                                 model::DBFeature feature) {
  if (collection.empty() || feature.Values.values().empty()) return {};
  ASSIGN_OR_RETURN(const orgconfig::ConfigPtr config, jobs::orgConfig(app, collection));
  if (!config->has_customconfigobjects()) return {};
  ASSIGN_OR_RETURN(const auto client, app.GetSyncDb(collection));
  ASSIGN_OR_RETURN(const model::CollectionPtr col, client->db().GetTheCollection());
  if (!col) return Errorf("cachedCollection is nil for collection %s", collection);
  // Read before the loop, so a feature without a usable id fails before anything is counted.
  ASSIGN_OR_RETURN(const std::string global_id, model::GlobalIdFromValues(*col, feature.Values));

  bool any_ran = false;
  for (const Operation& operation : config->customconfigobjects().countoperations()) {
    if (operation.targetcollection() != collection) continue;
    // A failure returns before the write, which drops the results of earlier operations too: they
    // exist only in this function's own copy of the feature.
    ASSIGN_OR_RETURN(const bool ran, Run(app, operation, *col, feature.Values));
    any_ran |= ran;
  }
  if (!any_ran) return {};

  const pb::PBGeometry geometry = model::ToPBGeometry(std::move(feature.Geometry));
  RETURN_IF_ERROR(syncfeatures::PersistFeature(*app.SyncDbs(), feature.Values, &geometry,
                                               collection, app.login().ClientID));
  // After the write, so that a host that reads the feature in response finds the new values.
  apphooks::SyncCollectionUpdated(app, std::string(collection), {global_id}, {});
  return {};
}

}  // namespace ovra::projections
