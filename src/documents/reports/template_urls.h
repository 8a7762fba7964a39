// Where the report templates of each customer are: one folder per customer below "rapporter/" on
// the configuration server, holding the template of its end and billing reports.
//
// The numbers come from the settings and the company registry, read at each call. Any thread may
// call these functions.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ovra::reports {

// A customer with report templates of its own.
struct ReportOrganisation {
  std::string orgNum;
  std::string folder;  // Below "rapporter/".

  bool operator==(const ReportOrganisation&) const = default;
};

// In a fixed order. A customer whose number is not set is left out, since it matches nothing.
std::vector<ReportOrganisation> ReportOrganisations();

// By organisation number, the address of the template.
using TemplateURLMap = std::map<std::string, std::string>;

struct TemplateURLs {
  TemplateURLMap endReport;
  TemplateURLMap billingReport;  // The same addresses as endReport.
};

// For each customer: base + "/rapporter/" + folder + "/generic.html", or "generic-test.html" when
// the templates of the test environment are wanted. Organisations that are not customers have no
// entry.
TemplateURLs BuildTemplateURLs(std::string_view config_base_url, bool test);

}  // namespace ovra::reports
