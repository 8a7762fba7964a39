// The billing report of one measure of a silviculture job ("Faktureringsgrunnlag", what the
// contractor invoices by): the job's order information, plant totals, the measure's summary
// table, the invoice additions and the billing photos, rendered through the organisation's
// template to HTML or, through the PDF generator, to PDF.
//
// A BillingReport is a plain value made per call; threads may use different ones at once.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "devadav/state/current_job.h"
#include "devadav/state/snapshot.h"
#include "documents/billing/skogkultur.h"
#include "sync/features/search.h"

namespace ovra::reports {

struct BillingReport {
  appstate::Snapshot app;
  appstate::CurrentJob jobId;  // Collection, SubCollection and GlobalID.
  std::string templateURL;     // The organisation's billing-report template.
  std::string pdfURL;          // The PDF generator.

  // The HTML with `return_html`, else the PDF.
  Result<std::string> Generate(bool return_html) const;
  // The job's done work and the records of its measure.
  Result<billing::OQSkogkulturStructs> generateStruct() const;
};

// The description of the layer template of the measures' "_type"; else the job type's name of
// `sub_collection`, which is empty for an unknown one.
std::string getReportTitle(const syncfeatures::SyncDbs& dbs,
                           const billing::OQSkogkulturStructs& structures,
                           std::string_view sub_collection);

// The planted count by tree kind of the first two plant lines of each planting's done work.
std::map<std::string, int64_t> getPlantingTreekindNumPlanted(
    const billing::OQSkogkulturStructs& structures);

}  // namespace ovra::reports
