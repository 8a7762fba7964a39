/*
 * Puts a collection's Database behind the model::FeatureDatabase interface by passing each call
 * on. What the Database can do itself is called on it directly, and the remaining reads and writes
 * go to the free functions of the store with the database as first argument. Results and errors
 * come back unchanged, and the adapter keeps no state besides its pointer to the database.
 */
#include "store/queries/as_feature_database.h"

#include <utility>

#include "store/features/ags_writes.h"
#include "store/queries/collection_reads.h"
#include "store/queries/layer_queries.h"

namespace ovra::store {
namespace {

using model::DBQuery;

class Adapter final : public model::FeatureDatabase {
 public:
  explicit Adapter(std::shared_ptr<Database> db) : db_(std::move(db)) {}

  Result<model::CollectionPtr> GetTheCollection() const override { return db_->GetTheCollection(); }
  // The name is ignored: a database holds one collection, so the answer is its full count whatever
  // name is given.
  Result<int64_t> GetRowCountForCollection(std::string_view) const override {
    return db_->GetGeometryCount();
  }
  Result<std::vector<std::string>> GetCacheKeys() const override { return db_->GetCacheKeys(); }
  // The qualification with store is needed, here and below: inside the class the plain name would
  // find the member and not the free function.
  Result<model::Features> GetAllFeatures() const override { return store::GetAllFeatures(*db_); }

  Result<model::Features> GetFeaturesForDbQuery(const DBQuery& query) const override {
    return store::GetFeaturesForDbQuery(*db_, query);
  }
  Result<model::AttributeFeatures> GetAttributeFeaturesForDbQuery(
      const DBQuery& query) const override {
    return store::GetAttributeFeaturesForDbQuery(*db_, query);
  }
  Result<model::PointFeatures> GetPointFeaturesForDbQuery(const DBQuery& query) const override {
    return store::GetPointFeaturesForDbQuery(*db_, query);
  }
  Result<model::PolylineFeatures> GetPolylineFeaturesForDbQuery(
      const DBQuery& query) const override {
    return store::GetPolylineFeaturesForDbQuery(*db_, query);
  }
  Result<model::PolygonFeatures> GetPolygonFeaturesForDbQuery(const DBQuery& query) const override {
    return store::GetPolygonFeaturesForDbQuery(*db_, query);
  }

  model::SavedFeatures PersistFeatures(const model::Features& features,
                                       std::string_view client_id) override {
    return store::PersistFeatures(*db_, features, client_id);
  }
  model::SavedFeatures UpdateFeatures(const model::Features& features,
                                      std::string_view client_id) override {
    return store::UpdateFeatures(*db_, features, client_id);
  }
  Result<std::vector<std::string>> DeleteFeatures(std::span<const int64_t> ids,
                                                  std::string_view client_id) override {
    // The call is refused as a whole when an id fits more than one feature.
    return db_->DeleteFeatures(ids, client_id);
  }

 private:
  // Keeps the database open to use for as long as the adapter lives. The pointer is const but what
  // it points to is not, so the writing methods can use it.
  const std::shared_ptr<Database> db_;
};

}  // namespace

// The pointer must not be null, since the methods use it without a check.
std::shared_ptr<model::FeatureDatabase> AsFeatureDatabase(std::shared_ptr<Database> db) {
  return std::make_shared<Adapter>(std::move(db));
}

}  // namespace ovra::store
