// The end report of one measure of a silviculture job ("Sluttrapport"): the order information with
// contractor and areas, then what was controlled and done in the field, the per-stand averages and
// the photos, rendered through the organisation's template to HTML or, through the PDF generator,
// to PDF.
//
// An EndReport is a plain value made per call; threads may use different ones at once.
#pragma once

#include <string>

#include "base/error/error.h"
#include "devadav/state/current_job.h"
#include "devadav/state/snapshot.h"
#include "documents/billing/skogkultur.h"

namespace ovra::reports {

struct EndReport {
  appstate::Snapshot app;
  appstate::CurrentJob jobId;  // Collection, SubCollection and GlobalID.
  std::string templateURL;     // The organisation's end-report template.
  std::string pdfURL;          // The PDF generator.

  // The HTML with `return_html`, else the PDF.
  Result<std::string> Generate(bool return_html) const;
  // The job's done work and, for a planting job, its plantings.
  Result<billing::OQSkogkulturStructs> GenerateStruct() const;
};

}  // namespace ovra::reports
