/*
 * Turns the table into a map with "headers" and "rows".
 */
#include "model/records/table_struct.h"

#include "base/value/json_util.h"

namespace ovra::model {

Result<ValueMap> TableStruct::ToJSON() const { return StructToMap(*this); }

}  // namespace ovra::model
