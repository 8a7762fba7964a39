// Field controls of planting and young-forest tending: one report feature per measure geometry
// collection and state of a job ("Ongoing" while the work goes on, "Completed" after), and count
// features at the device's position under a report. Nothing here is stored: the host saves what
// these make through the feature save. Any thread may call these.
#pragma once

#include <string>

#include "base/error/error.h"
#include "geo/geometry/records.h"
#include "planner/planner/env.h"
#include "planner/planner/results.h"

namespace ovra::planner {

// The report collection of the measure collection: empty without field control, else its name,
// or the failure "Could not find collection. ERR" when the organisation does not have it.
StringResult GetSkogkulturOvrakontrollCollection(PlannerEnv& env, const PlannerStatePtr& state,
                                                 const std::string& job_global_id,
                                                 const std::string& geometry_collection,
                                                 bool ongoing);

// The stored report, or a new one with its id (unsaved), with its attachments. Empty without field
// control.
ByteResult GetOrCreateSkogkulturOvrakontrollFeature(PlannerEnv& env, const PlannerStatePtr& state,
                                                    const std::string& job_global_id,
                                                    const std::string& geometry_collection,
                                                    const std::string& report_collection,
                                                    bool ongoing);

// A new count point of the report at the device's position, or else at the centre of the job.
ByteResult CreateSkogkulturOvrakontrollTellingFeature(PlannerEnv& env, const PlannerStatePtr& state,
                                                      const std::string& job_global_id,
                                                      const std::string& geometry_collection,
                                                      const std::string& report_global_id,
                                                      const std::string& report_collection);

// The report's count features, as stored.
ByteResult GetSkogkulturOvrakontrollTellingFeatures(PlannerEnv& env, const PlannerStatePtr& state,
                                                    const std::string& report_global_id,
                                                    const std::string& report_collection);

// The device's position, else the centre of the job's geometries widened by 100 m.
Result<geometry::PointGeometry> currentDeviceLocation(PlannerEnv& env, const PlannerStatePtr& state,
                                                      const std::string& geometry_collection,
                                                      const std::string& job_global_id);

}  // namespace ovra::planner
