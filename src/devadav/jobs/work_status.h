// How far the work on a job has come, as its end report says. Any thread may call these.
#pragma once

#include <string>
#include <string_view>

#include "devadav/documents/details.h"
#include "devadav/state/snapshot.h"

namespace ovra::jobs {

// The end report's attribute, and its values. Work that has not begun has none.
inline constexpr char kWorkStatus[] = "workStatus";
inline constexpr char kStarted[] = "Started";
inline constexpr char kPaused[] = "Paused";
inline constexpr char kCompleted[] = "Completed";
inline constexpr char kRejected[] = "Rejected";

// Where the end report of one part of a job is: a collection of the same company, and an id in it.
std::string EndReportCollection(std::string_view collection);
std::string EndReportId(std::string_view job_global_id, std::string_view sub_collection);

// Empty when it is not known; a failure is logged. It may be half a second old.
std::string jobWorkStatus(const appstate::Snapshot& app, std::string_view collection,
                          std::string_view sub_collection, std::string_view global_id);

// False without a current job.
bool currentJobIsCompleted(const appstate::Snapshot& app);
bool IsCompleted(const appstate::Snapshot& app, const appstate::CurrentJob& job);

struct WorkStatusPresentation {
  appdoc::StatusColor color;
  std::string text;  // In the current language.
};
WorkStatusPresentation workStatusPresentation(std::string_view status);

}  // namespace ovra::jobs
