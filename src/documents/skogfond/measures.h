// The forest-fund form of a finished silviculture order: one record for each measure geometry,
// with the fund's codes, the elevation class and the cost applied for, and the checks made
// before the form may be sent.
//
// The builders ask the national elevation service (the setting maps.elevation) for the class of
// the measures other than planting, one request each; a failed lookup gives class 0. They read
// the clock for the records' dates. Any thread may call these functions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/oqtime/clock.h"
#include "documents/skogfond/codes.h"
#include "documents/skogfond/records.h"

namespace ovra::skogfond {

// Empty when an application may be made: the job has one of the finished statuses, and the
// sub-collection holds one of the supported kinds of measure. Otherwise the Norwegian reason.
std::string UnavailableReason(const OQSkogkulturStructs& order, std::string_view sub_collection);

// "1" when the planting followed soil preparation, else "2".
PlantingEtterMarkberedning GetPlantingAfterSoilPreparation(const OQPPlantingGeom& geom);

struct PlantedPlants {
  std::optional<Treslag> treslag;
  int64_t gran = 0, furu = 0, lauv = 0;  // Only for a mixed stand ("7").
  int64_t total = 0;
};
// The species of the geometry, the counts of the done work's two lines.
PlantedPlants getNumPlantedPlants(const OQPPlantingGeom& geom, const OQDoneWork* done);

// The non-empty ones of "refnr_plants" and "refnr_plants_2", in that order.
std::vector<std::string> BothRefNrPlants(const OQDoneWork& done);

// The forest fund's own rule: plants of line 2, then line 1, carrying, then the work.
double getPlantingCost(const OQPPlantingGeom& geom, const OQDoneWork* done);

// One record of the form for one measure geometry. `creator` is the signed-in user and `parent`
// the global id of the form's owner and invoice record. Only the planting builders check that
// there is a geometry.
Result<OQSkogfondNyplanting> NewSkogfondNyplanting(std::string_view creator,
                                                   std::string_view parent,
                                                   const OQPPlantingGeom& geom,
                                                   const OQSkogkulturStructs& order,
                                                   const Clock& clock = SystemClock());
Result<OQSkogfondSuppleringsplanting> NewSkogfondSuppleringsplanting(
    std::string_view creator, std::string_view parent, const OQPPlantingGeom& geom,
    const OQSkogkulturStructs& order, const Clock& clock = SystemClock());
Result<OQSkogfondSaaing> NewSkogfondSaaing(std::string_view creator, std::string_view parent,
                                           const OQPSaaingGeom& geom,
                                           const OQSkogkulturStructs& order,
                                           const Clock& clock = SystemClock());
Result<OQSkogfondMarkberedning> NewSkogfondMarkberedning(std::string_view creator,
                                                         std::string_view parent,
                                                         const OQPMarkberedningGeom& geom,
                                                         const OQSkogkulturStructs& order,
                                                         const Clock& clock = SystemClock());
Result<OQSkogfondForhandsryddTynning> NewSkogfondforhandsryddtynning(
    std::string_view creator, std::string_view parent, const OQPForhandsryddingGeom& geom,
    const OQSkogkulturStructs& order, const Clock& clock = SystemClock());
Result<OQSkogfondUngskogpleie> NewSkogfondUngskogpleie(std::string_view creator,
                                                       std::string_view parent,
                                                       const OQPUngskogpleieGeom& geom,
                                                       const OQSkogkulturStructs& order,
                                                       const Clock& clock = SystemClock());
Result<OQSkogfondGrofteBekkerensk> NewSkogfondGrofterensk(std::string_view creator,
                                                          std::string_view parent,
                                                          const OQPGrofterenskGeom& geom,
                                                          const OQSkogkulturStructs& order,
                                                          const Clock& clock = SystemClock());
Result<OQSkogfondSkogskade> NewSkogfondSkogskade(std::string_view creator, std::string_view parent,
                                                 const OQPSkogskadeGeom& geom,
                                                 const OQSkogkulturStructs& order,
                                                 const Clock& clock = SystemClock());

// The new-planting, then supplementary-planting, then sowing records of mixed species ("7").
// They point into the form.
std::vector<const MixedTreekind*> GetMixedTreeKind(const OQSkogfondStructs& form);

// Whether each mixed record's total is the sum of its species counts.
Status Validate(const OQSkogfondStructs& form);

// Whether a measure record of the form has exactly that global id.
bool HasGlobalID(const OQSkogfondStructs& form, std::string_view global_id);

}  // namespace ovra::skogfond
