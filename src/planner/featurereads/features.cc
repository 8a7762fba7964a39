/*
 * Answers the host's requests about features, either as encoded protobuf messages or as plain
 * result structs. Most calls take the sync databases out of the planner state, let the
 * syncfeatures functions find or build the features, and then add what the host needs on top, such
 * as edit rights, counts and geometry in ArcGIS form. Errors travel as Result values and end as a
 * failure text in the answer, except in the list calls, which answer with an empty list, and in
 * the calls that pass encoded bytes through, which log the error. Nothing is kept in this file
 * between calls.
 */
#include "planner/featurereads/features.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "base/error/kinds.h"
#include "base/log/log.h"
#include "base/oqtime/clock.h"
#include "base/task/timer.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "base/text/utf8.h"
#include "base/value/json.h"
#include "map/identify/new_feature_defaults.h"
#include "model/collection/read_values.h"
#include "model/collection/value_texts.h"
#include "model/logic/write_values.h"
#include "model/messages/geometries.h"
#include "org/companies/registry.h"
#include "org/orgconfig/app_settings.h"
#include "org/orgconfig/sync_collections.h"
#include "planner/account/user.h"
#include "planner/counts/counts.h"
#include "planner/featurereads/featurereads.h"
#include "planner/permissions/permissions.h"
#include "planner/skogbrann/skogbrann.h"
#include "rireroro/tradeclient/planner_client.h"
#include "schema/wire/wire.h"
#include "sync/attachments/local.h"
#include "sync/features/by_global_id.h"
#include "sync/features/search.h"
#include "sync/features/server_features.h"
#include "sync/registry/sync_dbs.h"

