#include "planner/fieldcontrolreport/fieldcontrolreport.h"

#include "base/log/log.h"
#include "model/collection/read_values.h"
#include "model/logic/write_values.h"
#include "planner/reportsections/field_control.h"
#include "sync/registry/sync_dbs.h"

namespace ovra::planner {

Status preserveFieldControlPDFUploadDateValues(const model::Collection& col,
                                               const pb::PBValues& stored, pb::PBValues& incoming) {
  for (const char* name : {kFirstPdfUploaded, kLatestPdfUploaded}) {
    if (!col.ContainsField(name)) continue;
    ASSIGN_OR_RETURN(const std::optional<double> kept,
                     model::DoubleValueForAttrName(col, stored, name), "read existing %v", name);
    if (!kept || *kept <= 0) continue;
    ASSIGN_OR_RETURN(const std::optional<double> coming,
                     model::DoubleValueForAttrName(col, incoming, name), "read incoming %v", name);
    const bool first = std::string_view(name) == kFirstPdfUploaded;
    const bool replace = !coming || (first ? *coming != *kept : *coming < *kept);
    if (!replace) continue;
    RETURN_IF_ERROR(model::SetValueForAttrName(col, incoming, name, *kept), "set incoming %v",
                    name);
  }
  return {};
}

void preserveExistingFieldControlPDFUploadDates(PlannerEnv&, const PlannerStatePtr& state,
                                                std::string_view collection,
                                                std::string_view global_id,
                                                const model::Collection* col,
                                                pb::PBValues* values) {
  if (!isFieldControlCollection(state, collection) || state->syncDbs == nullptr) return;
  const auto fail = [&](const Error& error) {
    log::Warnf("Unable to preserve field control PDF upload dates for %v in %v: %v", global_id,
               collection, error);
  };
  const auto db = state->syncDbs->GetSyncDb(collection);
  if (!db) return fail(db.error());
  const auto stored = (*db)->db().GetFeatureForGlobalId(global_id);
  if (!stored) return fail(stored.error());
  if (!*stored || col == nullptr || values == nullptr) return;
  if (const Status kept = preserveFieldControlPDFUploadDateValues(*col, (*stored)->Values, *values);
      !kept) {
    fail(kept.error());
  }
}

}  // namespace ovra::planner
