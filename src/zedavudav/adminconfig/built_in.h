// The tables and edit configurations that the admin application has built in.
#pragma once

#include <vector>

#include "zedavudav/adminconfig/config.h"

namespace ovra::adminconfig {

// The list pages' tables (plant-count changes, plant storage places, jobs), then the exports.
std::vector<TableConfig> BuiltInTables();

// In the order in which ZedaVudavConfig::Get() tries them.
std::vector<EditConfig> BuiltInEditConfigs();

}  // namespace ovra::adminconfig
