// A collection's database behind the interface that the map, identify and the feature server use.
#pragma once

#include <memory>

#include "model/stored/feature_database.h"
#include "store/features/database.h"

namespace ovra::store {

// The result shares ownership of `db`, holds nothing else, and is cheap to make for each use.
std::shared_ptr<model::FeatureDatabase> AsFeatureDatabase(std::shared_ptr<Database> db);

}  // namespace ovra::store
