// What is shown of one measure: a job's features in one of the collections of the job types. All of
// these are pure.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/oqtime/time.h"
#include "geo/geometry/geometry.h"
#include "geo/geometry/records.h"
#include "zedavudav/tables/all_features.h"

namespace ovra::tables {

inline constexpr std::string_view kStatusDone = "Oppdrag ferdig";
inline constexpr std::string_view kStatusArchived = "Arkivert";

// The job's attribute that a configured column stands for. One that begins with "special" differs
// from measure to measure.
std::string lookupFieldName(std::string_view configured, std::string_view measure);

struct OrderStatus {
  std::string text;
  svc::TableCell::StateColor color = svc::TableCell::NONE;
};

// For a job of the collection `jobs`. Neither answers an empty text.
std::optional<OrderStatus> getOrderStatus(const model::Collection& jobs, const pb::PBValues& job,
                                          std::string_view measure);
std::optional<std::string> getInvoiceComment(const model::Collection& jobs, const pb::PBValues& job,
                                             std::string_view measure);
svc::TableCell::StateColor OrderStatusColor(std::string_view status);

svc::PBIcon getIconForJobType(std::string_view type);

// "Våren 2025" is the first of April, and "Høsten 2025" the first of September.
std::optional<Time> parseSeasonalDate(std::string_view text);

// The first "start" after `now` among all the job's children, as it is written; or the empty text.
std::string getEarliestUpcomingStart(const featureWithChildren& job, Time now);
// The next first of April or of September after `now`: until then getEarliestUpcomingStart()
// answers the same for a job that does not change.
Time NextSeasonStart(Time now);

struct MeasureGeometries {
  std::vector<geometry::AnyGeometry> geometries;
  geometry::Extent extent;  // Zeroes when there are none.
};

// A measure's geometries, decoded for the cells of one row and let go of with it: the table may be
// the cached one, which lives long, and the decoded form is larger than the stored bytes. The
// measure must outlive it.
class MeasureShapes {
 public:
  explicit MeasureShapes(const colFeatures& measure);
  // None at all.
  MeasureShapes() = default;

  MeasureGeometries Geometries(double margin_metres) const;
  // In whole decares.
  int64_t Area() const;

 private:
  struct Shape {
    const model::DBFeature* feature;
    std::shared_ptr<const geometry::Geometry> geom;  // Never null.
  };
  std::vector<Shape> shapes_;  // Of the features that have a geometry, in their order.
};

// The shapes as one JSON list. A shape that cannot be written, such as one with a coordinate that
// is not a number, is left out, so that the others still make a list that the host can read.
struct ShapesJSON {
  std::string json;             // Empty when no shape is written.
  std::vector<Error> left_out;  // Why each shape that was left out could not be written.
};
ShapesJSON WriteShapes(const std::vector<geometry::AnyGeometry>& shapes);

// Areas in square metres, added up in whole decares. An area that is not a number, as of a shape
// with a coordinate that is none, is left out with a warning, so that the others still add up.
class DecareSum {
 public:
  void Add(double square_metres);
  // Halves away from zero.
  int64_t Decares() const;

 private:
  double square_metres_ = 0;
};

// Gives the row the geometries as JSON, and an extent with room around them.
void GeometriesAndBufferJSON(const MeasureShapes& measure, svc::TableRow& row);

// The sum of an integer attribute.
int64_t Count(const colFeatures& measure, std::string_view name);

}  // namespace ovra::tables
