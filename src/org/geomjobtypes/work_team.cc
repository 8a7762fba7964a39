/*
 * Goes from a collection's name to its job type, from there to the attribute's name, and then to
 * the value held by the job. Each step that comes up empty logs a warning and yields the empty
 * text, so callers get no error to handle.
 */
#include "org/geomjobtypes/work_team.h"

#include "base/log/log.h"
#include "model/collection/read_values.h"
#include "org/geomjobtypes/job_types.h"

namespace ovra::geomjobtypes {

std::string WorkOrgField(std::string_view sub_collection) {
  if (const GeomJobType* type = JobTypeForCollection(sub_collection))
    return type->WorkTeamOrgNumField();
  log::Warnf("Missing short for %v", sub_collection);
  return "";
}

std::string WorkerOrgNum(const model::Collection& jobs, const pb::PBValues& job,
                         std::string_view sub_collection) {
  const std::string field = WorkOrgField(sub_collection);
  // WorkOrgField() has already warned by now; this second warning tells that a job was being read.
  if (field.empty()) {
    log::Warnf("WorkerOrgNum field missing for sub col %v", sub_collection);
    return "";
  }
  std::string org_num = model::StringValueForAttrNameNoErr(jobs, job, field);
  if (org_num.empty()) {
    log::Warnf("WorkerOrgNum field missing value in parent for field %v feature %v", field,
               model::GlobalIdFromValues(jobs, job).value_or(""));
  }
  return org_num;
}

}  // namespace ovra::geomjobtypes
