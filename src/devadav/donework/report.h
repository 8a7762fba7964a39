// The done-work report of one job and one job type: a table for each stand's done work, then the
// totals, rendered into the template that the company's configuration names; as HTML, or as a PDF
// from the PDF generator. What the tables hold is configured too. Any thread may call these; they
// wait for the network.
#pragma once

#include <string>
#include <vector>

#include "base/error/error.h"
#include "base/value/record.h"
#include "devadav/state/snapshot.h"
#include "schema/messages/messages.h"

namespace ovra::donework {

struct DoneWorkReportRequest {
  std::string GlobalID;  // The job's.
  std::string Collection;
  std::string SubCollection;  // Of the job type's stands.
};

struct DoneWorkReportHeaders {
  std::string Name;
  int64_t Width = 0;  // In percent.
};
RECORD(DoneWorkReportHeaders) = {FIELD(Name, "name"), FIELD(Width, "width")};

struct DoneWorkReportSection {
  std::vector<DoneWorkReportHeaders> Headers;
  std::vector<std::vector<std::string>> Rows;  // Each a label and a value.
};
RECORD(DoneWorkReportSection) = {FIELD(Headers, "headers"), FIELD(Rows, "rows")};

struct DoneWorkReportTables {
  std::vector<DoneWorkReportSection> Tables;
  std::string Title;
};
RECORD(DoneWorkReportTables) = {FIELD(Tables, "tables"), FIELD(Title, "title")};

// The tables, the totals last when anything is totalled. English only for the language "en". A
// request that names no job has none.
Result<DoneWorkReportTables> buildTables(const appstate::Snapshot& app,
                                         const DoneWorkReportRequest& request,
                                         const pb::ConfigDoneWorkReportConfig& config);

// The HTML, or with `pdf` the generator's PDF of it. A template that cannot be rendered fails, and
// so does any answer of the generator but 200.
Result<std::string> CreateReport(const appstate::Snapshot& app,
                                 const DoneWorkReportRequest& request, bool pdf);

}  // namespace ovra::donework
