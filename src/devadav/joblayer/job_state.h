// How far a job has come, as the map shows it, and the colours that say so.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "base/image/image.h"

namespace ovra::joblayer {

// In rising order: a job has the highest state of its measures.
enum class JobState { kNotActivated, kActivated, kStarted, kPaused, kCompleted };

// In the order of the map's legend.
inline constexpr std::array kJobStates = {JobState::kCompleted, JobState::kPaused,
                                          JobState::kStarted, JobState::kActivated,
                                          JobState::kNotActivated};

inline constexpr image::Rgba kDark = {40, 42, 35, 255};
inline constexpr image::Rgba kWhite = {255, 255, 255, 255};

struct StateStyle {
  std::string_view name;  // In attributes and render keys.
  image::Rgba fill;       // Of the disc.
  image::Rgba label;
  image::Rgba icon;
};
const StateStyle& StyleOf(JobState state);

// A measure is named by its geometry collection. A started or paused one counts only while it is
// activated, and a job without measures is not activated.
JobState overallJobState(std::span<const std::string> measures,
                         const std::set<std::string, std::less<>>& activated,
                         const std::map<std::string, std::string, std::less<>>& work_statuses);

}  // namespace ovra::joblayer
