// One collection's features as the map, identify and the feature server see them.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "model/agsfeature/feature.h"
#include "model/collection/collection.h"
#include "model/stored/db_query.h"

namespace ovra::model {

// How far a save of several features came: the global ids of those saved, in order, and the failure
// that ended it.
struct SavedFeatures {
  std::vector<std::string> global_ids;
  Status status;
};

// Threads may share a database. One that has been closed answers errors.
class FeatureDatabase {
 public:
  virtual ~FeatureDatabase() = default;

  // Null while the database has not been given its collection.
  virtual Result<CollectionPtr> GetTheCollection() const = 0;

  // The number of features, whatever the name.
  virtual Result<int64_t> GetRowCountForCollection(std::string_view collection_name) const = 0;

  // Each 1 km grid cell that some feature touches, once.
  virtual Result<std::vector<std::string>> GetCacheKeys() const = 0;

  virtual Result<Features> GetAllFeatures() const = 0;

  // Of the kind that the collection's geometry type calls for.
  virtual Result<Features> GetFeaturesForDbQuery(const DBQuery& query) const = 0;
  virtual Result<AttributeFeatures> GetAttributeFeaturesForDbQuery(const DBQuery& query) const = 0;

  // These fail for a collection of another geometry type.
  virtual Result<PointFeatures> GetPointFeaturesForDbQuery(const DBQuery& query) const = 0;
  virtual Result<PolylineFeatures> GetPolylineFeaturesForDbQuery(const DBQuery& query) const = 0;
  virtual Result<PolygonFeatures> GetPolygonFeaturesForDbQuery(const DBQuery& query) const = 0;

  // Saves in order as changes of that client. Those saved before a failure stay saved.
  virtual SavedFeatures PersistFeatures(const Features& features, std::string_view client_id) = 0;
  // The same, but a feature already stored keeps the attributes that its update leaves out, and
  // its geometry when the update has none.
  virtual SavedFeatures UpdateFeatures(const Features& features, std::string_view client_id) = 0;

  // By geometry id or by the object id that the map was given. Answers the global ids of the
  // features deleted.
  virtual Result<std::vector<std::string>> DeleteFeatures(std::span<const int64_t> ids,
                                                          std::string_view client_id) = 0;
};

class DbProvider {
 public:
  virtual ~DbProvider() = default;

  // Never null: a collection without a database is an error.
  virtual Result<std::shared_ptr<FeatureDatabase>> DatabaseForCollection(
      std::string_view collection_name) const = 0;
};

}  // namespace ovra::model
