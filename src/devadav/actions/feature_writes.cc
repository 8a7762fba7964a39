/*
 * Creates, changes and deletes features in the local sync databases on behalf of the action steps.
 * Final reports and multi-field writes go through setOrCreateFeatureWithValues, which turns
 * configured field values into concrete ones, while writeToField stores a single given value.
 * After a successful write both report the collection as updated, so the write has to come first.
 * Writes and deletes aimed at a read-only admin collection are logged and answered with success,
 * so the action they belong to does not fail.
 */
#include "devadav/actions/feature_writes.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "base/error/kinds.h"
#include "base/log/log.h"
#include "base/oqtime/time.h"
#include "base/value/json_util.h"
#include "devadav/donework/done_work.h"
#include "devadav/hooks/collection_events.h"
#include "devadav/jobs/work_status.h"
#include "model/collection/attribute_map.h"
#include "org/orgconfig/sync_collections.h"
#include "sync/features/persist.h"
#include "sync/features/set_values.h"

namespace ovra::appactions {
namespace {

// Its first of text, integer and number that is present, else the user's text if it is to be
// used; else none.
std::optional<Value> ValueOf(const appdoc::FieldValue& field,
                             const std::vector<std::string>& inputs) {
  // Presence decides, not content: an empty text that is set still wins over an integer of 5 in
  // the same field.
  if (field.StringValue) return Value(*field.StringValue);
  if (field.IntValue) return Value(*field.IntValue);
  if (field.FloatValue) return Value(*field.FloatValue);
  if (field.UseUserInputText && !inputs.empty()) return Value(inputs.front());
  return std::nullopt;
}

// The number of the contractor that the job's measure is given to. A job given to none answers an
// empty one, which would be written as if it were the contractor.
Result<std::string> RequiredWorkTeamOrgNum(const appstate::Snapshot& app,
                                           std::string_view collection,
                                           std::string_view sub_collection,
                                           std::string_view global_id) {
  ASSIGN_OR_RETURN(std::string org_num,
                   donework::WorkTeamOrgNum(app, collection, sub_collection, global_id));
  if (org_num.empty()) {
    return NewLocalizedErrf("oppdraget %v er ikke gitt til noe arbeidslag i %v",
                            "the job %v is given to no work team in %v", global_id, sub_collection);
  }
  return org_num;
}

// The values as the log shows them: a rendered screen fills their texts in with what the job
// holds, a forest owner's name or phone number say. Which fields are set, and how, still shows, and
// so does a target's global id.
std::vector<appdoc::FieldValue> ForLog(std::vector<appdoc::FieldValue> values) {
  for (appdoc::FieldValue& field : values) {
    // The texts are emptied rather than removed, so the log still shows that they were set. The
    // list was taken by value, and the caller's own values stay intact for the write.
    if (field.StringValue && field.SetMode != appdoc::kSetModeGlobalId) field.StringValue->clear();
  }
  return values;
}

bool Lists(const std::vector<std::string>& names, std::string_view name) {
  return std::ranges::find(names, name) != names.end();
}

}  // namespace

// True when the synced configuration turns pushing off for the collection and some all-access
// configuration also names it, in either of its two lists. An empty name or a collection without a
// configuration entry gives false, and the write goes ahead.
bool shouldSkipReadOnlyAdminWrite(const appstate::Snapshot& app, std::string_view collection) {
  if (collection.empty()) return false;
  const pb::ConfigSyncCollection* entry =
      orgconfig::GetCollection(app.login().SyncConfig, collection);
  // Disabled pushing alone does not make a collection read-only here; the all-access lists below
  // must name it too.
  if (entry == nullptr || !entry->disablepush()) return false;
  const auto& all_access = app.login().allAccessConfigs;
  return std::ranges::any_of(
             all_access,
             [&](const auto& config) { return Lists(config.Collections, collection); }) ||
         std::ranges::any_of(all_access, [&](const auto& config) {
           return Lists(config.DisablePushCollections, collection);
         });
}

bool shouldSkipReadOnlyAdminFieldWrite(const appstate::Snapshot& app,
                                       const appdoc::WriteToFieldAction* write) {
  if (write == nullptr) return false;
  // The work status of a final report is still written locally, even where other fields of the
  // same collection would be skipped. The match is on the end of the name, so a prefix in front
  // does not matter.
  if (write->Field == jobs::kWorkStatus && write->Collection.ends_with("Sluttrapport"))
    return false;
  return shouldSkipReadOnlyAdminWrite(app, write->Collection);
}

Status createFeatureAction(const appstate::Snapshot& app,
                           const appdoc::CreateFeatureAction& create) {
  // Only this copy has its texts emptied for the log. The values written below come from the
  // untouched original.
  appdoc::CreateFeatureAction logged = create;
  logged.DefaultValues = ForLog(std::move(logged.DefaultValues));
  JSONDump(logged, "createFeatureAction");
  if (create.Tag == "DoneWork") {
    // The built wrap is not used here; only a failure is passed on.
    RETURN_IF_ERROR(
        donework::BuildDoneWorkWrap(app, create.Collection, create.SubCollection, create.GlobalID));
    return {};
  }
  if (create.Tag == "Sluttrapport") {
    // The report gets the same global id as the job it is made from, unless a default value in
    // global id mode replaces it. No user input is handed over, so a field that asks for it ends
    // up with an empty value.
    return setOrCreateFeatureWithValues(app, create.GlobalID, create.Collection,
                                        create.SubCollection, create.GlobalID,
                                        create.CreateInCollection, create.DefaultValues, {});
  }
  return {};
}

// Works in two phases: all fields are resolved into a list first, then written in one call. A
// field that cannot be resolved therefore ends the call before anything is stored. The source
// arguments serve to look up the work team and to log, while the target arguments say where the
// values go.
Status setOrCreateFeatureWithValues(
    const appstate::Snapshot& app, std::string_view source_global_id,
    std::string_view source_collection, std::string_view source_sub_collection,
    std::string target_global_id, std::string_view target_collection,
    const std::vector<appdoc::FieldValue>& values, const std::vector<std::string>& inputs) {
  JSONDump(ForLog(values),
           "setOrCreateFeatureWithValues sourceGlobalId %v, sourceCol %v, sourceSubCol %v, "
           "targetCol %v",
           source_global_id, source_collection, source_sub_collection, target_collection);
  if (shouldSkipReadOnlyAdminWrite(app, target_collection)) {
    log::Infof("Skipping local write to read-only admin collection %v", target_collection);
    return {};
  }
  std::vector<syncfeatures::SetValueOptions> sets;
  for (const appdoc::FieldValue& field : values) {
    std::optional<Value> value = ValueOf(field, inputs);
    // The set mode can override the value found by ValueOf. The global id mode accepts nothing but
    // a configured text, redirects the write to that id, and still stores the text in the field
    // itself. If several fields use it, the last one decides the target.
    if (field.SetMode == appdoc::kSetModeGlobalId) {
      if (!field.StringValue) {
        return Errorf(
            "bad config, globalId must be set to a string for CreateFeatureSetModeGlobalId");
      }
      target_global_id = *field.StringValue;
    } else if (field.SetMode == appdoc::kSetModeWorkTeamOrgNum) {
      // Looked up from the source job, since the target may be a feature that does not exist yet.
      auto org_num =
          RequiredWorkTeamOrgNum(app, source_collection, source_sub_collection, source_global_id);
      if (!org_num) return Errorf("mangler org num på arbeidslag: %v", org_num.error());
      value = Value(*std::move(org_num));
    } else if (field.SetMode == appdoc::kSetModeEpochSecondsFloatValue) {
      // Seconds with a fraction, from the snapshot's clock: 1500000000 nanoseconds become 1.5.
      value = Value(static_cast<double>(oqtime::ToUnixNano(app.clock().Now())) / 1e9);
    }
    // A field without a value is passed on with an empty one rather than left out.
    sets.push_back({.SetOnce = field.SetOnce,
                    .FieldName = field.FieldName,
                    .Value = value ? *std::move(value) : Value()});
  }
  // Asked for after the read-only check, so a skipped write succeeds even when no databases are
  // open.
  ASSIGN_OR_RETURN(auto dbs, app.RequireSyncDbs());
  RETURN_IF_ERROR(syncfeatures::SetValues(*dbs, target_collection, target_global_id, sets));
  apphooks::SyncCollectionUpdated(app, std::string(target_collection), {target_global_id}, {});
  return {};
}

Status writeToFields(const appstate::Snapshot& app, const appdoc::Action& action,
                     std::string_view argument) {
  std::vector<std::string> inputs;
  // An empty argument means no input at all, so a field that wants the user's text gets an empty
  // value instead of an empty text.
  if (!argument.empty()) inputs.emplace_back(argument);
  for (const appdoc::WriteToFieldsAction& write : action.WriteToFields) {
    // The first failure ends the loop; targets written before it keep their new values, and later
    // ones are not attempted.
    RETURN_IF_ERROR(setOrCreateFeatureWithValues(
        app, write.SourceGlobalID, write.SourceCol, write.SourceSubCol, write.TargetGlobalID,
        write.TargetCol, write.FieldValues.value_or(std::vector<appdoc::FieldValue>{}), inputs));
  }
  return {};
}

// Stores one value under one field and overwrites what is there, as SetOnce is false. The user's
// argument plays no part: the value comes from the action.
Status writeToField(const appstate::Snapshot& app, const appdoc::Action& action) {
  if (!action.WriteToField) return Errorf("action %v missing writeToField", DebugStruct(action));
  const appdoc::WriteToFieldAction& write = *action.WriteToField;
  if (shouldSkipReadOnlyAdminFieldWrite(app, &write)) {
    log::Infof("Skipping local write to read-only admin collection %v", write.Collection);
    return {};
  }
  ASSIGN_OR_RETURN(auto dbs, app.RequireSyncDbs());
  // The error text names the target and the field, but the value goes through ValueForLog first,
  // because the message travels on to the caller and into logs.
  if (Status set = syncfeatures::SetValues(
          *dbs, write.Collection, write.GlobalID,
          {{.SetOnce = false, .FieldName = write.Field, .Value = Value(write.Value)}});
      !set) {
    // The value may be what the job holds or what the user typed, a name say.
    return Errorf("verdi for globalid %v i col %v nøkkel %v verdi %v ble ikke lagret: %v",
                  write.GlobalID, write.Collection, write.Field,
                  model::ValueForLog(Value(write.Value)), set.error());
  }
  // Before the host hears of the change: a screen it builds at once must not see the old status.
  if (write.Field == jobs::kWorkStatus && write.Collection.contains("Sluttrapport")) {
    app.env().jobWorkStatusCache.clear();
  }
  apphooks::SyncCollectionUpdated(app, write.Collection, {write.GlobalID}, {});
  return {};
}

// Follows the same order as the writes: the step must be present, the collection must not be
// read-only, and only then are the databases required. The client id of the login goes along with
// the delete.
Status deleteFeature(const appstate::Snapshot& app, const appdoc::Action& action) {
  if (!action.DeleteFeatureAction) {
    return Errorf("action %v missing deleteFeature", DebugStruct(action));
  }
  const appdoc::DeleteFeatureAction& doomed = *action.DeleteFeatureAction;
  if (shouldSkipReadOnlyAdminWrite(app, doomed.Collection)) {
    log::Infof("Skipping local delete in read-only admin collection %v", doomed.Collection);
    return {};
  }
  ASSIGN_OR_RETURN(auto dbs, app.RequireSyncDbs());
  RETURN_IF_ERROR(
      syncfeatures::DeleteFeature(*dbs, doomed.GlobalID, doomed.Collection, app.login().ClientID));
  log::Infof("Deleted feature: Global id %v collection %v", doomed.GlobalID, doomed.Collection);
  return {};
}

}  // namespace ovra::appactions
