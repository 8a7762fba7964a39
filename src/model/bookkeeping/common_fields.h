// The attributes that every save of a feature keeps up to date.
#pragma once

#include <string_view>

#include "base/oqtime/clock.h"
#include "geo/elevation/client.h"
#include "geo/geometry/geometry.h"
#include "model/collection/collection.h"
#include "schema/messages/messages.h"

namespace ovra::model {

// Sets, as far as the collection has them:
//
//   _created_Date, firstSigned_Date   now, unless they are set already
//   _modified_Date, _modifiedBy       now, and `user`
//   length, area                      in metres and decares, except for a "...RemainingTask"
//   elevation, hoydelag               the terrain's height and altitude zone
//
// The last four need `geom`, which is in EPSG:25833 and may be null. A step that fails is logged
// and leaves its attribute as it was. The last two wait for the network: hold no database lock.
void SetCommonFeatureFields(const Collection& col, std::string_view user,
                            const geometry::Geometry* geom, pb::PBValues& values,
                            const elevation::Client& heights, const Clock& clock = SystemClock());

// Whether "firstSigned_Date" holds a number other than 0.
bool HasFirstSignedDate(const Collection& col, const pb::PBValues& values);

}  // namespace ovra::model
