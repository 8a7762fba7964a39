/*
 * Works out the edit flags of a feature from its collection's name, its author and the user's
 * organisation. EditConfig() asks two independent questions: RightsOf() settles what may be done,
 * IsNew() whether the feature is still to be stored. Lookups that fail are logged here and
 * replaced by a default, so callers get a complete config and never an error.
 */
#include "devadav/jobs/edit_config.h"

#include "auth/user/user.h"
#include "base/log/log.h"
#include "devadav/jobs/read_only.h"
#include "org/companies/registry.h"
#include "org/syncconfig/built_in.h"
#include "sync/features/lookup.h"

namespace ovra::jobs {
namespace {

using featurelayer::FeatureAttributes;

// The flags of a PBEditConfig, in a form that a rule can state in one expression.
struct Rights {
  // All flags start as false, so a rule names only what it sets, and an empty Rights grants
  // nothing.
  bool attributes = false;
  bool remove = false;
  bool geometry = false;
  bool save_incomplete = false;
  bool geometry_not_allowed = false;
  bool open_in_edit_mode = false;
  bool counts_as_stored = false;  // Also while it is new.
};

// The last three flags stay false, so the admin app does not open a "DoneWork" feature in edit
// mode as the rule by name would.
constexpr Rights kEverything = {
    .attributes = true, .remove = true, .geometry = true, .save_incomplete = true};

// The first matching part decides, so the order of the tests matters: "UMSporloggTelling" contains
// both "Telling" and "Sporlogg" and gets the rights of a "Telling".
Rights RightsByName(std::string_view collection, bool is_author, bool is_owner) {
  const auto named = [&](std::string_view part) { return collection.contains(part); };
  const bool theirs = is_author || is_owner;
  if (named("Telling")) {
    // Moving is for the author alone; an owner who is not the author may still edit and delete.
    return {.attributes = theirs,
            .remove = theirs,
            .geometry = is_author && !companies::IsElvkretsGroupCol(collection)};
  }
  // Grants nothing, and keeps the feature from being reported as not yet persisted.
  if (named("Planter")) return {.counts_as_stored = true};
  if (named("Mottakskontroll")) {
    return {.attributes = theirs, .remove = theirs, .geometry_not_allowed = true};
  }
  if (named("Registreringer")) return {.attributes = theirs, .remove = theirs, .geometry = theirs};
  if (named("Sporlogg")) return {.geometry = true, .save_incomplete = true};
  if (named("DoneWork")) {
    return {
        .attributes = true, .geometry = true, .save_incomplete = true, .open_in_edit_mode = true};
  }
  if (named("PreHarvesterCheck") || named("PreForwarderCheck") || named("Sluttrapport")) {
    return {.attributes = true, .save_incomplete = true, .geometry_not_allowed = true};
  }
  return {};
}

bool WorksForOwner(const appstate::Snapshot& app, std::string_view collection) {
  const auto answer = auth::IsPartOfOrgOwningCollection(app.auth(), collection);
  if (!answer) {
    log::Warnf("Unable to check if user is part of collection owner: %v", answer.error());
  }
  return answer.value_or(false);
}

Rights RightsOf(const appstate::Snapshot& app, std::string_view collection,
                const FeatureAttributes* attributes) {
  // Comes before the admin test, so that a completed job is locked for the admin app too.
  if (IsLockedByCompletedJob(app, collection)) return {};
  if (app.config().AppName == syncconfig::kAdminAppName) return kEverything;
  const bool is_author = attributes == nullptr ||
                         isAuthor(app, featurelayer::GetValue(*attributes, "_createdBy").AsText());
  // Ownership is looked up for every name that gets here, even where the rule ignores it, so a
  // failed lookup can be logged for those as well.
  return RightsByName(collection, is_author, WorksForOwner(app, collection));
}

Result<bool> IsStored(const appstate::Snapshot& app, std::string_view collection,
                      const FeatureAttributes& attributes) {
  ASSIGN_OR_RETURN(const auto dbs, app.RequireSyncDbs());
  return syncfeatures::FeatureExists(*dbs, &attributes, collection);
}

bool IsNew(const appstate::Snapshot& app, std::string_view collection,
           const FeatureAttributes* attributes) {
  if (attributes == nullptr) return true;
  const auto stored = IsStored(app, collection, *attributes);
  if (!stored) log::Warnf("Unable to check if feature exists: %v", stored.error());
  // A failed check counts as stored, so the feature is not reported as new.
  return !stored.value_or(true);
}

}  // namespace

bool isAuthor(const appstate::Snapshot& app, std::string_view author) {
  // Otherwise an empty author would match an empty ClientID.
  if (author.empty()) return false;
  // Needs no user record, so it holds even when the lookup below fails.
  if (author == app.login().ClientID) return true;
  const auto user = auth::PBUser(app.auth());
  if (!user) {
    log::Infof("canedit unable to get ovragis user id: %v", user.error());
    return false;
  }
  // A client id is its user's number, "_" and the rest; another user's number may begin with it.
  const std::string& number = user->mobilenumber();
  // An empty number is a prefix of every author and would make the user the author of everything.
  if (number.empty() || !author.starts_with(number)) return false;
  // With the number "+4790000002", "+4790000002_other_stg" has "_" at index 11 and passes, while
  // "+47900000021_abcde_stg" has "1" there and fails. Comparing the sizes first keeps the index in
  // range.
  return author.size() == number.size() || author[number.size()] == '_';
}

pb::PBEditConfig EditConfig(const appstate::Snapshot& app, std::string_view collection,
                            const FeatureAttributes* attributes) {
  const bool is_new = IsNew(app, collection, attributes);
  const Rights rights = RightsOf(app, collection, attributes);
  pb::PBEditConfig config;
  config.set_caneditattributes(rights.attributes);
  config.set_candelete(rights.remove);
  config.set_caneditgeometry(rights.geometry);
  config.set_cansavewithoutrequiredfields(rights.save_incomplete);
  config.set_geometrynotallowed(rights.geometry_not_allowed);
  config.set_objectnotyetpersisted(is_new && !rights.counts_as_stored);
  config.set_openineditmode(rights.open_in_edit_mode);
  return config;
}

}  // namespace ovra::jobs
