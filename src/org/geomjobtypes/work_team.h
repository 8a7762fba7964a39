// Which contractor works on one part of a job. The job holds that per job type.
#pragma once

#include <string>
#include <string_view>

#include "model/collection/collection.h"
#include "schema/messages/messages.h"

namespace ovra::geomjobtypes {

// Both take the name of a job type's geometry collection, and warn when their answer is empty.

// The job's attribute that holds the contractor's organisation number.
std::string WorkOrgField(std::string_view sub_collection);

// That attribute's value, for a job of the collection `jobs`.
std::string WorkerOrgNum(const model::Collection& jobs, const pb::PBValues& job,
                         std::string_view sub_collection);

}  // namespace ovra::geomjobtypes
