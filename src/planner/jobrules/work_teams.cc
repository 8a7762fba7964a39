/*
 * Copies the contractor numbers of a job's parent feature to the features that refer to it. The
 * parent is read from the store or given by the caller, its non-empty numbers are gathered, and
 * each related collection is searched through its index on the parent reference. Features whose
 * values change are stored one by one, with no rollback on a later error. The numbers are also
 * returned, so that a caller in the middle of a save can put them into its own values.
 */
#include "planner/jobrules/work_teams.h"

#include "base/log/log.h"
#include "model/collection/read_values.h"
#include "model/logic/write_values.h"
#include "planner/jobrules/silviculture.h"
#include "planner/planner/changes.h"
#include "sync/features/indexed.h"
#include "sync/features/persist.h"
#include "sync/registry/sync_dbs.h"

namespace ovra::planner {
namespace {

// Collections of one organisation share the first two characters of their names.
bool SamePrefix(std::string_view a, std::string_view b) {
  // The size tests keep names shorter than two characters from matching: "sk_a" and "sk_b" match,
  // while "s" and "s" do not.
  return a.size() >= 2 && b.size() >= 2 && a.substr(0, 2) == b.substr(0, 2);
}

}  // namespace

WorkTeamOrgNums ActiveWorkTeamOrgNums(const model::Collection& parent_col,
                                      const pb::PBValues& parent_values) {
  WorkTeamOrgNums active;
  for (const pb::PBField* field : parent_col.FieldsForPrefix(kWorkTeamOrgNumPrefix)) {
    std::string number =
        model::StringValueForAttrNameNoErr(parent_col, parent_values, field->name());
    // Leaving out empty numbers is what keeps a cleared field on the parent from clearing the
    // others. With one field at "123" and another empty, the map holds just the first.
    if (!number.empty()) active.emplace(field->name(), std::move(number));
  }
  return active;
}

Result<bool> SetWorkTeamOrgNums(const model::Collection& col, pb::PBValues& values,
                                const WorkTeamOrgNums& active) {
  bool changed = false;
  for (const auto& [field, number] : active) {
    // Collections need not have every kind of work, so a number without a matching field is passed
    // over and is no error.
    if (!col.ContainsField(field)) continue;
    // Equal numbers do not count as a change. A second run with the same numbers therefore answers
    // false, and the caller stores nothing.
    if (model::StringValueForAttrNameNoErr(col, values, field) == number) continue;
    log::Debugf("SSW Setting orgNum %v to feature %v in %v", number,
                model::GlobalIdFromValuesNoErr(col, values), col.Name);
    // An error here leaves the fields set so far changed in memory.
    RETURN_IF_ERROR(model::SetValueForAttrName(col, values, field, Value(number)));
    changed = true;
  }
  return changed;
}

Status applyWorkTeamOrgNum(const PlannerState& state, const model::Collection& col,
                           pb::PBFeatures& features, const WorkTeamOrgNums& active,
                           std::string_view saving) {
  for (pb::PBSlimFeature& feature : *features.mutable_features()) {
    // An empty `saving` means that no save is under way. Without the first test, a feature whose
    // global id reads as empty would match it and be passed over.
    if (!saving.empty() && model::GlobalIdFromValuesNoErr(col, feature.values()) == saving) {
      continue;
    }
    ASSIGN_OR_RETURN(const bool changed,
                     SetWorkTeamOrgNums(col, *feature.mutable_values(), active));
    // Skipping unchanged features avoids a needless local change for each of them.
    if (!changed) continue;
    ASSIGN_OR_RETURN(const store::InsertResult stored,
                     syncfeatures::PersistFeature(*state.syncDbs, feature.values(),
                                                  &feature.geometry(), col.Name, state.clientId));
    // The write is recorded only after the store answers kSaved, and only when the state has a
    // change tracker. Any other answer passes without a record.
    if (stored == store::InsertResult::kSaved && state.changes) {
      state.changes->WrittenSilently(col.Name,
                                     {model::GlobalIdFromValuesNoErr(col, feature.values())}, {});
    }
  }
  return {};
}

Result<WorkTeamOrgNums> applyWorkTeamOrgNums(const PlannerState& state,
                                             const model::Collection& parent_col,
                                             const pb::PBValues& parent_values,
                                             std::string_view parent_global_id,
                                             std::string_view saving) {
  if (state.syncDbs == nullptr) return Errorf("no sync databases");
  // This comes before the test for numbers, so a failed index lookup is reported even when there
  // is nothing to push.
  ASSIGN_OR_RETURN(const auto indexed, syncfeatures::CollectionsWithIndexForField(
                                           *state.syncDbs, kParentGlobalIdField));
  WorkTeamOrgNums active = ActiveWorkTeamOrgNums(parent_col, parent_values);
  if (active.empty()) return active;
  log::Debugf("SSW Active work order org nums: %v", active);
  for (const model::CollectionPtr& related : indexed) {
    // The index lookup spans all sync databases, and this keeps the push within the parent's
    // organisation.
    if (!SamePrefix(related->Name, parent_col.Name)) continue;
    Result<syncfeatures::CollectionResult> found =
        syncfeatures::PBFeaturesForIndexedStringAttributeValue(*state.syncDbs, kParentGlobalIdField,
                                                               parent_global_id, related->Name);
    // A failed search costs only its own collection: it is logged and the next one is tried. A
    // failed write below ends the whole push instead.
    if (!found) {
      log::Errorf("SSW Unable to search for %v in %v: %v", parent_global_id, related->Name,
                  found.error());
      continue;
    }
    if (found->Features.features_size() == 0) continue;
    log::Debugf("SSW Found %v features in %v", found->Features.features_size(), related->Name);
    RETURN_IF_ERROR(applyWorkTeamOrgNum(state, *found->Coll, found->Features, active, saving));
  }
  // The map holds the parent's numbers whether or not a stored feature needed them, since the
  // caller may still have to set them into the feature it is saving.
  return active;
}

Result<WorkTeamOrgNums> setSkogkulturWorkTeamOrgNums(const PlannerState& state,
                                                     std::string_view parent_global_id,
                                                     std::string_view saving) {
  const std::string parent = SkogkulturParentCollection(state);
  if (parent.empty()) return Errorf("missing sk col");
  if (state.syncDbs == nullptr) return Errorf("no sync databases");
  ASSIGN_OR_RETURN(const auto db, state.syncDbs->GetSyncDb(parent));
  ASSIGN_OR_RETURN(const model::CollectionPtr col, db->db().GetTheCollection());
  if (col == nullptr) return Errorf("unable to get collection for %v", parent);
  // A failed read returns its error here, while a read that finds no such feature goes on to the
  // test below and gives an empty map.
  ASSIGN_OR_RETURN(const auto stored, db->db().GetFeatureForGlobalId(parent_global_id));
  if (!stored) {
    log::Warnf("Unable to get parent feature with id %v in col %v", parent_global_id, parent);
    return WorkTeamOrgNums();
  }
  // The numbers come from the stored parent. A caller holding newer parent values that are not yet
  // stored has to call applyWorkTeamOrgNums with them itself.
  return applyWorkTeamOrgNums(state, *col, stored->Values, parent_global_id, saving);
}

}  // namespace ovra::planner
