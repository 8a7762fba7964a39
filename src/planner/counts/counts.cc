/*
 * Applies two kinds of rules from the organisation's configuration to one feature's values.
 * CountOperations picks the operations aimed at a collection, finds the reference that ties the
 * feature to the ones to search, and lets the store layer change the values in place.
 * updateReactions works on a saved feature: it checks the key value, looks up the related ids and
 * sends them to the host as an event. Both resolve field names and references through the same
 * helpers, and a problem ends the current rule while the loop goes on to the next.
 */
#include "planner/counts/counts.h"

#include <algorithm>

#include "base/log/log.h"
#include "base/text/oqstring.h"
#include "base/text/strings.h"
#include "model/collection/read_values.h"
#include "schema/json/message_json.h"
#include "store/counts/count_operation.h"

namespace ovra::planner {
namespace {

using CountOperation = pb::ConfigCustomConfigObjectsCountOperation;
using UpdateReaction = pb::ConfigCustomConfigObjectsUpdateReaction;

// A reference field may be one that the user types a name or a phone number into: a log line shows
// its value by its length.
std::string ReferenceForLog(std::string_view value) { return text::TextSizeForLog(value); }

// Needs `state.syncDbs` to be set, which CountOperations checks first. All lookups come before the
// store call, so a skipped operation leaves `values` untouched, its reset field included.
void RunCountOperation(const PlannerState& state, const CountOperation& operation,
                       std::string_view collection, pb::PBValues& values) {
  const Result<model::CollectionPtr> target =
      state.syncDbs->CollectionNamed(operation.targetcollection());
  if (!target) {
    log::Warnf("COPS Unable to get collection %v: %v", operation.targetcollection(),
               target.error());
    return;
  }
  const auto search = state.syncDbs->GetSyncDb(operation.searchcollection());
  if (!search) {
    log::Warnf("COPS Unable to get coll %v: %v", operation.searchcollection(), search.error());
    return;
  }
  // A blank setting means the target's own global id. With "_parentGlobalId" to search by and "  "
  // for the target, a job with the id "job-1" is matched with features whose _parentGlobalId is
  // "job-1".
  const std::string target_field =
      referenceFieldName(operation.targetreferencefield(), (*target)->GlobalIdField);
  const std::string reference =
      referenceValueFromFeatureValues(target->get(), &values, target_field);
  if (reference.empty()) {
    log::Warnf("COPS Skipping count operation for %v because target feature is missing %v",
               collection, target_field);
    return;
  }
  // The fallback here is the target's field name, already resolved, so an operation that names
  // neither field compares the same field on both sides.
  const std::string search_field =
      referenceFieldName(operation.searchreferencefield(), target_field);
  log::Debugf("COPS Performing copy operations for %v=%v in org num %v", search_field,
              ReferenceForLog(reference), state.orgConfig->orgnum());
  store::HandleCountOperation((*search)->db(), search_field, reference, operation, **target,
                              values);
}

// `searchValues`, then `searchValue` when it is given and not among them.
std::vector<std::string> TriggeringValues(const UpdateReaction& reaction) {
  // With no value configured the list is empty and the reaction can never trigger. `searchValues`
  // ["annet", "kontroll"] with `searchValue` "kontroll" stays at two entries.
  std::vector<std::string> triggering(reaction.searchvalues().begin(),
                                      reaction.searchvalues().end());
  if (!reaction.searchvalue().empty() &&
      std::ranges::find(triggering, reaction.searchvalue()) == triggering.end()) {
    triggering.push_back(reaction.searchvalue());
  }
  return triggering;
}

void RunUpdateReaction(PlannerEnv& env, const PlannerState& state, const UpdateReaction& reaction,
                       const model::Collection& saved, const pb::PBValues& values) {
  // Tested for each reaction, so that the warning can name the collection that is not refreshed.
  if (!state.syncDbs) {
    log::Warnf("Update reaction unable to get collection %v: %v", reaction.reactioncollection(),
               "no sync databases");
    return;
  }
  const Result<model::CollectionPtr> reacting =
      state.syncDbs->CollectionNamed(reaction.reactioncollection());
  if (!reacting) {
    log::Warnf("Update reaction unable to get collection %v: %v", reaction.reactioncollection(),
               reacting.error());
    return;
  }
  // The name falls back to the reacting collection's id field, but the value is read from the
  // saved feature.
  const std::string search_field =
      referenceFieldName(reaction.searchreferencefield(), (*reacting)->GlobalIdField);
  const std::string reference = referenceValueFromFeatureValues(&saved, &values, search_field);
  if (reference.empty()) {
    log::Warnf("Update reaction for %v skipped because feature is missing %v", saved.Name,
               search_field);
    return;
  }
  const std::string key_value =
      model::StringValueForAttrNameNoErr(saved, values, reaction.searchkey());
  // The key is compared after the reference is found, so a save that lacks the reference is logged
  // as skipped even when its key value would not have triggered the reaction.
  const std::vector<std::string> triggering = TriggeringValues(reaction);
  if (std::ranges::find(triggering, key_value) == triggering.end()) return;
  JSONDump(reaction, "Update reaction triggered");
  const std::string reaction_field =
      referenceFieldName(reaction.reactionreferencefield(), (*reacting)->GlobalIdField);
  // The reference read under `search_field` in the saved feature is now looked for under
  // `reaction_field` in the reacting collection; the two names may differ.
  const std::vector<std::string> ids =
      updatedIDsForReferenceValue(state, reacting->get(), reaction_field, reference);
  if (ids.empty()) {
    log::Warnf("Update reaction for %v found no %v features where %v=%v", saved.Name,
               reaction.reactioncollection(), reaction_field, ReferenceForLog(reference));
    return;
  }
  // The last argument is the list of deleted ids, empty because a reaction reports updates alone.
  env.events()->SyncCollectionUpdated(reaction.reactioncollection(), ids, {});
}

}  // namespace

std::string referenceFieldName(std::string_view configured, std::string_view fallback) {
  // Both names are trimmed, and two blank ones give an empty name, for which
  // updatedIDsForReferenceValue finds nothing.
  const std::string_view trimmed = text::TrimSpace(configured);
  return std::string(trimmed.empty() ? text::TrimSpace(fallback) : trimmed);
}

std::string referenceValueFromFeatureValues(const model::Collection* collection,
                                            const pb::PBValues* values, std::string_view field) {
  if (collection == nullptr || values == nullptr) return "";
  return std::string(
      text::TrimSpace(model::StringValueForAttrNameNoErr(*collection, *values, field)));
}

std::vector<std::string> updatedIDsForReferenceValue(const PlannerState& state,
                                                     const model::Collection* collection,
                                                     std::string_view field,
                                                     std::string_view value) {
  if (collection == nullptr || field.empty() || value.empty()) return {};
  // Saves a search, but also means that the id is passed on without a check that such a feature
  // exists.
  if (field == collection->GlobalIdField) return {std::string(value)};
  const auto db = state.syncDbs
                      ? state.syncDbs->GetSyncDb(collection->Name)
                      : Result<syncdbs::SyncClientDatabasePtr>(Errorf("no sync databases"));
  if (!db) {
    log::Warnf("Update reaction unable to get db for %v: %v", collection->Name, db.error());
    return {};
  }
  const Result<model::DBFeatures> found =
      (*db)->db().GetFeaturesByIndexedAttribute(Context(), field, Value(std::string(value)));
  if (!found) {
    log::Warnf("Update reaction unable to search %v by %v=%v: %v", collection->Name, field,
               ReferenceForLog(value), found.error());
    return {};
  }
  std::vector<std::string> ids;
  for (const model::DBFeature& feature : *found) {
    // A feature whose id cannot be read is left out, and the ids of the others are still returned.
    Result<std::string> id = model::GlobalIdFromValues(*collection, feature.Values);
    if (!id) {
      log::Warnf("Update reaction unable to get global id from %v: %v", collection->Name,
                 id.error());
      continue;
    }
    ids.push_back(*std::move(id));
  }
  return ids;
}

void CountOperations(PlannerEnv&, const PlannerStatePtr& state, std::string_view collection,
                     pb::PBValues& values) {
  log::Debugf("COPS CountOperations for %v", collection);
  if (!state->orgConfig || !state->orgConfig->has_customconfigobjects()) {
    log::Debugf("Missing org config");
    return;
  }
  // The copy holds the count operations alone, so the dump leaves out the rest of the custom
  // configuration.
  pb::ConfigCustomConfigObjects listed;
  *listed.mutable_countoperations() = state->orgConfig->customconfigobjects().countoperations();
  JSONDump(listed, "COPS CountOperations config");
  // Operations run in configuration order on the same values, so a later one reads what an earlier
  // one wrote, its reference field included.
  for (const CountOperation& operation :
       state->orgConfig->customconfigobjects().countoperations()) {
    if (operation.targetcollection() != collection) continue;
    if (!state->syncDbs) {
      log::Warnf("COPS Unable to get collection %v: %v", operation.targetcollection(),
                 "no sync databases");
      continue;
    }
    RunCountOperation(*state, operation, collection, values);
  }
}

void updateReactions(PlannerEnv& env, const PlannerStatePtr& state,
                     const model::Collection* collection, const pb::PBValues& values) {
  if (!state->orgConfig || !state->orgConfig->has_customconfigobjects() || collection == nullptr) {
    return;
  }
  for (const UpdateReaction& reaction : state->orgConfig->customconfigobjects().updatereactions()) {
    // An exact comparison: a name that differs in letter case is another collection.
    if (reaction.searchcollection() != collection->Name) continue;
    RunUpdateReaction(env, *state, reaction, *collection, values);
  }
}

}  // namespace ovra::planner
