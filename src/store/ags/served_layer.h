// The collection that a request names, as it stands when the request begins.
#pragma once

#include <memory>

#include "base/error/error.h"
#include "model/collection/collection.h"
#include "model/stored/feature_database.h"

namespace ovra::ags {

// Neither is null.
struct ServedLayer {
  std::shared_ptr<model::FeatureDatabase> db;
  model::CollectionPtr collection;
};

// Fails while the database has not been given its collection.
inline Result<ServedLayer> LayerOf(std::shared_ptr<model::FeatureDatabase> db) {
  ASSIGN_OR_RETURN(model::CollectionPtr collection, db->GetTheCollection());
  if (!collection) return Errorf("collection not yet set");
  return ServedLayer{std::move(db), std::move(collection)};
}

}  // namespace ovra::ags
