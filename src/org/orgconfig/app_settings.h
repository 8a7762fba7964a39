// Questions about an organisation's feature switches, new features, reports and rules of its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/oqtime/time.h"
#include "schema/messages/messages.h"

namespace ovra::orgconfig {

// The first switch for the feature and this user, or for "*", decides. Without one, both are false.
bool IsFeatureEnabledForUser(const pb::Config& config, std::string_view feature,
                             std::string_view user);
bool IsFeatureDisabled(const pb::Config& config, std::string_view feature, std::string_view user);

// Whether the feature is on for the whole organisation.
bool HasEnabledFeature(const pb::Config& config, std::string_view feature);

const pb::ConfigNewFeatureDefaults* NewFeatureDefaultForCollection(const pb::Config& config,
                                                                   std::string_view collection);

using ConfigNewFeatureFromStands =
    google::protobuf::RepeatedPtrField<pb::ConfigNewFeatureFromStand>;

// The first rule whose target is the collection, or a regular expression found in its name. A
// target that is no valid expression is warned of and passed over.
const pb::ConfigNewFeatureFromStand* Find(const ConfigNewFeatureFromStands& rules,
                                          std::string_view collection);

const pb::ConfigReport* ReportForColl(const pb::Config& config, std::string_view collection);
std::vector<std::string> ReportLanguagesForColl(const pb::Config& config,
                                                std::string_view collection);

// The attributes that the named server query returns.
std::optional<std::vector<std::string>> FindServerQueries(const pb::Config& config,
                                                          std::string_view name);

// English for exactly "en", else Norwegian.
const std::string& GetTitle(const pb::ConfigDoneWorkReportSectionSum& sum,
                            std::string_view language);
const std::string& SectionTitleKey(const pb::ConfigDoneWorkReportConfig& report,
                                   std::string_view language);

// Whether the field app lists jobs of this status, in any letter case.
bool ShouldIncludeJobStatusInVozuVarora(const pb::Config& config, std::string_view status);

bool HasSearchFieldValue(const pb::ConfigCustomConfigObjectsCountOperation& operation,
                         std::string_view value);

// The time between a contractor's position reports; 15 s unless whole, positive seconds are given.
Duration GetContractorMapPositionShareFreq(const pb::Config& config);

// The configuration as indented JSON, followed by an empty line. A failure is logged, and leaves
// only that line.
std::string Json(const pb::Config& config);

}  // namespace ovra::orgconfig
