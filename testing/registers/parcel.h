// A parcel in the cadastre stand-in, and the part of the ArcGIS query language that selects it.
#pragma once

#include "base/error/error.h"
#include "base/http/url.h"
#include "base/value/value.h"

namespace ovra::standin {

// A square with its lower left corner at x, y in EPSG:25833.
struct Parcel {
  ValueMap attributes;  // "kommunenr", "gardsnr", "eiernavn" and so on.
  double x = 0;
  double y = 0;
  double side = 100;

  // As an ArcGIS feature, with only the attributes named in "outFields" when the query has one
  // other than "*", as the service answers.
  Value ToFeature() const;
  Value ToFeature(const http::Query& query) const;

  // Whether it holds the point "geometry", if there is one, and meets "where": conditions joined by
  // "and", each NAME=NUMBER, NAME='TEXT' or NAME like 'PREFIX%'. Any other syntax is an error.
  Result<bool> IsSelectedBy(const http::Query& query) const;
};

}  // namespace ovra::standin
