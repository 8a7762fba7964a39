// The three checks of whether the work on a job is documented. Any thread may call these.
#pragma once

#include <string>
#include <string_view>

#include "base/error/error.h"
#include "devadav/documents/details.h"
#include "devadav/state/snapshot.h"
#include "model/collection/collection.h"

namespace ovra::completion {

// One job type's part of a job.
struct Job {
  std::string GlobalID;
  std::string Collection;
  std::string SubCollection;  // That of its stands.
};

// What the user knows each check as.
inline constexpr std::string_view kControlCounts = "Kontrolltellinger";
inline constexpr std::string_view kDoneWork = "Tiltaksrapport i kart";
inline constexpr std::string_view kEndReport = "Sluttrapport";

struct Validation {
  std::string_view validationType;  // One of the three above.
  std::string displayMessage = {};  // With its "TR(...)" markers untranslated.
  appdoc::StatusColor color = {};   // Danger when the check fails; else Success or empty.
};

// Every stand has the counts that it needs. A job type without counts is an error.
Result<Validation> validationControlCounts(const appstate::Snapshot& app, const Job& job);

// The job has stands, and each has done work that is filled in.
Result<Validation> validationDoneWork(const appstate::Snapshot& app, const Job& job);

// The end report is there and filled in. Its configured counts and projections are stored first.
Result<Validation> validationEndReport(const appstate::Snapshot& app, const Job& job);
// The verdict on an end report as it is; null for none.
Validation validationEndReportValues(const model::Collection& col, const pb::PBValues* values);

}  // namespace ovra::completion
