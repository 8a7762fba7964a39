/*
 * Reduces the measures of a job to one state and gives each state its colours. Both rest on the
 * numeric order of JobState: the highest value wins, and the value is the index into the style
 * table.
 */
#include "devadav/joblayer/job_state.h"

#include <algorithm>
#include <utility>

namespace ovra::joblayer {
namespace {

constexpr image::Rgba kGrey = {114, 103, 101, 255};
constexpr image::Rgba kSand = {219, 197, 149, 255};
constexpr image::Rgba kRed = {227, 121, 100, 255};
constexpr image::Rgba kGreen = {151, 189, 151, 255};

// In the order of JobState.
constexpr StateStyle kStyles[] = {
    {.name = "not_activated", .fill = kDark, .label = kWhite, .icon = kWhite},
    {.name = "activated", .fill = kGrey, .label = kWhite, .icon = kWhite},
    {.name = "started", .fill = kSand, .label = kSand, .icon = kDark},
    {.name = "paused", .fill = kRed, .label = kRed, .icon = kDark},
    {.name = "completed", .fill = kGreen, .label = kGreen, .icon = kDark},
};

// Completion is tested first, so a completed report counts even without an activation, while
// "Paused" or "Started" then does not. An activated measure with an empty or unknown status is
// just activated.
JobState StateOfMeasure(bool activated, std::string_view work_status) {
  if (work_status == "Completed") return JobState::kCompleted;
  if (!activated) return JobState::kNotActivated;
  if (work_status == "Paused") return JobState::kPaused;
  if (work_status == "Started") return JobState::kStarted;
  return JobState::kActivated;
}

}  // namespace

// A new state needs its row at the same position in kStyles.
const StateStyle& StyleOf(JobState state) { return kStyles[std::to_underlying(state)]; }

JobState overallJobState(std::span<const std::string> measures,
                         const std::set<std::string, std::less<>>& activated,
                         const std::map<std::string, std::string, std::less<>>& work_statuses) {
  // Starts at the lowest state, which is the answer without measures. One paused and one completed
  // measure give kCompleted.
  JobState best = JobState::kNotActivated;
  for (const std::string& measure : measures) {
    const auto status = work_statuses.find(measure);
    best = std::max(best, StateOfMeasure(activated.contains(measure),
                                         status == work_statuses.end() ? "" : status->second));
  }
  return best;
}

}  // namespace ovra::joblayer
