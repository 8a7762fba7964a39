// The report form of the field app: the screen's view model, and the record that the host's form
// edits, an existing one or a new one with its defaults, position and stand. Any thread may call
// these; they store nothing.
#pragma once

#include <string_view>

#include "devadav/documents/intent.h"
#include "devadav/documents/view_model.h"
#include "devadav/results/results.h"
#include "devadav/state/snapshot.h"

namespace ovra::screens {

results::PBByteResult ReportViewModelJSON(const appstate::Snapshot& app,
                                          const appdoc::Route& route);

// The route is the query-escaped JSON of a destination. Answers the encoded PBFeature.
results::PBByteResult ReportProto(const appstate::Snapshot& app, std::string_view route);

// Gives a new record its job and job type, where the destination knows them. Null does nothing.
void ensureReportNewFeatureParentDefaults(appdoc::Destination* destination,
                                          std::string_view collection);

// An end report of one measure type, as opposed to the company's plain end reports and its counts.
bool isTypedSluttrapportReportDestination(std::string_view collection,
                                          const appdoc::Destination* destination);

}  // namespace ovra::screens
