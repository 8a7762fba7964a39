// The label above a job on the map: its number, after the planner's priority if it has one.
// Any thread may call these.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devadav/joblayer/job_state.h"
#include "model/featurelayer/attributes.h"
#include "org/geomjobtypes/job_types.h"
#include "sync/registry/sync_dbs.h"

namespace ovra::joblayer {

// Of the companies that have the field app, in the registry's order.
std::vector<std::string> FieldAppPrefixes();

// Whether two or more of them have jobs here. False for null.
bool vozuvaroraHasJobsFromMultipleCompanies(const syncdbs::SyncDbs* dbs);

// The first number of a job's "_job_nrs", without its reference.
std::string_view jobNrsShort(std::string_view job_nrs);

// The prefix of such a company, if the number begins with one and goes on with a digit.
std::string_view forestCompanyPrefixInJobNumber(std::string_view job_nr);

// Among the jobs of several companies a number is shown with a prefix, and otherwise without.
std::string normalizeJobNumberCompanyPrefix(std::string_view job_nr,
                                            std::string_view company_prefix,
                                            bool several_companies);

// The job's attribute with the priority of one measure, and its value; 0 is no priority.
std::string OrderPrioNumField(const geomjobtypes::GeomJobType& type);
std::string orderPrioNumForJobType(std::string_view job_type,
                                   const featurelayer::FeatureAttributes& job);

// "3/1001", or "1001" without a priority. Both answer the empty text for a blank one.
std::string jobLabelNumber(std::string_view job_nr, std::string_view job_type,
                           const featurelayer::FeatureAttributes& job);
// In the map view's markup for the state's colour, which without a state is white.
std::string formattedJobLabelText(std::string_view label, std::optional<JobState> state);

}  // namespace ovra::joblayer
