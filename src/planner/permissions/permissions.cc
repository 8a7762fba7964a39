/*
 * Decides what a user may do with a feature from three questions: is its collection a form, is the
 * user its author, and may it have a geometry. EditConfig asks them in that order and answers
 * forms before it needs an organisation or an author. Authorship goes from the feature's
 * `_createdBy` to isAuthor, which compares it with this installation's client id and then with the
 * stored user names. TemplateEditConfigs wraps EditConfig as a callback for templates. Failed
 * lookups are logged and give the cautious answer: stored already, not the author.
 */
#include "planner/permissions/permissions.h"

#include <array>
#include <utility>

#include "base/log/log.h"
#include "base/text/unicode.h"
#include "org/orgconfig/map_layers.h"
#include "planner/credentials/credentials.h"
#include "sync/features/lookup.h"

namespace ovra::planner {
namespace {

// The planner's own forms, by the ending of the collection's name.
constexpr std::array kFormCollectionEndings = {"Skogbrann", "Biologitjeneste", "Miljo", "POrdre"};

bool IsFormCollection(std::string_view collection) {
  for (std::string_view ending : kFormCollectionEndings) {
    if (collection.ends_with(ending)) return true;
  }
  return false;
}

// Plant-sale features have no geometry.
bool GeometryNotAllowed(std::string_view collection,
                        const featurelayer::FeatureAttributes& attributes) {
  // The plant-sale collection is decided by its name alone. A planting collection also holds other
  // kinds, so there the feature's `_type` decides; a missing or non-text type leaves the geometry
  // allowed.
  if (collection.ends_with("PlantesalgGeom")) return true;
  if (!collection.ends_with("PlantingGeom")) return false;
  const auto type = attributes.find("_type");
  return type != attributes.end() && type->second.IfText() != nullptr &&
         *type->second.IfText() == "Plantesalg";
}

bool NotYetPersisted(const PlannerState& state, std::string_view collection,
                     const featurelayer::FeatureAttributes& attributes) {
  // Comes before the database check, so that a template without attributes is new even when there
  // are no sync databases.
  if (attributes.empty()) return true;
  if (!state.syncDbs) {
    log::Errorf("canedit unable to check if feature exists: %v", "no sync databases");
    return false;
  }
  const Result<bool> exists = syncfeatures::FeatureExists(*state.syncDbs, &attributes, collection);
  // A failed lookup counts as stored, so a feature is called new only when the search really found
  // nothing.
  if (!exists) {
    log::Errorf("canedit unable to check if feature exists: %v", exists.error());
    return false;
  }
  return !*exists;
}

bool IsAuthorOf(PlannerEnv& env, const PlannerStatePtr& state,
                const featurelayer::FeatureAttributes& attributes) {
  const auto created_by = attributes.find("_createdBy");
  // A missing creator and an empty one differ: without the attribute, or with one that is not
  // text, anybody counts as the author; an empty text makes nobody the author.
  if (created_by == attributes.end() || created_by->second.IfText() == nullptr) return true;
  const std::string& creator = *created_by->second.IfText();
  if (creator.empty()) {
    log::Debugf("canedit clientID not set");
    return false;
  }
  return isAuthor(env, state, creator);
}

// The creator is this user's when the client id is the user name itself or that name followed by
// "_" and the rest of a client id. A mere prefix would make "ola" the author of what "ola2" made.
bool MadeBy(std::string_view creator, std::string_view username) {
  // Without the test for an empty user name, a creator such as "_abcde_stg" would match it through
  // its leading "_".
  if (username.empty() || !creator.starts_with(username)) return false;
  // The size is compared first, so the index is read only when the creator is longer than the
  // name. For "ola", the creator "ola_xY12z_stg" has "_" at index 3 and matches; "ola2_xY12z_stg"
  // has "2" there and does not.
  return creator.size() == username.size() || creator[username.size()] == '_';
}

}  // namespace

bool isAuthor(PlannerEnv&, const PlannerStatePtr& state, std::string_view creator) {
  if (creator.empty()) {
    log::Debugf("canedit isAuthor: clientID not set");
    return false;
  }
  // Settled before the credentials are opened, so the user's own features stay editable when the
  // store is unavailable. This comparison respects case, unlike the one below.
  if (creator == state->clientId) return true;
  const Result<tradeendpoints::CredentialStore> credentials = TradeCredentials(*state);
  if (!credentials) {
    log::Errorf("canedit unable to create endpoints fetcher: %v", credentials.error());
    return false;
  }
  // Both sides are lowered, since MadeBy compares byte by byte: "OLA_xY12z_stg" must match the
  // stored user "ola".
  const std::string lower_creator = text::ToLower(creator);
  for (const tradeendpoints::Credential& credential : credentials->GetPersistedCredentials()) {
    const std::string username = text::ToLower(credential.GetUsername());
    // User names and client ids carry phone numbers and e-mail addresses: their places in these
    // lines stay empty.
    log::Debugf("canedit checking %v/%v", "", "");
    if (MadeBy(lower_creator, username)) {
      log::Debugf("canedit isAuthor: yes, canedit %v has prefix %v", "", "");
      return true;
    }
  }
  return false;
}

Result<pb::PBEditConfig> EditConfig(PlannerEnv& env, const PlannerStatePtr& state,
                                    std::string_view org_num, std::string_view collection,
                                    const featurelayer::FeatureAttributes& attributes) {
  // Asked before the branch for forms, because a form's answer reports it too.
  const bool not_persisted = NotYetPersisted(*state, collection, attributes);
  pb::PBEditConfig answer;
  answer.set_objectnotyetpersisted(not_persisted);
  if (IsFormCollection(collection)) {
    answer.set_caneditattributes(true);
    answer.set_candelete(false);
    answer.set_caneditgeometry(false);
    answer.set_cansavewithoutrequiredfields(true);
    answer.set_geometrynotallowed(true);
    answer.set_openineditmode(true);
    return answer;
  }

  // The organisation given by the caller wins over the state's. It is only checked for presence
  // here; the edit rules below come from the state's orgConfig whichever number was given.
  const std::string_view org = org_num.empty() ? std::string_view(state->orgNum) : org_num;
  if (org.empty() || collection.empty()) {
    return Errorf("canedit unable to decide if object can be deleted/edited '%v'/'%v'", org,
                  collection);
  }
  const pb::ConfigMapEditFeature* edit_feature =
      state->orgConfig ? orgconfig::GetEditConfig(*state->orgConfig, collection) : nullptr;
  const bool author = IsAuthorOf(env, state, attributes);
  const bool geometry_not_allowed = GeometryNotAllowed(collection, attributes);

  answer.set_caneditattributes(author);
  answer.set_candelete(author);
  answer.set_caneditgeometry(!geometry_not_allowed && author);
  answer.set_cansavewithoutrequiredfields(false);
  answer.set_geometrynotallowed(geometry_not_allowed);
  answer.set_openineditmode(false);
  // A configured edit feature with an empty geometry setting overrides the line above: the author
  // may then edit the geometry even in a plant-sale collection, while geometrynotallowed stays
  // true. With no entry, or a setting such as "never", the earlier value stands.
  if (edit_feature != nullptr && edit_feature->geometryediting().empty()) {
    answer.set_caneditgeometry(answer.caneditattributes());
  }
  return answer;
}

model::TemplateEditConfig TemplateEditConfigs(PlannerEnv& env, const PlannerStatePtr& state,
                                              std::optional<pb::PBEditConfig> on_failure) {
  // The state pointer is copied, so the callback keeps its snapshot alive. `env` is held by
  // reference and must outlive the callback. `on_failure` is returned as a copy, since the
  // callback may run many times.
  return [&env, state, on_failure = std::move(on_failure)](
             const std::string& collection,
             const featurelayer::FeatureLayerInfoTemplate& feature_template)
             -> std::optional<pb::PBEditConfig> {
    // The prototype's attributes stand in for a feature's. If they are empty, the template counts
    // as new and, with no creator, as the user's own.
    Result<pb::PBEditConfig> config =
        EditConfig(env, state, state->orgNum, collection, feature_template.Prototype.Attributes);
    if (!config) {
      log::Warnf("Unable to get edit config for %v: %v", collection, config.error());
      return on_failure;
    }
    return *std::move(config);
  };
}

}  // namespace ovra::planner