namespace ovra::planner {
namespace {

constexpr std::string_view kPhoneToken = "TOKEN_PHONE_OR_";
constexpr std::string_view kDateOffset = "DATE_OFFSET_DAYS_";
constexpr int64_t kSecondsPerDay = 86400;

// Turns a state without sync databases into an ordinary error, so that callers can handle it
// together with the failures of the call that follows. The pointer may be dereferenced only once
// the result has been checked.
Result<syncdbs::SyncDbsPtr> Dbs(const PlannerState& state) {
  if (state.syncDbs == nullptr) return Errorf("no sync databases");
  return state.syncDbs;
}

// One attribute and the text to look for in it. Each pair becomes one filter of the query.
struct QueryPair {
  std::string key;
  std::string value;
};
RECORD(QueryPair) = {FIELD(key), FIELD(value)};

// What the host sends as JSON. containsQuery holds for all the pairs at once, so a query cannot
// mix exact and partial matches. A key that the JSON leaves out keeps the default given here.
struct ServerQuery {
  std::vector<QueryPair> ors;
  bool containsQuery = false;
  std::string collection;
};
RECORD(ServerQuery) = {FIELD(ors), FIELD(containsQuery), FIELD(collection)};

// The parts of a stand that a new feature can take over. The three perc fields are percentages of
// totalVolume, not volumes. Numbers that the JSON leaves out stay 0 and texts stay empty, and they
// are still offered to the rule's fields.
struct StandResult {
  ValueMap attributes;
  std::string title;
  std::string bonitet;
  std::string teigNum;
  std::string standNum;
  int64_t hogstklasse = 0;
  int64_t alder = 0;
  double percGran = 0;
  double percFuru = 0;
  double percLauv = 0;
  double totalVolume = 0;
};
RECORD(StandResult) = {
    FIELD(attributes), FIELD(title),       FIELD(bonitet),     FIELD(teigNum),
    FIELD(standNum),   FIELD(hogstklasse), FIELD(alder),       FIELD(percGran),
    FIELD(percFuru),   FIELD(percLauv),    FIELD(totalVolume),
};

// The query as log lines show it: what was searched for, which may be a person's name, left blank.
std::string ShownQuery(const Result<ServerQuery>& parsed) {
  // A query that could not be parsed is shown as nothing at all, since its raw text may hold the
  // very value that must stay out of the log.
  if (!parsed) return "";
  // Only a copy is blanked, because the caller still needs the values for its filters. The keys
  // stay, so the log tells which attributes were searched.
  ServerQuery shown = *parsed;
  for (QueryPair& pair : shown.ors) pair.value.clear();
  return ToJson(shown).value_or("");
}

// An empty list for no features, also when they could not be read; else the features, editable.
ByteResult handleFeaturesResult(Result<syncfeatures::CollectionResult> found) {
  // The error is tested first, as found may be dereferenced only when it holds a result. Both a
  // failed read and a list without features fall through to the empty message at the end.
  if (found && found->Features.features_size() > 0) {
    pb::PBFeatures& features = found->Features;
    for (pb::PBSlimFeature& feature : *features.mutable_features()) {
      // Full rights are set on each feature without asking EditConfig, unlike in the calls that
      // answer with a single feature. Whatever these three flags held before is overwritten.
      pb::PBEditConfig& edit = *feature.mutable_editconfig();
      edit.set_caneditattributes(true);
      edit.set_candelete(true);
      edit.set_caneditgeometry(true);
    }
    model::ToAGS(features, false);
    return NewByteResultProto(features);
  }
  return NewByteResultProto(pb::PBFeatures());
}

// The default as the feature takes it, or none for a date offset that is no whole number or too
// large for a time.
std::optional<Value> DefaultValue(const std::string& text, const std::string& phone,
                                  const Clock& clock) {
  // The token may stand anywhere in the text. With a phone the whole text gives way to it, and
  // without one only the token is cut out, so "TOKEN_PHONE_OR_ukjent" becomes "ukjent". This test
  // comes first, so a text that also holds a date offset counts as a phone default.
  if (text.find(kPhoneToken) != std::string::npos) {
    return Value(phone.empty() ? text::ReplaceAll(text, kPhoneToken, "") : phone);
  }
  // The offset must begin the text, and all that follows must parse as a whole number.
  // "DATE_OFFSET_DAYS_7" leaves "7", which is 7 * 86400 = 604800 seconds after now, with the time
  // of day kept. A negative number gives a time in the past.
  if (text.starts_with(kDateOffset)) {
    const Result<int64_t> days = text::ParseInt(text.substr(kDateOffset.size()));
    // So many days that no time holds them are as little a date as a text.
    int64_t seconds = 0;
    // The order matters: days may be read only after a successful parse, and the sum needs the
    // finished product. Both builtins return true on overflow. 200000000000000 days would be about
    // 1.7e19 seconds, beyond the 9.2e18 that an int64_t holds, so the multiplication already stops
    // it.
    if (!days || __builtin_mul_overflow(*days, kSecondsPerDay, &seconds) ||
        __builtin_add_overflow(seconds, oqtime::Epoch(clock), &seconds)) {
      return std::nullopt;
    }
    return Value(static_cast<double>(seconds));
  }
  return Value(text);
}

}  // namespace

// Writes the defaults straight into the caller's values and reports nothing back. It does its best
// field by field: a default that cannot be used or set leaves that field as it was, and the others
// are still tried.
void setNewFeatureDefaults(PlannerEnv&, const PlannerStatePtr& state, const model::Collection& col,
                           pb::PBValues& values) {
  if (state->orgConfig == nullptr) return;
  // Without a trade client the phone is empty, which makes DefaultValue fall back on the text
  // beside the token.
  const std::string phone = state->sdClient ? state->sdClient->GetPhone() : std::string();
  const pb::ConfigNewFeatureDefaults* defaults =
      orgconfig::NewFeatureDefaultForCollection(*state->orgConfig, col.Name);
  if (defaults == nullptr) return;
  // In the order of the field names, so that a save of the same defaults gives the same values.
  const std::map<std::string, std::string> ordered(defaults->values().begin(),
                                                   defaults->values().end());
  // The clock of the databases is preferred over the system's, so that date defaults follow the
  // same time as the rest of the sync and can be checked exactly in a test.
  const Clock& clock = state->syncDbs ? state->syncDbs->clock() : SystemClock();
  for (const auto& [field, text] : ordered) {
    const std::optional<Value> value = DefaultValue(text, phone, clock);
    if (!value) continue;
    // A field that the collection does not accept costs only a warning, so that one bad entry in
    // the configuration does not keep the user from making a feature.
    if (const Status set = model::SetValueForAttrName(col, values, field, *value); !set) {
      log::Warnf("Unable to set %v: %v in %v: %v", field, text, col.Name, set.error());
    }
  }
}

ByteResult NewFeature_PBFeature(PlannerEnv& env, const PlannerStatePtr& state,
                                const std::string& collection, const std::string& template_name) {
  log::Debugf("NewFeature_PBFeature(collection: %v, templateName: %v)", collection, template_name);
  const std::string full_name = GetFullName(env, state);
  const auto dbs = Dbs(*state);
  if (!dbs) return NewByteResultErr(dbs.error(), "Opprette nytt objekt feilet");
  // The collection is looked up for its attribute definitions, which both the edit rights and the
  // defaults below need in order to find values by name.
  const Result<model::CollectionPtr> col = (*dbs)->CollectionNamed(collection);
  if (!col) return NewByteResultErr(col.error(), "Opprette nytt objekt feilet");
  Result<pb::PBFeature> feature = syncfeatures::NewFeature(
      **dbs, collection,
      {.TemplateName = template_name, .ClientId = state->clientId, .CreatorName = full_name});
  if (!feature) return NewByteResultErr(feature.error(), "Opprette nytt objekt feilet");
  // The rights are worked out from the values as the template left them, before the organisation's
  // defaults go in. Moving this below the defaults could change the rights that a new feature
  // gets.
  const Result<pb::PBEditConfig> edit =
      EditConfig(env, state, "", collection, model::FeatureAttributes(**col, feature->values()));
  if (!edit) return NewByteResultErr(edit.error(), "Klarte ikke å hente EditConfig");
  // The defaults come after the template and can therefore replace its values. The counts come
  // last, so that they work on the values that the host will see.
  setNewFeatureDefaults(env, state, **col, *feature->mutable_values());
  CountOperations(env, state, collection, *feature->mutable_values());
  *feature->mutable_editconfig() = *edit;
  return NewByteResultProto(*feature);
}

ByteResult ServerQueryFeatures_PBFeatures(PlannerEnv&, const PlannerStatePtr& state,
                                          const std::string& query) {
  // Declared before the timer, whose text function holds a reference to it. Locals are destroyed
  // in reverse order, so the string outlives both the timer and the Done object.
  std::string shown;
  const task::Timer timer(
      [&shown] { return Sprintf("ServerQueryFeatures_PBFeatures(query: %v)", shown); }, false,
      SystemClock());
  // Calls the timer when the function is left, whichever return is taken. It must stand after the
  // timer, as its destructor uses it.
  struct Done {
    const task::Timer& timer;
    ~Done() { timer.Inform(); }
  } done{timer};
  const Result<ServerQuery> parsed = ParseJson<ServerQuery>(query);
  // Filled in before the parse is checked, so that the timer's text is settled on the failing path
  // too.
  shown = ShownQuery(parsed);
  if (!parsed) return NewByteResultErr(parsed.error(), "Spørringen feilet");
  // Without a single pair there is nothing to filter on, so the server is not asked.
  if (parsed->ors.empty()) return NewByteResultMsg("Tom spørring");
  syncmessages::PBAttributeQueryFilters filters;
  for (const QueryPair& pair : parsed->ors) {
    pb::PBAttributeQueryFilter& filter = filters.emplace_back();
    filter.set_key(pair.key);
    // A filter carries its text either as a partial match or as an exact one, and the flag of the
    // whole query decides which.
    if (parsed->containsQuery) {
      filter.set_containsstringval(pair.value);
    } else {
      filter.set_stringval(pair.value);
    }
  }
  const auto dbs = Dbs(*state);
  // Missing databases take the same way out as a failed search, so both reach the host as "Søket
  // feilet".
  Result<pb::PBFeatures> features =
      dbs ? syncfeatures::QuerySyncOrders(**dbs, filters, parsed->collection) : dbs.error();
  if (!features) return NewByteResultErr(features.error(), "Søket feilet");
  // Logs the blanked text and not the query itself, which would put the searched values in the
  // log.
  log::Debugf("ServerQueryFeatures_PBFeatures(query: %v) returned %v features", shown,
              features->features_size());
  model::ToAGS(*features, false);
  return NewByteResultProto(*features);
}

// Fetches the job first and then, for each child collection in the configuration, the features
// that refer to it. Only the job itself is returned; the children are just brought onto this
// installation.
ByteResult AddServerFeature_PBFeature(PlannerEnv&, const PlannerStatePtr& state,
                                      const std::string& collection, const std::string& global_id) {
  const auto dbs = Dbs(*state);
  Result<syncfeatures::FoundFeature> found =
      dbs ? syncfeatures::AddServerFeature(**dbs, global_id, collection) : dbs.error();
  if (!found) return NewByteResultErr(found.error(), "Klarte ikke legge til oppdrag");
  // A sync that brought no such feature is no job added.
  if (!found->Feature) {
    return NewByteResultErr(NewLocalizedError({.Norwegian = "Serveren har ikke oppdraget",
                                               .English = "The server does not have the job"}),
                            "Klarte ikke legge til oppdrag");
  }
  // Without a configuration, or without an entry for this collection, there are no child
  // collections to follow and the job is answered alone.
  const pb::ConfigSyncCollection* entry =
      state->orgConfig ? orgconfig::GetCollection(state->orgConfig->sync(), collection) : nullptr;
  if (entry != nullptr) {
    for (const pb::ConfigSyncCollectionChild& child : entry->children()) {
      // Asks for the features of the child collection whose reference field holds the job's global
      // id.
      const auto added = syncfeatures::AddServerFeatures(**dbs, child.referencefield(), global_id,
                                                         child.collectionname());
      // The first child collection that fails ends the call with a failure. The job and the
      // children added before it are not taken back here.
      if (!added) return NewByteResultErr(added.error(), "Klarte ikke legge til tiltaket");
      log::Debugf("Added parent id %v to %v: %v", global_id, child.collectionname(),
                  added->String());
    }
  }
  pb::PBFeature& feature = *found->Feature;
  // The check comes before mutable_geometry, which would otherwise create an empty geometry on a
  // feature that has none.
  if (feature.has_geometry() && !feature.geometry().geom().empty()) {
    model::ToAGS(*feature.mutable_geometry(), false);
  }
  return NewByteResultProto(feature);
}

results::Strings Templates(PlannerEnv&, const PlannerStatePtr& state,
                           const std::string& collection) {
  const auto dbs = Dbs(*state);
  if (!dbs) return {.Failure = dbs.error().text()};
  const auto db = (*dbs)->GetSyncDb(collection);
  if (!db) return {.Failure = db.error().text()};
  Result<model::CollectionPtr> col = (*db)->db().GetTheCollection();
  // A missing collection without an error is made into one, so that the next check catches both
  // cases before the pointer is used.
  if (col && *col == nullptr) col = Errorf("no collection");
  if (!col) return {.Failure = col.error().text()};
  const Result<model::LayerInfoPtr> info = (*col)->Info();
  if (!info) return {.Failure = info.error().text()};
  results::Strings names;
  for (const auto& type : (*info)->Types) names.Add(type.Name);
  return names;
}

results::StringResult TriggerSync(PlannerEnv&, const PlannerStatePtr& state) {
  const auto dbs = Dbs(*state);
  if (!dbs) return {.Failure = dbs.error().text()};
  const syncdbs::SyncClientSummaries pass = (*dbs)->Sync(Context());
  // Success and Failure can both be filled: the news of the collections that did sync is kept even
  // when another one failed.
  results::StringResult answer{.Success = text::Join(pass.InterestingMessages(), "\n")};
  // A collection that could not be synced still has its changes here, or the server's there.
  if (const Status synced = pass.Error(); !synced) answer.Failure = synced.error().text();
  return answer;
}

ByteResult AllFeatures_PBFeatures(PlannerEnv&, const PlannerStatePtr& state,
                                  const std::string& collection) {
  const auto dbs = Dbs(*state);
  if (!dbs) return handleFeaturesResult(dbs.error());
  return handleFeaturesResult(syncfeatures::AllFeaturesInCollection(**dbs, collection));
}

ByteResult SearchFeatures_PBFeatures(PlannerEnv& env, const PlannerStatePtr& state,
                                     const std::string& attribute, const std::string& value,
                                     const std::string& collection, bool full_text) {
  // The value searched for may be a name.
  log::Debugf(
      "SearchFeatures_PBFeatures(attribute: %v, value of %d characters, colName: %v, fts: %v)",
      attribute, text::CharCount(value), collection, full_text);
  const auto dbs = Dbs(*state);
  if (!dbs) return handleFeaturesResult(dbs.error());
  Result<syncfeatures::CollectionResult> found = syncfeatures::SearchForFeaturesByAttribute(
      **dbs, attribute, value, collection,
      full_text ? store::IndexKind::kFullText : store::IndexKind::kPlain);
  // Counts are added only when the search hits exactly one feature; a longer list goes out without
  // them. This has to happen before found is moved into the handler below.
  if (found && found->Features.features_size() == 1) {
    CountOperations(env, state, collection, *found->Features.mutable_features(0)->mutable_values());
  }
  return handleFeaturesResult(std::move(found));
}

ByteResult FeatureForGlobalID(PlannerEnv& env, const PlannerStatePtr& state,
                              const std::string& global_id, const std::string& collection) {
  log::Debugf("FeatureForGlobalID(globalId %v, colName %v", global_id, collection);
  const auto dbs = Dbs(*state);
  Result<syncfeatures::FoundFeature> found =
      dbs ? syncfeatures::PBFeatureForGlobalIDParams(**dbs, global_id, collection) : dbs.error();
  if (!found) return NewByteResultErr(found.error(), "Innlasting feilet");
  // An answer with neither bytes nor a failure is how the host learns that there is no such
  // feature, as opposed to one that could not be read.
  if (!found->Feature) return {};
  pb::PBFeature& feature = *found->Feature;
  // The organisation number comes from the collection's prefix here, whereas a new feature is
  // checked with an empty one. The rights are settled before CountOperations gets to change the
  // values.
  const Result<pb::PBEditConfig> edit =
      EditConfig(env, state, companies::OrgNumForPrefix(collection), collection,
                 model::FeatureAttributes(*found->Coll, feature.values()));
  if (!edit) return NewByteResultErr(edit.error(), "Klarte ikke å hente EditConfig");
  CountOperations(env, state, collection, *feature.mutable_values());
  *feature.mutable_editconfig() = *edit;
  // Applies to collections whose name ends this way. The has_fields test keeps mutable_fields from
  // adding an empty field list to a feature without one.
  if (collection.ends_with("Skogbrann") && feature.has_fields()) {
    disableEditingForOtherRolesInSkogbrannForm(*state, *feature.mutable_fields(), &feature.values(),
                                               std::nullopt);
  }
  if (feature.has_geometry() && !feature.geometry().geom().empty()) {
    model::ToAGS(*feature.mutable_geometry(), false);
  }
  return NewByteResultProto(feature);
}

results::Strings FieldValues(PlannerEnv& env, const PlannerStatePtr& state,
                             const std::string& collection, const std::string& head_id,
                             const std::string& field) {
  const Result<OrderFeatures> order = featuresForCollection(env, state, collection, head_id);
  if (!order) {
    log::Errorf("Unable to load unique value features for %v: %v", collection, order.error());
    return {.Failure = order.error().text()};
  }
  // An order without features is a failure, while an order whose features all lack the field gives
  // an empty list and no failure.
  if (order->Features.empty()) {
    return {.Failure = "No features found for " + collection + " headID " + head_id};
  }
  results::Strings values;
  for (const model::DBFeature& feature : order->Features) {
    const Result<std::optional<std::string>> text =
        model::StringValueForAttrName(*order->Coll, feature.Values, field);
    // A feature whose value cannot be read is logged and left out, so the list may be shorter than
    // the order without any sign of it in the answer.
    if (!text) {
      log::Errorf("Unable to get value for %v from %v: %v", field, collection, text.error());
      continue;
    }
    // Two cases are dropped here, no value at all and an empty text. "Tynning", "", "Tynning"
    // gives two entries, since repeats are kept.
    if (*text && !(*text)->empty()) values.Add(**text);
  }
  return values;
}

results::BoolResult RemovePdfForFeature(PlannerEnv&, const PlannerStatePtr& state,
                                        const std::string& global_id, const std::string& collection,
                                        const std::string& filename) {
  const auto dbs = Dbs(*state);
  // DeleteAttachment takes the collection before the global id, the reverse of this function's own
  // order. Both are strings, so a swap would compile unnoticed.
  const Status deleted =
      dbs ? syncattachments::DeleteAttachment(**dbs, collection, global_id, filename)
          : Status(dbs.error());
  if (!deleted) return NewBoolResultErr(deleted, "Klarte ikke slette %s", filename);
  return {.Success = true};
}

// Works on a decoded copy of the values, so each early return can hand back the bytes exactly as
// they came. Failures are only logged, as the return type has no room for them.
std::string CopyFieldsFromStandResult(PlannerEnv&, const PlannerStatePtr& state,
                                      const std::string& stand_json, const std::string& collection,
                                      const std::string& values_bytes) {
  const pb::ConfigNewFeatureFromStand* rule =
      state->orgConfig ? orgconfig::Find(state->orgConfig->newfeaturefromstand(), collection)
                       : nullptr;
  const Result<StandResult> stand = ParseJson<StandResult>(stand_json);
  if (!stand) {
    log::Errorf("Unable to unmarshal standResultJSON: %v", stand.error());
    return values_bytes;
  }
  // Without a rule for the collection nothing is copied, not even the stand's own attributes.
  if (rule == nullptr) return values_bytes;
  const auto dbs = Dbs(*state);
  const Result<model::CollectionPtr> col =
      dbs ? (*dbs)->CollectionNamed(collection) : Result<model::CollectionPtr>(dbs.error());
  if (!col) {
    log::Errorf("Unknown collection: %v", col.error());
    return values_bytes;
  }
  pb::PBValues values;
  if (const Status decoded = wire::Decode(values_bytes, values); !decoded) {
    log::Errorf("Unable to unmarshal pbValuesJSON: %v", decoded.error());
    return values_bytes;
  }
  // A share of 40 with a total volume of 250 gives 40 * 250 / 100 = 100.
  const auto volume = [&](double share) { return share * stand->totalVolume / 100; };
  // Pairs the field name that the rule gives with the stand's value for it. The names are pointers
  // into the rule, which the configuration in the state keeps alive throughout the call.
  const std::pair<const std::string*, Value> copies[] = {
      {&rule->age(), Value(stand->alder)},
      {&rule->bonitet(), Value(stand->bonitet)},
      {&rule->hogstklasse(), Value(stand->hogstklasse)},
      {&rule->teignum(), Value(stand->teigNum)},
      {&rule->standnum(), Value(stand->standNum)},
      {&rule->volumegran(), Value(volume(stand->percGran))},
      {&rule->volumefuru(), Value(volume(stand->percFuru))},
      {&rule->volumelauv(), Value(volume(stand->percLauv))},
      {&rule->title(), Value(stand->title)},
  };
  for (const auto& [field, value] : copies) {
    // One field that cannot be set is logged and the rest are still copied, so the result may hold
    // only part of the rule.
    if (const Status set = model::SetValueForAttrName(**col, values, *field, value); !set) {
      log::Errorf("An error occurred while copying fields from stand result: %v", set.error());
    }
  }
  // Runs after the rule so that the stand's own attributes overwrite what it set. Names are
  // matched without regard to case, and an attribute that cannot be set is passed over without a
  // log line, as a stand may carry names that the collection lacks.
  for (const auto& [name, value] : stand->attributes) {
    (void)model::SetValueForAttrNameFold(**col, values, name, value);
  }
  const Result<std::string> encoded = wire::Encode(values);
  if (!encoded) {
    log::Errorf("Unable to marshal updated PBValues: %v", encoded.error());
    return values_bytes;
  }
  return *encoded;
}

std::string ResolveCreateFeatureFromIdentifyDefaults_PB(const std::string& request_bytes) {
  pb::ResolveCreateFeatureFromIdentifyDefaultsRequest request;
  if (const Status decoded = wire::Decode(request_bytes, request); !decoded) {
    log::Errorf("Unable to unmarshal ResolveCreateFeatureFromIdentifyDefaultsRequest: %v",
                decoded.error());
    // A request that cannot be decoded is answered with an empty response message, which the host
    // can decode like any other.
    return wire::Encode(pb::ResolveCreateFeatureFromIdentifyDefaultsResponse()).value_or("");
  }
  const Result<std::string> encoded =
      wire::Encode(identify::ResolveCreateFeatureFromIdentifyDefaults(request));
  if (!encoded) {
    log::Errorf("Unable to marshal ResolveCreateFeatureFromIdentifyDefaultsResponse: %v",
                encoded.error());
    return "";
  }
  return *encoded;
}

}  // namespace ovra::planner
