// The sections of a silviculture job's end report that show what was controlled and done in the
// field: the receiving controls of the plants, the control counts of the measure, the
// contractor's own control, the done work, the two field controls and the end-report photos.
//
// Each adds to the caller's report builder; the reads that the report cannot do without return
// their error, the others are logged and leave their part out. A value made per report; threads
// may use different ones at once.
#pragma once

#include <string>

#include "base/error/error.h"
#include "devadav/state/current_job.h"
#include "devadav/state/snapshot.h"
#include "documents/reports/builder.h"

namespace ovra::reports {

struct EndReportSections {
  appstate::Snapshot app;
  appstate::CurrentJob jobId;  // Collection, SubCollection and GlobalID.
  std::string jobType;         // The measure's job type code: "Planting".
  std::string prefix;          // The company's collection prefix: "UM".

  Status addReceivingControls(ReportBuilder& builder) const;
  // Logs and adds nothing when the counts cannot be read; fails only when a control plot's photos
  // cannot.
  Status addControlCounts(ReportBuilder& builder) const;
  Status addOwnControl(ReportBuilder& builder) const;
  Status addDoneWork(ReportBuilder& builder) const;
  // The ongoing and the finished field control; what cannot be read is logged and left out.
  void addFieldControls(ReportBuilder& builder) const;
  Status addEndReportPhotos(ReportBuilder& builder) const;
};

// The report as its log shows it: the stand names and done-work titles that name some sections
// were typed in the field and may name a person, so those titles show them by their length.
ReportBuilder ForLog(const ReportBuilder& builder);

}  // namespace ovra::reports
