// Saving a feature that the host has edited.

#include <optional>
#include <string>
#include <utility>

#include "base/error/kinds.h"
#include "base/log/log.h"
#include "devadav/controlcounts/collections.h"
#include "devadav/donework/count_fields.h"
#include "devadav/features/features.h"
#include "devadav/hooks/collection_events.h"
#include "devadav/jobs/attributes.h"
#include "devadav/plantstorage/delta_sign.h"
#include "devadav/standlink/stand_link.h"
#include "model/bookkeeping/common_fields.h"
#include "model/collection/read_values.h"
#include "model/messages/geometries.h"
#include "store/queries/collection_reads.h"

namespace ovra::appfeatures {
namespace {

using results::NewByteResultErr;
using results::PBByteResult;

// The two spaces before the cause are part of the text that features_test.cc compares.
PBByteResult NotPersisted(const Error& cause) {
  return {.Failure = "Unable to persist feature:  " + cause.text()};
}

// Tells three cases apart: a geometry, none at all, and one that cannot be read. None is a valid
// answer and the feature is saved without it, while "{nonsense" is an error that stops the save.
Result<std::optional<geometry::Geometry>> GeometryOf(const pb::PBSlimFeature& feature) {
  Result<model::ParsedGeometry> parsed = model::ParsePBGeometryBytes(feature.geometry().geom());
  if (parsed) return std::move(parsed->geom);
  if (parsed.error().As<EmptyResult>() != nullptr) return std::nullopt;
  return parsed.error();
}

// Answers the refusal of a count that must be in a stand and is in none.
std::optional<PBByteResult> LinkToStand(const appstate::Snapshot& app, std::string_view collection,
                                        const model::Collection& col,
                                        const geometry::Geometry* geom, pb::PBValues& values) {
  // May write the stand's id into the values, so the check below must come after it.
  const Status linked = standlink::trySetGeomGlobalIdBasedOnGeometry(app, col, geom, values);
  // What counts is whether the values now hold a stand id. For collections that are not strict, a
  // failed link is ignored and the save goes on.
  if (!controlcounts::RequiresStrictGpsForTelling(collection) ||
      !model::StringValueForAttrNameNoErr(col, values, jobs::kGeomGlobalId).empty()) {
    return std::nullopt;
  }
  if (!linked) return NotPersisted(linked.error());
  return PBByteResult{.Failure = "Unable to persist feature: missing _geomGlobalId"};
}

// Takes the feature by value, since the steps below change it. All that can refuse it comes before
// the write, so a refused feature leaves the store as it was.
PBByteResult Save(const appstate::Snapshot& app, store::Database& db, std::string_view collection,
                  const model::CollectionPtr& col, const std::string& global_id,
                  pb::PBSlimFeature feature) {
  if (const Status signs = plantstorage::setDeltaSignsBeforeSaving(*col, feature); !signs) {
    return NotPersisted(signs.error());
  }
  const Result<std::optional<geometry::Geometry>> parsed = GeometryOf(feature);
  if (!parsed) return NewByteResultErr(parsed.error(), "Unable to handle feature geometry");
  // Points into `parsed`, which must live until the write is done. Null means a feature without a
  // geometry.
  const geometry::Geometry* geom = *parsed ? &**parsed : nullptr;

  const std::string& client_id = app.login().ClientID;
  pb::PBValues& values = *feature.mutable_values();
  // Stamps who saved it, among other things, before the write, so the stamps are stored with the
  // rest.
  model::SetCommonFeatureFields(*col, client_id, geom, values, elevation::DefaultClient(),
                                app.clock());
  if (auto refusal = LinkToStand(app, collection, *col, geom, values)) return *std::move(refusal);

  const Result<store::InsertResult> stored =
      db.insertOrUpdateGeometry(Context(), global_id, values, geom, client_id, col);
  if (!stored) return NotPersisted(stored.error());
  // The values are what the user typed, and the client id holds the user's phone number.
  log::Debugf("Updated geometry %v in %v", global_id, collection);

  // Saving the same content again is not a change: a point sent as JSON and then as WKB is
  // announced once. Done work is not recalculated for the second save either.
  if (*stored == store::InsertResult::kSaved) {
    apphooks::SyncCollectionUpdated(app, std::string(collection), {global_id}, {});
    donework::recalculateDoneWorkIfCountCollection(app, *col, values);
  }
  // Read back from the store, so the host gets the stamps, the stand link and the geometry in its
  // stored form, not an echo of what it sent.
  return FeatureForGlobalID(app, global_id, collection);
}

}  // namespace

PBByteResult SavePBSlimFeature_PBSlimFeature(const appstate::Snapshot& app, std::string_view bytes,
                                             std::string_view collection) {
  if (app.login().ClientID.empty()) return {.Failure = "ClientId not set"};
  // This pointer keeps the database open for the whole call, as Save() gets only a reference into
  // it.
  const Result<syncdbs::SyncClientDatabasePtr> db = app.GetSyncDb(collection);
  if (!db) return NewByteResultErr(db.error(), "Unknown collection %v", collection);
  // The database can be there while the collection's description is not, hence a text of its own.
  const Result<model::CollectionPtr> col = store::RequireCollection((*db)->db());
  if (!col) return NewByteResultErr(col.error(), "Unknown collection %v. No info.", collection);

  pb::PBSlimFeature feature;
  if (const Status decoded = wire::Decode(bytes, feature); !decoded) {
    return NewByteResultErr(decoded.error(), "Bad feature input");
  }
  // The row is stored under this id, so a feature without one cannot go further. Which field holds
  // it is up to the collection, and the failure names that field.
  const Result<std::string> global_id = model::GlobalIdFromValues(**col, feature.values());
  if (!global_id) {
    return NewByteResultErr(global_id.error(), "Feature missing global ID for field %v",
                            (*col)->GlobalIdField);
  }
  return Save(app, (*db)->db(), collection, *col, *global_id, std::move(feature));
}

}  // namespace ovra::appfeatures
