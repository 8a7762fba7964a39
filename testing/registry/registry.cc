/*
 * Runs a registry of sync databases in a folder, and lets a test add collections, save features as
 * a client would and read them back. The options are made once and kept, and every start of the
 * registry uses them. Results pass through one helper that ends the process on an error, so the
 * methods can return plain values.
 */
#include "testing/registry/registry.h"

#include <memory>
#include <utility>

#include "services/cloudstorage/providers.h"
#include "testing/check/must.h"
#include "testing/collection/collection.h"

namespace ovra::fixture {
namespace {

template <class T>
T OrDie(Result<T> result) {
  return OrAbort(std::move(result), "fixture::Registry");
}

}  // namespace

// The working folder lies inside the temporary one, so dir_ must be declared before options_, and
// it is removed only after the registry is gone.
Registry::Registry(const standin::SyncServer& server, const Change& change)
    : options_{.Server = server.NewClient(),
               .WorkingDir = dir_.Path("work"),
               .ClientId = "c1",
               .AttachmentTargetProvider =
                   std::make_shared<cloudstorage::CloudStorageAttachmentTargetProvider>(),
               .SessionUploadTargetProvider =
                   std::make_shared<cloudstorage::CloudStorageSessionUploadTargetProvider>(),
               .InitialDumpDownloader =
                   std::make_shared<cloudstorage::CloudStorageInitialDumpDownloader>()} {
  Restart(change);
}

void Registry::Restart(const Change& change) {
  // Empty on the constructor's call. On a restart the old registry must be shut down before
  // another opens the same folder.
  if (dbs_) dbs_->Shutdown();
  // The change edits the kept options, so it also holds for later restarts; a null one leaves them
  // as they were.
  if (change) change(options_);
  dbs_ = OrDie(syncdbs::NewSyncDbs({}, options_));
}

syncdbs::SyncClientDatabasePtr Registry::Add(std::string_view collection,
                                             std::optional<pb::PBSyncInputFilter> filter) const {
  const syncdbs::CollectionSetup setup{std::string(collection), std::move(filter)};
  return OrDie(dbs_->AddSyncDatabase({}, setup)).client;
}

void Registry::Save(std::string_view collection, std::string_view global_id, ValueMap attributes,
                    const std::optional<geometry::Geometry>& geom) const {
  const model::CollectionPtr col = OrDie(dbs_->CollectionNamed(collection));
  // Written into this method's own copy of the attributes, over any value the caller gave for the
  // field, so that the attribute and the item's id agree.
  attributes[col->GlobalIdField] = global_id;
  const store::InsertOrUpdateItem item{std::string(global_id), ValuesOf(*col, attributes), geom,
                                       options_.ClientId};
  OrDie(OrDie(dbs_->GetSyncDb(collection))->db().InsertOrUpdate({}, item));
}

std::map<std::string, Value> Registry::Column(std::string_view collection,
                                              std::string_view name) const {
  const model::CollectionPtr col = OrDie(dbs_->CollectionNamed(collection));
  const auto rows = OrDie(OrDie(dbs_->GetSyncDb(collection))->db().GetLatestFeatures({}));
  std::map<std::string, Value> column;
  for (const model::DBFeature& row : rows) {
    // Keyed by global id, so the result is in order of id, whatever the order of the rows.
    column[row.Geometry.GlobalId] = StoredValue(*col, row.Values, name);
  }
  return column;
}

}  // namespace ovra::fixture
