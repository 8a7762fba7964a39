/*
 * Entry points that read, search, list and delete features for a host and answer with encoded
 * bytes or a failure text instead of an Error. A single feature is found by global id, completed
 * in place with edit rules, count fields and a symbol, converted, and then encoded. Lists share
 * ListForHost, which does the registry check, conversion and encoding around whichever query it is
 * given. Deletion marks the feature in the collection's database and then tells the collection
 * hooks.
 */
#include "devadav/features/features.h"

#include <string>
#include <utility>

#include "base/language/language.h"
#include "base/log/log.h"
#include "base/text/utf8.h"
#include "devadav/donework/count_fields.h"
#include "devadav/hooks/collection_events.h"
#include "devadav/joblayer/feature_symbols.h"
#include "devadav/jobs/edit_config.h"
#include "map/identify/new_feature_defaults.h"
#include "model/messages/geometries.h"
#include "sync/features/by_global_id.h"
#include "sync/features/persist.h"
#include "sync/features/search.h"

namespace ovra::appfeatures {
namespace {

using results::NewByteResultErr;
using results::PBByteResult;

// A missing registry comes back as an error, whereas a feature that does not exist may come back
// as a success with an empty Feature; callers have to check both.
Result<syncfeatures::FoundFeature> Find(const appstate::Snapshot& app, std::string_view global_id,
                                        std::string_view collection) {
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, app.RequireSyncDbs());
  return syncfeatures::PBFeatureForGlobalIDParams(*dbs, global_id, collection,
                                                  {.Language = language::Current()});
}

// `list` takes the registry and answers a CollectionResult.
template <class List>
PBByteResult ListForHost(const appstate::Snapshot& app, const List& list) {
  // The registry may be null, and it is dereferenced on the next line, so this check must come
  // first.
  if (app.SyncDbs() == nullptr) return {.Failure = std::string(appstate::kNoSyncDbs.text)};
  Result<syncfeatures::CollectionResult> found = list(*app.SyncDbs());
  if (!found) return {.Failure = found.error().text()};
  // Converts the features in place, so it has to run before they are encoded.
  model::ToAGS(found->Features, /*to_4326=*/false);
  return results::NewByteResult(wire::Encode(found->Features));
}

}  // namespace

PBByteResult FeatureForGlobalID(const appstate::Snapshot& app, std::string_view global_id,
                                std::string_view collection) {
  log::Debugf("FeatureForGlobalID(globalID %v, collection %v)", global_id, collection);
  Result<syncfeatures::FoundFeature> found = Find(app, global_id, collection);
  if (!found) {
    return NewByteResultErr(found.error(), "Unable to get slim feature for %v in %v", global_id,
                            collection);
  }
  // The lookup itself worked, so there is no error to pass on and one is made here.
  if (!found->Feature) {
    return NewByteResultErr(Errorf("feature not found"), "No slim feature for %v in %v", global_id,
                            collection);
  }

  // A reference into the found result: the steps below change that feature, and it is what gets
  // encoded at the end.
  pb::PBFeature& feature = *found->Feature;
  *feature.mutable_editconfig() = jobs::EditConfig(app, collection);
  // A failure here is only logged, so that the feature can still be shown when its control counts
  // cannot be updated.
  if (const Status counted = donework::updateDoneWorkControlCountFields(app, collection, feature);
      !counted) {
    log::Errorf("Unable to update done work control counts: %v", counted.error());
  }
  // Runs after the count fields are updated, so the symbol is applied to the feature with the
  // values that will be sent.
  joblayer::applyRaravadadedPBFeatureSymbol(app, collection, *found->Coll, feature);
  model::ToAGS(feature, /*to_4326=*/false);

  Result<std::string> bytes = wire::Encode(feature);
  if (bytes) return {.Bytes = *std::move(bytes)};
  return NewByteResultErr(bytes.error(), "Unable to marshal slim feature for %v in %v", global_id,
                          collection);
}

// The collection is checked before the id, so a request wrong in both respects reports the
// collection. An empty id is refused before it reaches the database.
results::BoolResult DeleteFeature(const appstate::Snapshot& app, std::string_view collection,
                                  std::string_view global_id) {
  const Result<syncdbs::SyncClientDatabasePtr> db = app.GetSyncDb(collection);
  if (!db) return {.Failure = Sprintf("Unable to find collection %s: %v", collection, db.error())};
  if (global_id.empty()) {
    return {.Failure = "Unable to delete: " +
                       results::localizedMsgFromErr(syncfeatures::NoGlobalIdToDelete())};
  }
  // The deletion is recorded together with the client id of the current login.
  if (const Status deleted = (*db)->db().SetDeleted(global_id, app.login().ClientID); !deleted) {
    return {.Failure = Sprintf("Unable to delete: %v", deleted.error())};
  }
  // Reached only when the deletion succeeded, so the hooks are not told of a change that did not
  // happen. The id goes in the last list, and the one before it is left empty.
  apphooks::SyncCollectionUpdated(app, std::string(collection), {}, {std::string(global_id)});
  return {.Success = true};
}

PBByteResult Collections(const appstate::Snapshot& app) {
  const Result<syncdbs::SyncDbsPtr> dbs = app.RequireSyncDbs();
  if (!dbs) return NewByteResultErr(dbs.error(), "Feil ved lasting av metadata");
  // Edit rules depend on the collection alone here, so the feature template handed to the callback
  // is ignored.
  const auto edit_config = [&](const std::string& collection, const auto& /*feature_template*/) {
    return jobs::EditConfig(app, collection);
  };
  return results::NewByteResultProto((*dbs)->Collections(language::Current(), edit_config));
}

PBByteResult SearchFeatures_PBFeatures(const appstate::Snapshot& app, std::string_view attribute,
                                       std::string_view value, std::string_view collection,
                                       bool full_text) {
  // The value searched for may be a name.
  log::Debugf("SearchFeatures_PBFeatures(attribute %v, value of %d characters, colName %v, fts %v)",
              attribute, text::CharCount(value), collection, full_text);
  // The flag chooses which kind of index the search uses; the rest of the query is the same.
  const auto kind = full_text ? store::IndexKind::kFullText : store::IndexKind::kPlain;
  // The lambda captures by reference, which holds because ListForHost calls it before returning
  // and does not keep it.
  return ListForHost(app, [&](const syncdbs::SyncDbs& dbs) {
    return syncfeatures::SearchForFeaturesByAttribute(dbs, attribute, value, collection, kind);
  });
}

// Applies no filter, so the size of the answer grows with the collection.
PBByteResult AllFeatures_PBFeatures(const appstate::Snapshot& app, std::string_view collection) {
  return ListForHost(app, [&](const syncdbs::SyncDbs& dbs) {
    return syncfeatures::AllFeaturesInCollection(dbs, collection);
  });
}

// Needs no app snapshot: the encoded request is decoded and passed on alone. Bytes that cannot be
// decoded give a failure with the decoder's error and no further context.
PBByteResult ResolveCreateFeatureFromIdentifyDefaults_PB(std::string_view request) {
  pb::ResolveCreateFeatureFromIdentifyDefaultsRequest decoded;
  if (const Status read = wire::Decode(request, decoded); !read) {
    return results::NewByteResultJustErr(read.error());
  }
  return results::NewByteResultProto(identify::ResolveCreateFeatureFromIdentifyDefaults(decoded));
}

}  // namespace ovra::appfeatures
